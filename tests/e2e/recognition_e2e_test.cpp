// The recognition buttons of the real program under Xvfb, against the fake services: real clicks
// and keys in, the result box read back through the X clipboard as a user would copy it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "capture/bitmap_crop.h"
#include "capture/detail/snapshot_bitmap.h"
#include "e2e_test.h"
#include "support/fake_service_process.h"
#include "support/request_decoding.h"
#include "x_selection.h"

namespace quillorn::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testsupport::DecodeBase64;
using testsupport::FakeServiceProcess;
using testsupport::FormDecode;
using testsupport::RecordedRequest;

constexpr QRect kResultBox(306, 3, 288, 219);
constexpr QRect kCaptureButton(306, 240, 39, 27);
constexpr QRect kBaiduButton(354, 237, 240, 15);
constexpr QRect kPaddleButton(354, 255, 240, 15);
constexpr QRect kLocalButton(354, 273, 240, 15);

constexpr const char* kApiKey = "e2e-api";
constexpr const char* kSecretKey = "e2e-secret";
constexpr const char* kTokenPath = "/oauth/2.0/token";
constexpr const char* kGeneralPath = "/rest/2.0/ocr/v1/general";
constexpr const char* kPaddlePath =
    "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile";

std::vector<std::string> Paths(const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> paths;
    for (const RecordedRequest& request : requests) {
        paths.push_back(request.path);
    }
    return paths;
}

// A picture in which neighbouring pixels all differ, so a shifted region never compares equal.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb(x & 0xFF, y & 0xFF, 0x11 + (x >> 8) * 0x10 + (y >> 8) * 0x50));
        }
    }
    return image;
}

