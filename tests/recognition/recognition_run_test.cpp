// The recognition runs as a front end sees them: a recording view notes every call in order,
// against the fake service on 127.0.0.1. A log sink catches what the runs and the requests log, so
// that no key, secret, token or image byte is ever found there.
#include "recognition/recognition_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "logging/log.h"
#include "ocrclient/ocr_service_client.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/bmp_builder.h"
#include "support/captured_log.h"
#include "support/closed_port.h"
#include "support/fake_service_process.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kApiKey[] = "api-7f3a0c5e";
constexpr char kSecretKey[] = "secret-91c2d8b4";
constexpr char kStaleToken[] = "token-stale-55e1a9";

// Every call of the run, in order.
class RecordingView final : public RecognitionView {
public:
    explicit RecordingView(ByteBuffer image)
        : m_image(std::make_shared<const ByteBuffer>(std::move(image))) {}

    AnsiText ReadSecretKey() override { return Note("ReadSecretKey", kSecretKey); }
    AnsiText ReadApiKey() override { return Note("ReadApiKey", kApiKey); }
    bool IsRenewTokenChecked() override {
        m_calls.emplace_back("IsRenewTokenChecked");
        return m_renew;
    }
    std::shared_ptr<const ByteBuffer> TakeCurrentImage() override {
        m_calls.emplace_back("TakeCurrentImage");
        return m_image;
    }
    void SetResultText(const Utf8Text& text) override { Note("SetResultText", text); }
    void EnableRecognitionButtons() override { m_calls.emplace_back("EnableRecognitionButtons"); }
    void ShowMessage(const Utf8Text& text) override { Note("ShowMessage", text); }
    void ShowNotice(const Utf8Text& text) override { Note("ShowNotice", text); }

    void setRenew(bool renew) { m_renew = renew; }
    const std::vector<std::string>& calls() const { return m_calls; }

private:
    // The keys are ASCII here, the same bytes in code page 936 and UTF-8.
    std::string Note(const char* call, const std::string& text) {
        m_calls.push_back(std::string(call) + ": " + text);
        return text;
    }

    std::shared_ptr<const ByteBuffer> m_image;
    bool m_renew = false;
    std::vector<std::string> m_calls;
};

class RecognitionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink(m_log);
        ASSERT_TRUE(m_fake.IsRunning());
        m_settings = std::make_unique<Settings>(
            m_dir.path() / "ZOzoz.ini", MakeSecretProtector((m_dir.path() / "key").string()));
    }
    void TearDown() override { SetLogSink(nullptr); }

    void UseLines(const std::string& linesJson) {
        ASSERT_TRUE(m_fake.Configure(R"({"lines":)" + linesJson + "}"));
    }
    void UseMode(const char* mode) {
        ASSERT_TRUE(m_fake.Configure(std::string(R"({"mode":")") + mode + "\"}"));
    }
    OcrServiceClient Client() const {
        return OcrServiceClient({m_fake.BaseUrl(), m_fake.BaseUrl(), {}});
    }

    // A 40 x 20 picture of 24 bits, whose pixel bytes must never reach the log.
    static ByteBuffer Picture() { return testsupport::MakeBitmap(40, 20, 24); }

    std::string LogText() const { return m_log->text(); }

    // The log holds none of the secrets of the run, nor any part of the picture.
    void ExpectNoSecretsLogged() const {
        const std::string log = LogText();
        const std::string image = Base64Encode(Picture());
        for (const std::string& secret :
             {std::string(kApiKey), std::string(kSecretKey), std::string(kStaleToken),
              m_settings->accessToken(), image.substr(image.size() / 2, 24)}) {
            if (!secret.empty()) {
                EXPECT_THAT(log, Not(HasSubstr(secret)));
            }
        }
    }

    test::TempDir m_dir;
    testsupport::FakeServiceProcess m_fake{{"--api-key", kApiKey, "--secret-key", kSecretKey}};
    std::shared_ptr<testsupport::CapturedLog> m_log = std::make_shared<testsupport::CapturedLog>();
    std::unique_ptr<Settings> m_settings;
};

