// The rules of the local fake service that the client and whole-program tests rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "ocr_test_images.h"
#include "support/fake_service_process.h"

namespace quillorn {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testsupport::Base64Picture;
using testsupport::FakeServiceProcess;

constexpr const char* kToken = "24.fixed.2592000.1.282335-1";
constexpr const char* kPaddlePath =
    "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile";

std::string FormValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '+' || c == '/' || c == '=') {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            out += '%';
            out += kDigits[static_cast<unsigned char>(c) >> 4];
            out += kDigits[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

class FakeOcrServiceTest : public ::testing::Test {
protected:
    FakeOcrServiceTest()
        : m_fake({"--api-key", "AK", "--secret-key", "SK", "--token", kToken, "--line", "one",
                  "--line", "two"}),
          m_http("127.0.0.1", m_fake.Port()) {}

    void SetUp() override { ASSERT_TRUE(m_fake.IsRunning()); }

    nlohmann::json PostJson(const std::string& target, const std::string& body,
                            const char* type = "application/x-www-form-urlencoded") {
        const auto reply = m_http.Post(target, body, type);
        if (!reply) {
            return nullptr;
        }
        m_lastStatus = reply->status;
        return nlohmann::json::parse(reply->body, nullptr, false);
    }

    nlohmann::json Recognize(const std::string& token, const std::string& base64,
                             const std::string& model = "general_basic") {
        return PostJson("/rest/2.0/ocr/v1/" + model + "?access_token=" + token,
                        "image=" + FormValue(base64));
    }

    std::string NewToken() {
        const auto reply = PostJson(
            "/oauth/2.0/token?grant_type=client_credentials&client_id=AK&client_secret=SK", "");
        return reply.is_object() ? reply.value("access_token", "") : "";
    }

    FakeServiceProcess m_fake;
    httplib::Client m_http;
    int m_lastStatus = 0;
};

TEST_F(FakeOcrServiceTest, TokenReplyHasTheRealShapeAndIsFreshEachTime) {
    const auto reply = PostJson(
        "/oauth/2.0/token?grant_type=client_credentials&client_id=AK&client_secret=SK", "");
    EXPECT_EQ(m_lastStatus, 200);
    ASSERT_TRUE(reply.is_object());
    for (const char* member :
         {"access_token", "refresh_token", "scope", "session_key", "session_secret"}) {
        EXPECT_TRUE(reply.contains(member) && reply[member].is_string()) << member;
    }
    EXPECT_EQ(reply.value("expires_in", 0), 2592000);
    EXPECT_THAT(reply.value("access_token", ""),
                ::testing::MatchesRegex(R"(24\.[0-9a-f]{32}\.2592000\.[0-9]+\.[0-9]+-[0-9]+)"));
    EXPECT_NE(NewToken(), reply.value("access_token", ""));
    // GET is accepted as well.
    const auto viaGet =
        m_http.Get("/oauth/2.0/token?grant_type=client_credentials&client_id=AK&client_secret=SK");
    ASSERT_TRUE(viaGet);
    EXPECT_EQ(viaGet->status, 200);
}

TEST_F(FakeOcrServiceTest, WrongKeysGive401) {
    auto reply = PostJson(
        "/oauth/2.0/token?grant_type=client_credentials&client_id=AK&client_secret=no", "");
    EXPECT_EQ(m_lastStatus, 401);
    EXPECT_EQ(reply.value("error_description", ""), "Client authentication failed");
    reply = PostJson("/oauth/2.0/token?grant_type=client_credentials&client_id=no&client_secret=SK",
                     "");
    EXPECT_EQ(m_lastStatus, 401);
    EXPECT_EQ(reply.value("error_description", ""), "unknown client id");
}

TEST_F(FakeOcrServiceTest, RecognitionNeedsAKnownToken) {
    const std::string image = Base64Picture("BMP", 40, 20);
    EXPECT_EQ(
        PostJson("/rest/2.0/ocr/v1/general", "image=" + FormValue(image)).value("error_code", 0),
        110);
    EXPECT_EQ(Recognize("24.made.up", image).value("error_code", 0), 110);
    EXPECT_EQ(Recognize(kToken, image).value("words_result_num", 0), 2);
    EXPECT_EQ(Recognize(NewToken(), image).value("words_result_num", 0), 2);
    EXPECT_EQ(m_lastStatus, 200);
}

TEST_F(FakeOcrServiceTest, ExpiredTokensAreRefused) {
    const std::string image = Base64Picture("BMP", 40, 20);
    const std::string fresh = NewToken();
    ASSERT_TRUE(m_fake.Configure(R"({"expire_token":")" + fresh + R"("})"));
    EXPECT_EQ(Recognize(fresh, image).value("error_code", 0), 111);
    EXPECT_EQ(Recognize(kToken, image).value("words_result_num", 0), 2);

    ASSERT_TRUE(m_fake.Configure(R"({"expire_tokens":true})"));
    const auto reply = Recognize(kToken, image);
    EXPECT_EQ(reply.value("error_code", 0), 111);
    EXPECT_EQ(reply.value("error_msg", ""), "Access token expired");
    ASSERT_TRUE(m_fake.Configure(R"({"expire_tokens":false})"));
    EXPECT_EQ(Recognize(kToken, image).value("words_result_num", 0), 2);
}

struct ImageCase {
    const char* name;
    std::string base64;
    int errorCode;  // 0: recognised
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class FakeImageRuleTest : public FakeOcrServiceTest,
                          public ::testing::WithParamInterface<ImageCase> {};

TEST_P(FakeImageRuleTest, AppliesSizeAndFormatRules) {
    const auto reply = Recognize(kToken, GetParam().base64);
    ASSERT_TRUE(reply.is_object());
    EXPECT_EQ(reply.value("error_code", 0), GetParam().errorCode);
    EXPECT_EQ(reply.contains("words_result"), GetParam().errorCode == 0);
}

// A picture whose Base64 text is just over 4 MiB, while the picture itself is of a valid size.
std::string OverFourMebibytes() {
    std::string base64 = Base64Picture("BMP", 1200, 1200);
    return base64.size() > 4u * 1024 * 1024 ? base64 : std::string();
}

std::string UnderFourMebibytesOnlyAsBase64() {
    std::string base64 = Base64Picture("BMP", 620, 620);
    return base64.size() < 4u * 1024 * 1024 && FormValue(base64).size() > 4u * 1024 * 1024
               ? base64
               : std::string();
}

INSTANTIATE_TEST_SUITE_P(
    Images, FakeImageRuleTest,
    ::testing::Values(
        ImageCase{"bmp", Base64Picture("BMP", 40, 20), 0},
        ImageCase{"png", Base64Picture("PNG", 15, 15), 0},
        ImageCase{"jpeg", Base64Picture("JPG", 4096, 15), 0}, ImageCase{"missing", "", 216101},
        ImageCase{"not_a_picture", "QUJDREVGR0g=", 216201}, ImageCase{"not_base64", "%%%%", 216201},
        ImageCase{"side_under_15", Base64Picture("BMP", 14, 40), 216202},
        ImageCase{"side_over_4096", Base64Picture("PNG", 4097, 15), 216202},
        ImageCase{"over_4_mib", OverFourMebibytes(), 216202},
        // White pixels are "/" in Base64: under 4 MiB as Base64, three times that
        // once URL-encoded in the form.
        ImageCase{"url_encoded_over_4_mib", UnderFourMebibytesOnlyAsBase64(), 216202}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeOcrServiceTest, GeneralGivesLocationsAndLogIdAboveTwoTo53) {
    const std::string image = Base64Picture("BMP", 40, 20);
    const auto general = Recognize(kToken, image, "general");
    ASSERT_TRUE(general.is_object());
    ASSERT_EQ(general["words_result"].size(), 2u);
    EXPECT_EQ(general["words_result"][0].value("words", ""), "one");
    EXPECT_TRUE(general["words_result"][1]["location"].contains("top"));
    EXPECT_GT(general["log_id"].get<std::uint64_t>(), std::uint64_t{1} << 53);

    const auto basic = Recognize(kToken, image, "accurate_basic");
    ASSERT_EQ(basic["words_result"].size(), 2u);
    EXPECT_FALSE(basic["words_result"][0].contains("location"));
}

TEST_F(FakeOcrServiceTest, PaddleAnswersEscapedOrRawAndRefusesBadBodies) {
    ASSERT_TRUE(m_fake.Configure(R"({"lines":["中"]})"));
    const std::string body = R"({"image":")" + Base64Picture("PNG", 40, 20) + R"("})";
    auto reply = m_http.Post(kPaddlePath, body, "application/json");
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->body.find(R"("text":"\u4e2d")"), std::string::npos) << reply->body;
    const auto parsed = nlohmann::json::parse(reply->body);
    EXPECT_EQ(parsed["result"][0]["data"][0]["text"], "中");
    EXPECT_EQ(parsed["result"][0]["data"][0]["text_box_position"].size(), 4u);

    ASSERT_TRUE(m_fake.Configure(R"({"paddle_raw_utf8":true})"));
    reply = m_http.Post(kPaddlePath, body, "application/json");
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->body.find(R"("text":"中")"), std::string::npos) << reply->body;

    for (const char* bad : {"", "{}", R"({"image":"QUJD"})", "not json"}) {
        const auto refused = PostJson(kPaddlePath, bad, "application/json");
        ASSERT_TRUE(refused.is_object()) << bad;
        EXPECT_FALSE(refused.value("msg", "").empty()) << bad;
        EXPECT_TRUE(refused["result"].empty()) << bad;
    }
}

TEST_F(FakeOcrServiceTest, ModesChangeEveryEndpointAndBadConfigChangesNothing) {
    ASSERT_TRUE(m_fake.Configure(R"({"mode":"http500"})"));
    auto reply = m_http.Post("/oauth/2.0/token", "", "text/plain");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);

    EXPECT_FALSE(m_fake.Configure(R"({"mode":"normal","delay_ms":"soon"})"));
    EXPECT_FALSE(m_fake.Configure(R"({"mode":"sideways"})"));
    reply = m_http.Post(kPaddlePath, "", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);

    ASSERT_TRUE(m_fake.Configure(R"({"mode":"cut"})"));
    EXPECT_FALSE(m_http.Post(kPaddlePath, "", "application/json"));

    ASSERT_TRUE(m_fake.Configure(R"({"mode":"slow","delay_ms":300})"));
    const auto start = std::chrono::steady_clock::now();
    reply =
        m_http.Post("/oauth/2.0/token?grant_type=client_credentials&client_id=AK&client_secret=SK",
                    "", "text/plain");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    ASSERT_TRUE(m_fake.Configure(R"({"mode":"non_json","delay_ms":0})"));
    reply = m_http.Post(kPaddlePath, "", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "<html>oops</html>");
}

// Sends raw bytes and reads until the service closes the connection.
std::string RawExchange(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

TEST_F(FakeOcrServiceTest, LogKeepsWireOrderRawQueryAndBodyBytes) {
    // httplib's own client sorts its headers, so the request is written by hand.
    const std::string body("a\0b\xff", 4);
    const std::string reply = RawExchange(
        m_fake.Port(),
        "POST /rest/2.0/ocr/v1/general?access_token=a%26b&x HTTP/1.1\r\n"
        "Zeta: 1\r\nHost: 127.0.0.1\r\nalpha:  two words \r\nContent-Length: 4\r\n\r\n" +
            body);
    EXPECT_THAT(reply, ::testing::StartsWith("HTTP/1.1 200"));
    // No Content-Length: no body, and the service does not wait for one.
    EXPECT_THAT(RawExchange(m_fake.Port(), "POST /unknown/path?q=%20 HTTP/1.1\r\nHost: h\r\n\r\n"),
                ::testing::StartsWith("HTTP/1.1 404"));

    const auto requests = m_fake.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/rest/2.0/ocr/v1/general");
    EXPECT_EQ(requests[0].query, "access_token=a%26b&x");
    EXPECT_THAT(requests[0].headers,
                ElementsAre(Pair("Zeta", "1"), Pair("Host", "127.0.0.1"),
                            Pair("alpha", "two words"), Pair("Content-Length", "4")));
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[1].path, "/unknown/path");
    EXPECT_EQ(requests[1].query, "q=%20");
    EXPECT_EQ(requests[1].body, "");
}

}  // namespace
}  // namespace quillorn
