// Recognition runs against a service that misbehaves: killed mid-request, stalled, answering with
// a reply far too large or cut short. Every run must end with its documented text, give the
// buttons back and leave the program running.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "capture/detail/snapshot_bitmap.h"
#include "codec/base64.h"
#include "fault_fixture.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"

namespace quillorn::test {
namespace {

using namespace std::chrono_literals;

QString Started() {
    return QStringLiteral("开始识别……");
}
// The fake service's default lines, as the result box shows them.
QString DefaultLines() {
    return QStringLiteral("第一行文字\nSecond line 2\n");
}

enum class Engine { kBaidu, kPaddle };

const char* EngineName(Engine engine) {
    return engine == Engine::kBaidu ? "Baidu" : "Paddle";
}

const char* RecognitionPath(Engine engine) {
    return engine == Engine::kBaidu ? kGeneralPath : kPaddlePath;
}

class RecognitionFaultTest : public FaultWindowTest {
protected:
    QPushButton* ButtonOf(Engine engine) {
        return engine == Engine::kBaidu ? window().baiduButton() : window().paddleButton();
    }

    // Waits until the fake service has logged a request on `path` (it logs before it answers).
    bool WaitForRequest(const std::string& path, int timeoutMs = 20000) {
        return QTest::qWaitFor(
            [&] {
                for (const auto& request : fake().Requests()) {
                    if (request.path == path) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

    // A run after the fault, against a service that behaves again, shows its lines.
    void ExpectRecovery(Engine engine) {
        ASSERT_TRUE(fake().Configure(R"({"mode":"normal"})"));
        Click(ButtonOf(engine));
        ASSERT_TRUE(WaitForIdle()) << ResultText().toStdString();
        EXPECT_EQ(ResultText(), DefaultLines());
    }

    // The buttons the user can still press at any time.
    void ExpectCaptureAndSaveEnabled() {
        EXPECT_TRUE(window().captureButton()->isEnabled());
        EXPECT_TRUE(window().saveButton()->isEnabled());
    }
};

// The fake's fault modes do what the tests below rely on: without this, a mode that sent nothing
// at all would pass for a reply that is too large.
TEST_F(RecognitionFaultTest, FakeServiceFaultModesSendWhatTheySay) {
    StartFake();
    httplib::Client client("127.0.0.1", fake().Port());
    client.set_read_timeout(30, 0);
    const QImage image = QImage(32, 32, QImage::Format_RGB32);
    const ByteBuffer bmp = SnapshotFromImage(image);
    const std::string paddleBody = nlohmann::json{{"image", Base64Encode(bmp)}}.dump();

    // The reply's frame around the one line of filler.
    const std::size_t frame = std::string_view(R"({"words_result":[{"words":""}]})").size();
    struct HugeCase {
        const char* config;
        bool chunked;
    };
    for (const HugeCase& c : {HugeCase{R"({"mode":"huge","bytes":300001})", false},
                              HugeCase{R"({"mode":"huge","bytes":300001,"chunked":true})", true}}) {
        SCOPED_TRACE(c.config);
        ASSERT_TRUE(fake().Configure(c.config));
        const auto reply = client.Post(kPaddlePath, paddleBody, "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        ASSERT_EQ(reply->body.size(), 300001u);
        EXPECT_EQ(reply->has_header("Content-Length"), !c.chunked);
        const auto json = nlohmann::json::parse(reply->body, nullptr, false);
        ASSERT_TRUE(json.is_object()) << reply->body.substr(0, 80);
        const std::string words = json["words_result"][0]["words"].get<std::string>();
        EXPECT_EQ(words.size(), 300001 - frame);
        EXPECT_EQ(words.find_first_not_of('x'), std::string::npos);
    }

    ASSERT_TRUE(fake().Configure(R"({"mode":"normal"})"));
    const auto whole = client.Post(kPaddlePath, paddleBody, "application/json");
    ASSERT_TRUE(fake().Configure(R"({"mode":"truncated"})"));
    const auto cut = client.Post(kPaddlePath, paddleBody, "application/json");
    ASSERT_TRUE(whole && cut);
    ASSERT_GT(whole->body.size(), 20u);
    EXPECT_EQ(cut->status, 200);
    EXPECT_EQ(cut->body, whole->body.substr(0, whole->body.size() / 2));
    EXPECT_FALSE(nlohmann::json::accept(cut->body));
}

enum class Fault { kKilledWhileStalled, kHugeWithLength, kHugeChunked, kTruncated };

struct FaultCase {
    Engine engine;
    Fault fault;
};

std::string FaultName(Fault fault) {
    switch (fault) {
        case Fault::kKilledWhileStalled:
            return "KilledWhileStalled";
        case Fault::kHugeWithLength:
            return "HugeWithLength";
        case Fault::kHugeChunked:
            return "HugeChunked";
        case Fault::kTruncated:
            return "Truncated";
    }
    return "Unknown";
}

// What the fake service is told so that its next reply meets `fault`.
const char* ConfigOf(Fault fault) {
    switch (fault) {
        case Fault::kKilledWhileStalled:
            return R"({"mode":"slow","delay_ms":60000})";
        case Fault::kHugeWithLength:
            return R"({"mode":"huge","bytes":100000000})";
        case Fault::kHugeChunked:
            return R"({"mode":"huge","bytes":100000000,"chunked":true})";
        case Fault::kTruncated:
            return R"({"mode":"truncated"})";
    }
    return "";
}

// How the result box's line of reason starts after `fault`.
const char* ReasonOf(Fault fault) {
    switch (fault) {
        case Fault::kKilledWhileStalled:
            return "服务器的回复不完整（";
        case Fault::kHugeWithLength:
        case Fault::kHugeChunked:
            return "服务器的回复过大（";
        case Fault::kTruncated:
            return "服务器的回复无法读取（the reply is not JSON）";
    }
    return "";
}

// The fixed text of a failed run, then a line with its reason.
void ExpectFailure(const QString& shown, const char* first, Fault fault) {
    const QStringList lines = shown.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << shown.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(first));
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8(ReasonOf(fault)))) << shown.toStdString();
}

class RecognitionReplyFaultTest : public RecognitionFaultTest,
                                  public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RecognitionReplyFaultTest, EndsWithTheRetryTextAndGivesTheButtonsBack) {
    const FaultCase c = GetParam();
    StartFake();
    // A stored token: the Baidu run goes straight to the recognition request.
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern(64, 24);
    ASSERT_TRUE(fake().Configure(ConfigOf(c.fault)));
    const ProcessCensus before = TakeCensus();

    Click(ButtonOf(c.engine));
    EXPECT_EQ(ResultText(), Started());
    EXPECT_TRUE(ButtonsDisabled());
    if (c.fault == Fault::kKilledWhileStalled) {
        ASSERT_TRUE(WaitForRequest(RecognitionPath(c.engine)));
        EXPECT_TRUE(ButtonsDisabled()) << "the run ended before the service answered";
        KillFake();
    }
    ASSERT_TRUE(WaitForIdle(60000))
        << "the run did not end; result box: " << ResultText().toStdString();
    ExpectFailure(ResultText(), "失败，请重试。", c.fault);
    EXPECT_EQ(OpenMessageBox(), nullptr);
    ExpectCaptureAndSaveEnabled();

    if (c.fault == Fault::kHugeWithLength || c.fault == Fault::kHugeChunked) {
        // Without the limit the reply would be held whole, then parsed and converted: several
        // times its 100 MB. With it, at most the 64 MiB received so far, in a buffer that grows
        // by doubling.
        const ProcessCensus after = TakeCensus();
        const std::size_t growth = after.peakResidentBytes > before.residentBytes
                                       ? after.peakResidentBytes - before.residentBytes
                                       : 0;
        RecordProperty("peak_growth_bytes", std::to_string(growth));
        std::printf("peak resident growth during the run: %.1f MiB\n",
                    static_cast<double>(growth) / (1024 * 1024));
        EXPECT_LT(growth, std::size_t{300} * 1024 * 1024)
            << "peak resident memory grew by " << growth / (1024 * 1024) << " MiB";
    }
    if (c.fault != Fault::kKilledWhileStalled) {
        ExpectRecovery(c.engine);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RecognitionReplyFaultTest,
                         ::testing::Values(FaultCase{Engine::kBaidu, Fault::kKilledWhileStalled},
                                           FaultCase{Engine::kPaddle, Fault::kKilledWhileStalled},
                                           FaultCase{Engine::kBaidu, Fault::kHugeWithLength},
                                           FaultCase{Engine::kPaddle, Fault::kHugeWithLength},
                                           FaultCase{Engine::kBaidu, Fault::kHugeChunked},
                                           FaultCase{Engine::kPaddle, Fault::kHugeChunked},
                                           FaultCase{Engine::kBaidu, Fault::kTruncated},
                                           FaultCase{Engine::kPaddle, Fault::kTruncated}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(EngineName(info.param.engine)) +
                                    FaultName(info.param.fault);
                         });

// The token request meets the fault: the message box tells the user, the result box says why, the
// file keeps no token, and the buttons come back once the box is closed.
class TokenFaultTest : public RecognitionFaultTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(TokenFaultTest, ShowsTheTokenMessageAndStoresNoToken) {
    const Fault fault = GetParam();
    StartFake();
    WriteSettings();
    ShowWindow();
    SelectPattern(64, 24);
    const std::string fileBefore = ReadBytes(iniPath());
    ASSERT_NE(fault, Fault::kHugeWithLength) << "not a token case";
    ASSERT_TRUE(fake().Configure(ConfigOf(fault)));

    Click(window().baiduButton());
    if (fault == Fault::kKilledWhileStalled) {
        ASSERT_TRUE(WaitForRequest(kTokenPath));
        KillFake();
    }
    QMessageBox* box = WaitForMessageBox(60000);
    ASSERT_NE(box, nullptr) << "no message box; result box: " << ResultText().toStdString();
    EXPECT_EQ(box->text(), QStringLiteral("获取AccessToken失败"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("信息"));
    ExpectFailure(ResultText(), "获取AccessToken失败", fault);
    // A reply that is no JSON at all holds the buttons until the box has been closed.
    EXPECT_TRUE(ButtonsDisabled());
    ExpectCaptureAndSaveEnabled();
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitForIdle());
    ExpectFailure(ResultText(), "获取AccessToken失败", fault);
    EXPECT_EQ(ReadBytes(iniPath()), fileBefore);
    if (fault != Fault::kKilledWhileStalled) {
        // The next run asks for a token again and gets through.
        ExpectRecovery(Engine::kBaidu);
        EXPECT_FALSE(state().settings().accessToken().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, TokenFaultTest,
                         ::testing::Values(Fault::kKilledWhileStalled, Fault::kHugeChunked,
                                           Fault::kTruncated),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return FaultName(info.param);
                         });

// A reply that takes seconds: the run keeps the recognition buttons disabled for all of it, the
// other buttons stay usable, and the answer, when it comes, is shown as usual.
class StalledReplyTest : public RecognitionFaultTest,
                         public ::testing::WithParamInterface<Engine> {};

TEST_P(StalledReplyTest, ButtonsStayDisabledUntilTheAnswerThenComeBack) {
    const Engine engine = GetParam();
    constexpr int kStallMs = 3000;
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern(64, 24);
    ASSERT_TRUE(fake().Configure(R"({"mode":"slow","delay_ms":3000})"));

    QElapsedTimer clock;
    clock.start();
    Click(ButtonOf(engine));
    int samples = 0;
    while (!ButtonsEnabled() && clock.elapsed() < 60000) {
        ++samples;
        const qint64 sampledAt = clock.elapsed();
        ASSERT_TRUE(ButtonsDisabled()) << "only some buttons came back";
        // The worker sets the lines and then gives the buttons back in two calls, so a sample
        // may fall between them once the answer is in; before that the box says the run started.
        if (sampledAt < kStallMs - 100) {
            ASSERT_EQ(ResultText(), Started()) << "at " << sampledAt << " ms";
        } else if (ResultText() != Started()) {
            ASSERT_EQ(ResultText(), DefaultLines());
        }
        ExpectCaptureAndSaveEnabled();
        QTest::qWait(100);
    }
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(ButtonsEnabled());
    EXPECT_GE(elapsed, kStallMs - 100) << "the buttons came back before the service answered";
    // The buttons were seen disabled during the stall; a loaded machine wakes the loop late, so
    // only a few of the thirty samples are counted on.
    EXPECT_GE(samples, 3);
    EXPECT_EQ(ResultText(), DefaultLines());
}

INSTANTIATE_TEST_SUITE_P(Engines, StalledReplyTest,
                         ::testing::Values(Engine::kBaidu, Engine::kPaddle),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return std::string(EngineName(info.param));
                         });

// A service that keeps the user waiting: "取消" shows while the run waits, gives the buttons back
// at once, and the late answer never overwrites what the user sees next.
class CancelledRunTest : public RecognitionFaultTest,
                         public ::testing::WithParamInterface<Engine> {};

TEST_P(CancelledRunTest, CancelEndsTheWaitAndTheLateAnswerIsDropped) {
    const Engine engine = GetParam();
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern(64, 24);
    EXPECT_FALSE(window().cancelButton()->isVisible());
    ASSERT_TRUE(fake().Configure(R"({"mode":"slow","delay_ms":2000})"));

    Click(ButtonOf(engine));
    ASSERT_TRUE(ButtonsDisabled());
    ASSERT_TRUE(window().cancelButton()->isVisible());
    QTest::qWait(300);
    Click(window().cancelButton());
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_FALSE(window().cancelButton()->isVisible());
    EXPECT_EQ(ResultText(), QStringLiteral("已取消"));

    // The request is stopped, so its worker ends well before the service would have answered.
    EXPECT_TRUE(WaitForWorkersToEnd(1800));
    QTest::qWait(2500);
    EXPECT_EQ(ResultText(), QStringLiteral("已取消"));

    // The next run works as usual.
    ASSERT_TRUE(fake().Configure(R"({"mode":"normal"})"));
    Run(ButtonOf(engine));
    EXPECT_EQ(ResultText(), DefaultLines());
}

INSTANTIATE_TEST_SUITE_P(Engines, CancelledRunTest,
                         ::testing::Values(Engine::kBaidu, Engine::kPaddle),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return std::string(EngineName(info.param));
                         });

}  // namespace
}  // namespace quillorn::test
