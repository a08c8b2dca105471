// WinHTTP's failures keep their kinds: a certificate Windows does not trust, from a real HTTPS
// server on 127.0.0.1 (run natively by the test set-up), is a TLS failure and no failure to
// connect, and a refused connection is no TLS failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "net/web_request.h"
#include "net_test_environment.h"

namespace quillorn {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WebRequestTlsWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        const std::string folder = QUILLORN_TLS_SERVER_DIR;
        m_port = std::atoi(ReadText(folder + "/port").c_str());
        ASSERT_GT(m_port, 0) << "the TLS test server is not running";
    }
    std::string Url(const std::string& host) const {
        return "https://" + host + ":" + std::to_string(m_port) + "/";
    }

    int m_port = 0;
};

TEST_F(WebRequestTlsWin32Test, UntrustedCertificateIsATlsFailure) {
    WebRequestOptions options;
    options.url = Url("127.0.0.1");
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 0);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_TRUE(reply.responseHeaders.empty());
    EXPECT_EQ(reply.error.kind, WebErrorKind::kTlsVerification) << DescribeWebError(reply.error);
}

TEST_F(WebRequestTlsWin32Test, RefusedConnectionIsNoTlsFailure) {
    WebRequestOptions closed;
    closed.url = "https://127.0.0.1:1/";
    closed.timeoutSeconds = 5;
    const WebReply reply = WebRequest(closed);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.error.kind, WebErrorKind::kCouldNotConnect) << DescribeWebError(reply.error);
}

}  // namespace
}  // namespace quillorn
