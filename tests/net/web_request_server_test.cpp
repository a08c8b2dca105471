// WebRequest against a real HTTP and HTTPS server (cpp-httplib) on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "net/web_request.h"
#include "net_test_environment.h"
#include "test_certificate.h"

namespace quillorn {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string Text(const ByteBuffer& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs a configured server on a free loopback port for the lifetime of the object.
class RunningServer {
public:
    RunningServer(std::unique_ptr<httplib::Server> server, std::string scheme)
        : m_server(std::move(server)), m_scheme(std::move(scheme)) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running()) {
            std::this_thread::yield();
        }
    }
    ~RunningServer() {
        m_server->stop();
        m_thread.join();
    }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return m_scheme + "://" + host + ":" + std::to_string(m_port) + path;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    int m_port = 0;
    std::thread m_thread;
};

void AddRoutes(httplib::Server& server) {
    server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.body, "application/octet-stream");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("{\"error\":\"not here\"}", "application/json");
    });
    server.Get("/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/new", 302);
        response.set_content("moved", "text/plain");
    });
    server.Get("/new", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Final", "yes");
        response.set_content("arrived " + request.get_header_value("Referer"), "text/plain");
    });
}

class WebRequestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        auto server = std::make_unique<httplib::Server>();
        AddRoutes(*server);
        m_server = std::make_unique<RunningServer>(std::move(server), "http");
    }
    std::unique_ptr<RunningServer> m_server;
};

TEST_F(WebRequestServerTest, EchoesTextAndBinaryBodies) {
    WebRequestOptions text;
    text.url = m_server->Url("/echo");
    text.method = kHttpPost;
    text.body = "image=abc%2B%2F&x=\xB0\xA1";
    EXPECT_EQ(Text(WebRequest(text).body), text.body);

    WebRequestOptions bytes;
    bytes.url = m_server->Url("/echo");
    bytes.method = kHttpPost;
    for (int i = 0; i < 256; ++i) {
        bytes.bodyBytes.push_back(static_cast<std::uint8_t>(i));
    }
    const WebReply reply = WebRequest(bytes);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, bytes.bodyBytes);
}

TEST_F(WebRequestServerTest, ErrorStatusKeepsItsBody) {
    WebRequestOptions options;
    options.url = m_server->Url("/missing");
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(Text(reply.body), "{\"error\":\"not here\"}");
    EXPECT_THAT(reply.responseHeaders, HasSubstr("Content-Type: application/json"));
}

TEST_F(WebRequestServerTest, FollowsRedirectsAndReportsTheFinalReply) {
    WebRequestOptions options;
    options.url = m_server->Url("/old");
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    // The Referer default stays the URL first asked for.
    EXPECT_EQ(Text(reply.body), "arrived " + options.url);
    EXPECT_THAT(reply.responseHeaders, HasSubstr("X-Final: yes"));
    EXPECT_THAT(reply.responseHeaders, ::testing::Not(HasSubstr("Location")));
}

TEST_F(WebRequestServerTest, NoRedirectReturnsTheRedirectItself) {
    WebRequestOptions options;
    options.url = m_server->Url("/old");
    options.noRedirect = true;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(Text(reply.body), "moved");
    EXPECT_THAT(reply.responseHeaders, HasSubstr("Location: /new"));
}

class WebRequestTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillorn-net-tls-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
        m_certificate = test::MakeTestCertificate(m_directory);
        auto server = std::make_unique<httplib::SSLServer>(m_certificate.certificatePath.c_str(),
                                                           m_certificate.privateKeyPath.c_str());
        ASSERT_TRUE(server->is_valid());
        server->Get("/secure", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secret page", "text/plain");
        });
        m_server = std::make_unique<RunningServer>(std::move(server), "https");
    }
    void TearDown() override {
        m_server.reset();
        std::filesystem::remove_all(m_directory);
    }

    std::string m_directory;
    test::TestCertificate m_certificate;
    std::unique_ptr<RunningServer> m_server;
};

TEST_F(WebRequestTlsTest, UnknownCertificateIsRejected) {
    WebRequestOptions options;
    options.url = m_server->Url("/secure");
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_THAT(reply.body, IsEmpty());
    EXPECT_EQ(reply.status, 0);
    EXPECT_THAT(reply.responseHeaders, IsEmpty());
}

TEST_F(WebRequestTlsTest, CertificateFromCaFileIsTrusted) {
    WebRequestOptions options;
    options.url = m_server->Url("/secure");
    options.caFile = m_certificate.certificatePath;
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Text(reply.body), "secret page");
}

TEST_F(WebRequestTlsTest, HostNameMustMatchEvenWithCaFile) {
    WebRequestOptions options;
    options.url = m_server->Url("/secure", "localhost");
    options.caFile = m_certificate.certificatePath;
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 0);
    EXPECT_THAT(reply.body, IsEmpty());
}

TEST_F(WebRequestTlsTest, UnreadableCaFileAddsNothing) {
    WebRequestOptions options;
    options.url = m_server->Url("/secure");
    options.caFile = m_directory + "/no-such-file.pem";
    options.timeoutSeconds = 5;
    EXPECT_EQ(WebRequest(options).status, 0);
}

}  // namespace
}  // namespace quillorn
