// The client's trust file reaches the request: a service with a certificate made for this run is
// refused without it and answers with it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <thread>

#include "../net/test_certificate.h"
#include "ocrclient/ocr_service_client.h"

namespace quillorn {
namespace {

constexpr const char* kPaddlePath =
    "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile";

class OcrServiceClientTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("quillorn-ocr-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_certificate = test::MakeTestCertificate(m_folder.string());
        m_server = std::make_unique<httplib::SSLServer>(m_certificate.certificatePath.c_str(),
                                                        m_certificate.privateKeyPath.c_str());
        ASSERT_TRUE(m_server->is_valid());
        m_server->Post(kPaddlePath, [](const httplib::Request& request,
                                       httplib::Response& response) {
            response.set_content("{\"msg\":\"\",\"got\":" + request.body + "}", "application/json");
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }

    void TearDown() override {
        if (m_server) {
            m_server->stop();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string Base() const { return "https://127.0.0.1:" + std::to_string(m_port); }

    std::filesystem::path m_folder;
    test::TestCertificate m_certificate;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

TEST_F(OcrServiceClientTlsTest, UntrustedCertificateGivesEmptyText) {
    const OcrServiceClient client(OcrServiceAddresses{Base(), Base(), {}});
    EXPECT_EQ(client.RecognizePaddle("QUJD"), "");
}

TEST_F(OcrServiceClientTlsTest, CaFileMakesTheServiceTrusted) {
    const OcrServiceClient client(
        OcrServiceAddresses{Base(), Base(), m_certificate.certificatePath});
    EXPECT_EQ(client.RecognizePaddle("QUJD"), R"({"msg":"","got":{"image":"QUJD"}})");
}

}  // namespace
}  // namespace quillorn
