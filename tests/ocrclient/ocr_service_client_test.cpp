#include "ocrclient/ocr_service_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "ocr_test_images.h"
#include "support/closed_port.h"
#include "support/fake_service_process.h"

namespace quillorn {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;
using testsupport::FakeServiceProcess;
using testsupport::HeaderLines;
using testsupport::RecordedRequest;

constexpr const char* kChrome55 =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/55.0.2883.87 Safari/537.36";
constexpr const char* kChrome61 =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/61.0.3163.100 Safari/537.36";
constexpr const char* kToken =
    "24.0123456789abcdef0123456789abcdef.2592000.1700000000.282335-1234567";
constexpr const char* kPaddlePath =
    "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile";

// "中文识别" in UTF-8 and in code page 936.
constexpr const char* kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE8\xAF\x86\xE5\x88\xAB";
constexpr const char* kChineseAnsi = "\xD6\xD0\xCE\xC4\xCA\xB6\xB1\xF0";

// The header lines a request carried, less the two the transport adds for every request.
HeaderLines ServiceHeaders(const RecordedRequest& request) {
    return request.HeadersWithout({"Host", "Content-Length"});
}

class OcrServiceClientTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> arguments = {}) {
        // Later options win, so the test's own come after these defaults.
        arguments.insert(arguments.begin(),
                         {"--api-key", "AK", "--secret-key", "SK", "--token", kToken});
        m_fake = std::make_unique<FakeServiceProcess>(std::move(arguments));
        ASSERT_TRUE(m_fake->IsRunning());
        m_client = OcrServiceClient(OcrServiceAddresses{m_fake->BaseUrl(), m_fake->BaseUrl(), {}});
    }

    // The one request the last operation sent.
    RecordedRequest OnlyRequest() const {
        const auto requests = m_fake->Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.back();
    }

    std::unique_ptr<FakeServiceProcess> m_fake;
    OcrServiceClient m_client;
};

TEST_F(OcrServiceClientTest, GetAccessTokenSendsKeysInQueryAndEmptyBody) {
    Start();
    const AnsiText reply = m_client.GetAccessToken("SK", "AK");

    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/oauth/2.0/token");
    EXPECT_EQ(request.query, "grant_type=client_credentials&client_secret=SK&client_id=AK");
    EXPECT_EQ(request.body, "");
    const std::string url = m_fake->BaseUrl() + "/oauth/2.0/token?" + request.query;
    EXPECT_THAT(ServiceHeaders(request),
                ElementsAre(Pair("Content-Type", "application/json;charset=UTF-8"),
                            Pair("Accept", "*/*"), Pair("Referer", url),
                            Pair("Accept-Language", "zh-cn"), Pair("User-Agent", kChrome55)));

    const auto json = nlohmann::json::parse(reply, nullptr, false);
    ASSERT_TRUE(json.is_object()) << reply;
    EXPECT_THAT(json.value("access_token", ""), ::testing::StartsWith("24."));
    EXPECT_EQ(json.value("expires_in", 0), 2592000);
}

struct WrongKeyCase {
    const char* secretKey;
    const char* apiKey;
    const char* reply;
};

class WrongKeyTest : public OcrServiceClientTest,
                     public ::testing::WithParamInterface<WrongKeyCase> {};

TEST_P(WrongKeyTest, GivesTheServiceErrorText) {
    Start();
    EXPECT_EQ(m_client.GetAccessToken(GetParam().secretKey, GetParam().apiKey), GetParam().reply);
}

void PrintTo(const WrongKeyCase& c, std::ostream* os) {
    *os << c.secretKey << "/" << c.apiKey;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WrongKeyTest,
    ::testing::Values(
        WrongKeyCase{"SK", "wrong",
                     R"({"error":"invalid_client","error_description":"unknown client id"})"},
        WrongKeyCase{
            "wrong", "AK",
            R"({"error":"invalid_client","error_description":"Client authentication failed"})"}));

TEST_F(OcrServiceClientTest, KeysWithQuerySyntaxStayOneValueEach) {
    // A pasted key with "&", "#" or a space must reach the service as typed and add no parameter.
    Start({"--api-key", "a&b c", "--secret-key", "s#t&client_id=x"});
    const AnsiText reply = m_client.GetAccessToken("s#t&client_id=x", "a&b c");

    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(
        request.query,
        "grant_type=client_credentials&client_secret=s%23t%26client_id%3Dx&client_id=a%26b%20c");
    EXPECT_THAT(reply, HasSubstr("\"access_token\":\"24."));
}