TEST_F(RecognitionRunTest, FirstRunFetchesATokenAndShowsTheLines) {
    UseLines(R"(["第一行", "second"])");
    RecordingView view(Picture());
    OcrServiceClient client = Client();
    const RecognitionOutcome outcome = BaiduRecognitionWorker(view, client, *m_settings);
    EXPECT_THAT(view.calls(), ElementsAreArray({
                                  "ReadSecretKey: secret-91c2d8b4",
                                  "ReadApiKey: api-7f3a0c5e",
                                  "TakeCurrentImage",
                                  "SetResultText: 第一行\r\nsecond\r\n",
                                  "EnableRecognitionButtons",
                              }));
    EXPECT_TRUE(outcome.recognized);
    EXPECT_FALSE(outcome.error.failed());
    EXPECT_FALSE(m_settings->accessToken().empty());
    EXPECT_EQ(LogText(), "");
}

TEST_F(RecognitionRunTest, RejectedStoredTokenIsRenewedOnceAndTheImageSentAgain) {
    UseLines(R"(["renewed"])");
    m_settings->SetAccessToken(kStaleToken);
    RecordingView view(Picture());
    OcrServiceClient client = Client();
    const RecognitionOutcome outcome = BaiduRecognitionWorker(view, client, *m_settings);
    EXPECT_THAT(view.calls(), ElementsAreArray({
                                  "IsRenewTokenChecked",
                                  "TakeCurrentImage",
                                  "ReadSecretKey: secret-91c2d8b4",
                                  "ReadApiKey: api-7f3a0c5e",
                                  "SetResultText: renewed\r\n",
                                  "EnableRecognitionButtons",
                              }));
    EXPECT_TRUE(outcome.recognized);
    EXPECT_NE(m_settings->accessToken(), kStaleToken);
    std::vector<std::string> paths;
    for (const auto& request : m_fake.Requests()) {
        paths.push_back(request.path);
    }
    EXPECT_THAT(paths, ElementsAreArray({"/rest/2.0/ocr/v1/general", "/oauth/2.0/token",
                                         "/rest/2.0/ocr/v1/general"}));
    EXPECT_THAT(LogText(), HasSubstr("rejected"));
    ExpectNoSecretsLogged();
}

TEST_F(RecognitionRunTest, WrongSecretKeyShowsTheServiceWordsInTheMessage) {
    ASSERT_TRUE(m_fake.Configure(R"({"secret_key":"another"})"));
    RecordingView view(Picture());
    OcrServiceClient client = Client();
    const RecognitionOutcome outcome = BaiduRecognitionWorker(view, client, *m_settings);
    EXPECT_THAT(view.calls(),
                ElementsAreArray({
                    "ReadSecretKey: secret-91c2d8b4",
                    "ReadApiKey: api-7f3a0c5e",
                    "SetResultText: 获取AccessToken失败\nClient authentication failed",
                    "EnableRecognitionButtons",
                    "ShowMessage: 获取AccessToken失败\nClient authentication failed",
                }));
    EXPECT_FALSE(outcome.recognized);
    EXPECT_EQ(outcome.error.kind, WebErrorKind::kHttpStatus);
    EXPECT_THAT(LogText(), HasSubstr("invalid_client"));
    ExpectNoSecretsLogged();
}

// A service that is not there, or answers with something other than JSON: the run ends with the
// retry text and the reason under it, and keeps the reason for the caller and the log.
struct DeadServiceCase {
    const char* name;
    const char* mode;  // the fake's mode, or nullptr for a closed port
    WebErrorKind kind;
    const char* shown;  // how the result text starts
};

class DeadServiceRunTest : public RecognitionRunTest,
                           public ::testing::WithParamInterface<DeadServiceCase> {};