class RecognitionE2eTest : public E2eTest {
protected:
    void StartFake(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {"--api-key", kApiKey, "--secret-key", kSecretKey});
        m_fake = std::make_unique<FakeServiceProcess>(std::move(arguments));
        ASSERT_TRUE(m_fake->IsRunning()) << "the fake service did not start";
    }

    // Starts the program with the keys (the Secret Key in the clear, as older files hold it) and
    // both services at the fake.
    void StartProgram(const std::string& apiKey = kApiKey,
                      const std::string& secretKey = kSecretKey) {
        const std::string settings = "[ocr]\r\nAK=" + apiKey + "\r\nSK=" + secretKey +
                                     "\r\n[endpoints]\r\nbaidu=" + m_fake->BaseUrl() +
                                     "\r\npaddle=" + m_fake->BaseUrl() + "\r\n";
        ASSERT_TRUE(program().Start(settings));
        const auto main = program().WaitForMainWindow(desktop(), 30s);
        ASSERT_TRUE(main.has_value()) << "the main window did not appear";
        m_main = *main;
    }

    QPoint Centre(const QRect& dialogUnits) const {
        return ControlOnScreen(m_main.geometry, dialogUnits).center();
    }

    bool Keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        return RunCommand(argv, {{"DISPLAY", desktop().display()}}).exitCode == 0;
    }

    // A click that also works where the pointer already is: a synchronous move to the place the
    // pointer is at waits for a motion that never comes.
    bool ClickAt(QPoint position) const {
        return desktop().MouseMove(position + QPoint(0, 4)) && desktop().Click(position);
    }

    // Gives a window the keyboard focus, as a window manager does on a click; this desktop runs
    // none.
    bool Focus(const VisibleWindow& window) const {
        return RunCommand({"xdotool", "windowfocus", "--sync", window.id},
                          {{"DISPLAY", desktop().display()}})
                   .exitCode == 0;
    }

    // Frames a region of the root picture with a real drag.
    void Capture(QPoint from, QPoint to) {
        ASSERT_TRUE(desktop().Click(Centre(kCaptureButton)));
        ASSERT_TRUE(WaitForFrozenScreen().has_value()) << "the capture window did not appear";
        ASSERT_TRUE(desktop().Drag(from, to));
        const auto back = program().WaitForMainWindow(desktop(), 10s);
        ASSERT_TRUE(back.has_value()) << "the main window did not come back";
        m_main = *back;
    }

    // What the result box holds, copied out as a user would: click into it, select all, copy.
    std::optional<std::string> CopyResultBox() const {
        if (!Focus(m_main) || !ClickAt(Centre(kResultBox)) || !Keys({"ctrl+a", "ctrl+c"})) {
            return std::nullopt;
        }
        return ReadSelection(desktop().display(), "CLIPBOARD");
    }

    // Copies the result box until it holds `expected`; the last copy otherwise.
    std::string WaitForResult(const std::string& expected,
                              std::chrono::milliseconds timeout = 20s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string last = "<nothing copied>";
        do {
            if (const auto text = CopyResultBox()) {
                last = *text;
                if (last == expected) {
                    break;
                }
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return last;
    }

    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = 20s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_fake->Requests().size() < count) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // The visible window titled "信息".
    std::optional<VisibleWindow> WaitForMessageBox(std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            const CommandResult found =
                RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^信息$"},
                           {{"DISPLAY", desktop().display()}});
            if (found.exitCode == 0 && !found.output.empty()) {
                const std::string id = found.output.substr(0, found.output.find('\n'));
                for (const VisibleWindow& window : desktop().ProgramWindows("quillorn")) {
                    if (window.id == id) {
                        return window;
                    }
                }
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    std::unique_ptr<FakeServiceProcess> m_fake;
    VisibleWindow m_main;
};

TEST_F(RecognitionE2eTest, BaiduRunSendsExactlyTheCapturedRegionAndShowsItsLines) {
    const QImage pattern = Pattern(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(desktop().SetRootPicture(pattern));
    StartFake();
    ASSERT_TRUE(m_fake->Configure(R"({"lines":["a","b","c"]})"));
    StartProgram();
    const QPoint from(100, 120);
    const QPoint to(300, 260);
    Capture(from, to);
    ASSERT_TRUE(desktop().Click(Centre(kBaiduButton)));

    EXPECT_EQ(WaitForResult("a\nb\nc\n"), "a\nb\nc\n");
    const auto requests = m_fake->Requests();
    ASSERT_THAT(Paths(requests), ElementsAre(kTokenPath, kGeneralPath));
    const std::string& body = requests[1].body;
    ASSERT_EQ(body.rfind("image=", 0), 0u) << body.substr(0, 100);
    const std::optional<std::string> sent = DecodeBase64(FormDecode(body.substr(6)));
    ASSERT_TRUE(sent.has_value());
    const ByteBuffer expected = CropBitmap(SnapshotFromImage(pattern), from.x(), from.y(),
                                           to.x() - from.x(), to.y() - from.y());
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(sent->size(), expected.size());
    // Headers alike, and every pixel's blue, green and red; the fourth byte of a pixel carries no
    // colour, and what it holds is the capture's business.
    std::size_t differences = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool colour = i < kSnapshotHeaderSize || (i - kSnapshotHeaderSize) % 4 != 3;
        differences += colour && static_cast<std::uint8_t>((*sent)[i]) != expected[i];
    }
    EXPECT_EQ(differences, 0u) << "bytes of the upload that differ from the framed region's BMP";
}

TEST_F(RecognitionE2eTest, ButtonsAskForACaptureAndForBothKeys) {
    StartFake();
    StartProgram("", "");
    ASSERT_TRUE(desktop().Click(Centre(kBaiduButton)));
    EXPECT_EQ(WaitForResult("请先截图"), "请先截图");
    Capture(QPoint(40, 40), QPoint(120, 90));
    ASSERT_TRUE(desktop().Click(Centre(kBaiduButton)));
    EXPECT_EQ(WaitForResult("请输入 Secret Key 和 API Key"), "请输入 Secret Key 和 API Key");
    EXPECT_TRUE(m_fake->Requests().empty());
}

TEST_F(RecognitionE2eTest, WrongKeysShowTheServiceReasonInAMessageBox) {
    StartFake();
    StartProgram("no-such-key", kSecretKey);
    Capture(QPoint(40, 40), QPoint(120, 90));
    ASSERT_TRUE(desktop().Click(Centre(kBaiduButton)));
    const auto box = WaitForMessageBox(20s);
    ASSERT_TRUE(box.has_value()) << "no window titled 信息";

    // The box is a window of its own beside the main window (its exact text is checked by the
    // widget tests, which can read it).
    EXPECT_NE(box->id, m_main.id);
    EXPECT_LT(box->geometry.width(), m_main.geometry.width());

    // The main window takes input while the box is open, and its result box says why.
    EXPECT_EQ(WaitForResult("获取AccessToken失败\nunknown client id"),
              "获取AccessToken失败\nunknown client id");

    ASSERT_TRUE(Focus(*box));
    ASSERT_TRUE(ClickAt(box->geometry.topLeft() + QPoint(12, 12)));
    ASSERT_TRUE(Keys({"Return"}));
    const auto gone = std::chrono::steady_clock::now() + 10s;
    while (WaitForMessageBox(0ms).has_value() && std::chrono::steady_clock::now() < gone) {
    }
    EXPECT_FALSE(WaitForMessageBox(0ms).has_value()) << "Enter did not close the box";
    EXPECT_THAT(Paths(m_fake->Requests()), ElementsAre(kTokenPath));
    EXPECT_TRUE(program().running());
}

TEST_F(RecognitionE2eTest, PaddleRunShowsRawUtf8ChineseLines) {
    StartFake({"--paddle-raw-utf8", "--line", "中文识别，测试。", "--line", "第二行 line 2"});
    StartProgram("", "");
    Capture(QPoint(40, 40), QPoint(120, 90));
    ASSERT_TRUE(desktop().Click(Centre(kPaddleButton)));
    const std::string expected = "中文识别，测试。\n第二行 line 2\n";
    EXPECT_EQ(WaitForResult(expected), expected);
    EXPECT_THAT(Paths(m_fake->Requests()), ElementsAre(kPaddlePath));
}

TEST_F(RecognitionE2eTest, ClosingDuringASlowReplyEndsTheProgramAtOnce) {
    StartFake({"--mode", "slow", "--delay-ms", "10000"});
    StartProgram();
    Capture(QPoint(40, 40), QPoint(120, 90));
    ASSERT_TRUE(desktop().Click(Centre(kPaddleButton)));
    ASSERT_TRUE(WaitForRequests(1)) << "the fake service received no request";
    // One close request, while the worker still waits for the service: the program is gone
    // within a second.
    ASSERT_TRUE(desktop().RequestClose(m_main.id));
    const std::optional<int> exitCode = program().WaitForExit(1s);
    ASSERT_TRUE(exitCode.has_value()) << "the program did not end within a second of the request";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_THAT(Paths(m_fake->Requests()), ElementsAre(kPaddlePath));
}

// The offline button needs neither keys nor a service: the framed text comes back from the
// recogniser of the program itself.
TEST_F(RecognitionE2eTest, OfflineRunReadsTheFramedText) {
    QImage screen(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(32);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(120, 160), QStringLiteral("保存配置"));
        painter.drawText(QPoint(120, 220), QStringLiteral("Settings saved"));
    }
    ASSERT_TRUE(desktop().SetRootPicture(screen));
    StartFake();
    StartProgram("", "");
    Capture(QPoint(100, 110), QPoint(420, 240));
    ASSERT_TRUE(desktop().Click(Centre(kLocalButton)));

    EXPECT_EQ(WaitForResult("保存配置\nSettings saved\n", 60s), "保存配置\nSettings saved\n");
    EXPECT_TRUE(m_fake->Requests().empty()) << "the offline run reached a service";
}

}  // namespace
}  // namespace quillorn::e2e