TEST_F(OcrServiceClientTest, TokenIsEncodedInTheRecognitionQuery) {
    Start({"--token", "t&x=1 #"});
    const AnsiText reply =
        m_client.RecognizeGeneral("t&x=1 #", testsupport::Base64Picture("BMP", 40, 20));

    EXPECT_EQ(OnlyRequest().query, "access_token=t%26x%3D1%20%23");
    EXPECT_THAT(reply, HasSubstr("\"words_result_num\":2"));
}

struct ModelCase {
    std::int32_t model;
    const char* path;
};

class RecognizeUrlTest : public OcrServiceClientTest,
                         public ::testing::WithParamInterface<ModelCase> {};

TEST_P(RecognizeUrlTest, PicksModelPathAndSendsEncodedUrlForm) {
    Start();
    const AnsiText reply =
        m_client.RecognizeUrl(kToken, "http://example.com/a b.png", GetParam().model);

    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, GetParam().path);
    EXPECT_EQ(request.query, std::string("access_token=") + kToken);
    EXPECT_EQ(request.body,
              "url=http%3A%2F%2Fexample.com%2Fa%20b.png&detect_direction=false&paragraph=false&"
              "probability=false");
    const std::string url = m_fake->BaseUrl() + GetParam().path + "?access_token=" + kToken;
    EXPECT_THAT(ServiceHeaders(request),
                ElementsAre(Pair("Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"),
                            Pair("Accept", "*/*"), Pair("Referer", url),
                            Pair("Accept-Language", "zh-cn"), Pair("User-Agent", kChrome55)));
    EXPECT_THAT(reply, HasSubstr("\"words_result_num\":2"));
}

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << "model " << c.model;
}

INSTANTIATE_TEST_SUITE_P(Models, RecognizeUrlTest,
                         ::testing::Values(ModelCase{0, "/rest/2.0/ocr/v1/general_basic"},
                                           ModelCase{1, "/rest/2.0/ocr/v1/general"},
                                           ModelCase{2, "/rest/2.0/ocr/v1/accurate_basic"},
                                           ModelCase{3, "/rest/2.0/ocr/v1/accurate"},
                                           ModelCase{4, "/rest/2.0/ocr/v1/general_basic"},
                                           ModelCase{-1, "/rest/2.0/ocr/v1/general_basic"}));

TEST_F(OcrServiceClientTest, RecognizeGeneralSendsLowerCaseEncodedBase64) {
    Start();
    m_client.RecognizeGeneral(kToken, "ab+/cd==");

    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/rest/2.0/ocr/v1/general");
    EXPECT_EQ(request.query, std::string("access_token=") + kToken);
    EXPECT_EQ(request.body, "image=ab%2b%2fcd%3d%3d");
    const std::string url = m_fake->BaseUrl() + "/rest/2.0/ocr/v1/general?access_token=" + kToken;
    EXPECT_THAT(ServiceHeaders(request),
                ElementsAre(Pair("Content-Type", "application/x-www-form-urlencoded"),
                            Pair("User-Agent", kChrome61), Pair("Accept", "*/*"),
                            Pair("Referer", url), Pair("Accept-Language", "zh-cn")));
}

TEST_F(OcrServiceClientTest, RecognizeGeneralReturnsChineseAsCodePage936) {
    Start({"--line", kChineseUtf8, "--line", "abc"});
    const AnsiText reply =
        m_client.RecognizeGeneral(kToken, testsupport::Base64Picture("BMP", 40, 20));

    EXPECT_THAT(reply, HasSubstr(std::string("\"words\":\"") + kChineseAnsi + "\""));
    EXPECT_THAT(reply, Not(HasSubstr(kChineseUtf8)));
    EXPECT_THAT(reply, HasSubstr("\"words\":\"abc\""));
}