TEST_P(DeadServiceRunTest, BothServicesEndWithTheRetryTextAndTheReason) {
    const DeadServiceCase& c = GetParam();
    std::string base = m_fake.BaseUrl();
    if (c.mode != nullptr) {
        UseMode(c.mode);
    } else {
        base = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort());
    }
    OcrServiceClient client({base, base, {}});
    m_settings->SetAccessToken(kStaleToken);

    RecordingView baidu(Picture());
    const RecognitionOutcome baiduOutcome = BaiduRecognitionWorker(baidu, client, *m_settings);
    const std::string shown = std::string("SetResultText: 失败，请重试。\n") + c.shown;
    EXPECT_THAT(baidu.calls(), ElementsAre("IsRenewTokenChecked", "TakeCurrentImage",
                                           StartsWith(shown), "EnableRecognitionButtons"));
    EXPECT_EQ(baiduOutcome.error.kind, c.kind) << DescribeWebError(baiduOutcome.error);

    RecordingView paddle(Picture());
    const RecognitionOutcome paddleOutcome = PaddleRecognitionWorker(paddle, client);
    EXPECT_THAT(paddle.calls(),
                ElementsAre("TakeCurrentImage", StartsWith(shown), "EnableRecognitionButtons"));
    EXPECT_EQ(paddleOutcome.error.kind, c.kind) << DescribeWebError(paddleOutcome.error);

    EXPECT_THAT(LogText(), HasSubstr(std::string(WebErrorKindName(c.kind))));
    ExpectNoSecretsLogged();
}

INSTANTIATE_TEST_SUITE_P(
    Services, DeadServiceRunTest,
    ::testing::Values(DeadServiceCase{"ClosedPort", nullptr, WebErrorKind::kCouldNotConnect,
                                      "无法连接到服务器（"},
                      DeadServiceCase{"ConnectionCut", "cut", WebErrorKind::kCutShort,
                                      "服务器的回复不完整（"},
                      DeadServiceCase{"NotJson", "non_json", WebErrorKind::kInvalidReply,
                                      "服务器的回复无法读取（the reply is not JSON）"},
                      DeadServiceCase{"ServerError", "http500", WebErrorKind::kHttpStatus,
                                      "服务器返回了错误（HTTP 500）"}),
    [](const ::testing::TestParamInfo<DeadServiceCase>& info) { return info.param.name; });

TEST_F(RecognitionRunTest, NoLinesIsARecognitionThatSaysNoTextWasFound) {
    UseLines("[]");
    RecordingView view(Picture());
    OcrServiceClient client = Client();
    const RecognitionOutcome outcome = PaddleRecognitionWorker(view, client);
    EXPECT_THAT(view.calls(), ElementsAreArray({
                                  "TakeCurrentImage",
                                  "SetResultText: 未识别到文字",
                                  "EnableRecognitionButtons",
                              }));
    EXPECT_TRUE(outcome.recognized);
    EXPECT_TRUE(outcome.lines.empty());
}

TEST_F(RecognitionRunTest, ATokenThatCannotBeStoredIsUsedAndNoted) {
    UseLines(R"(["kept"])");
    // A folder in place of the settings file: nothing can be written there.
    std::filesystem::create_directory(m_settings->path());
    RecordingView view(Picture());
    OcrServiceClient client = Client();
    const RecognitionOutcome outcome = BaiduRecognitionWorker(view, client, *m_settings);
    EXPECT_THAT(view.calls(),
                ElementsAreArray({
                    "ReadSecretKey: secret-91c2d8b4",
                    "ReadApiKey: api-7f3a0c5e",
                    "TakeCurrentImage",
                    "SetResultText: kept\r\n",
                    "ShowNotice: AccessToken 未能保存到配置文件，下次启动后将重新获取",
                    "EnableRecognitionButtons",
                }));
    EXPECT_TRUE(outcome.recognized);
    EXPECT_THAT(LogText(), HasSubstr("quillorn.settings: could not save"));
    ExpectNoSecretsLogged();
}

}  // namespace
}  // namespace quillorn