TEST_F(OcrServiceClientTest, RecognizePaddleSendsSixteenByteJsonBody) {
    Start();
    m_client.RecognizePaddle("QUJD");

    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kPaddlePath);
    EXPECT_EQ(request.query, "");
    EXPECT_EQ(request.body, R"({"image":"QUJD"})");
    EXPECT_EQ(request.body.size(), 16u);
    EXPECT_THAT(
        ServiceHeaders(request),
        ElementsAre(Pair("Accept", "application/json, text/json, */*"),
                    Pair("Content-Type", "application/json; charset=UTF-8"),
                    Pair("User-Agent", kChrome61), Pair("Referer", m_fake->BaseUrl() + kPaddlePath),
                    Pair("Accept-Language", "zh-cn")));
}

TEST_F(OcrServiceClientTest, PaddleReplyWithEscapesComesBackByteForByte) {
    Start({"--line", kChineseUtf8});
    const std::string base64 = testsupport::Base64Picture("PNG", 40, 20);
    const AnsiText reply = m_client.RecognizePaddle(base64);

    httplib::Client direct("127.0.0.1", m_fake->Port());
    const auto expected =
        direct.Post(kPaddlePath, "{\"image\":\"" + base64 + "\"}", "application/json");
    ASSERT_TRUE(expected);
    EXPECT_EQ(reply, expected->body);
    EXPECT_THAT(reply, HasSubstr(R"("text":"\u4e2d\u6587\u8bc6\u522b")"));
}

TEST_F(OcrServiceClientTest, PaddleReplyWithRawUtf8IsConverted) {
    Start({"--line", kChineseUtf8, "--paddle-raw-utf8"});
    const AnsiText reply = m_client.RecognizePaddle(testsupport::Base64Picture("PNG", 40, 20));

    EXPECT_THAT(reply, HasSubstr(std::string("\"text\":\"") + kChineseAnsi + "\""));
    EXPECT_THAT(reply, Not(HasSubstr(kChineseUtf8)));
}

TEST_F(OcrServiceClientTest, EmptyArgumentsAreSentAsEmptyText) {
    Start();
    m_client.RecognizeGeneral("", "");
    m_client.RecognizePaddle("");

    const auto requests = m_fake->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "access_token=");
    EXPECT_EQ(requests[0].body, "image=");
    EXPECT_EQ(requests[1].body, R"({"image":""})");
}

TEST_F(OcrServiceClientTest, ConfiguredAddressMayEndInSlash) {
    Start();
    const OcrServiceClient client(
        OcrServiceAddresses{m_fake->BaseUrl() + "/", m_fake->BaseUrl() + "/", {}});
    client.GetAccessToken("SK", "AK");
    client.RecognizePaddle("QUJD");

    const auto requests = m_fake->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/oauth/2.0/token");
    EXPECT_EQ(requests[1].path, kPaddlePath);
}

struct ModeCase {
    const char* config;
    const char* reply;
};

class ServiceModeTest : public OcrServiceClientTest,
                        public ::testing::WithParamInterface<ModeCase> {};

// An error reply is returned like any other text; only a reply that never came is empty.
TEST_P(ServiceModeTest, ReplyIsReturnedUnjudged) {
    Start();
    ASSERT_TRUE(m_fake->Configure(GetParam().config));
    EXPECT_EQ(m_client.RecognizeGeneral(kToken, "QUJD"), GetParam().reply);
    EXPECT_EQ(m_client.RecognizePaddle("QUJD"), GetParam().reply);
    EXPECT_EQ(m_client.GetAccessToken("SK", "AK"), GetParam().reply);
}

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.config;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ServiceModeTest,
    ::testing::Values(ModeCase{R"({"mode":"cut"})", ""},
                      ModeCase{R"({"mode":"non_json"})", "<html>oops</html>"},
                      ModeCase{R"({"mode":"http500"})",
                               "<html><body>500 Internal Server Error</body></html>"}));

TEST(OcrServiceClientUnreachableTest, EveryOperationGivesEmptyText) {
    const std::string base = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort());
    const OcrServiceClient client(OcrServiceAddresses{base, base, {}});
    const std::vector<std::function<AnsiText()>> operations = {
        [&] { return client.GetAccessToken("SK", "AK"); },
        [&] { return client.RecognizeUrl(kToken, "http://example.com/a.png", 1); },
        [&] { return client.RecognizePaddle("QUJD"); },
        [&] { return client.RecognizeGeneral(kToken, "QUJD"); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(operations[i](), "") << "operation " << i;
    }
}

}  // namespace
}  // namespace quillorn
