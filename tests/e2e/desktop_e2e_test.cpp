// The program as a desktop tool, under Xvfb with a private session bus: the capture command and
// the global shortcut with real X input, the text read back from the X selections by another
// client, notifications at a fake service, the hand-over of a second start, a shortcut taken by
// another client, and settings files left as they were by a session that changed nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/picture_import.h"
#include "e2e_test.h"
#include "session_bus.h"
#include "support/fake_service_process.h"
#include "support/request_decoding.h"
#include "x_selection.h"

namespace quillorn::e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::DecodeBase64;
using testsupport::FakeServiceProcess;

constexpr const char* kPaddlePath =
    "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile";
// What the fake service recognises unless told otherwise, as the clipboard must hold it.
constexpr const char* kRecognised = "第一行文字\nSecond line 2";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another X client holding a key combination on the root window, as a desktop's own shortcut
// daemon would.
class KeyGrabber {
public:
    KeyGrabber(const std::string& display, std::uint32_t keySym, std::uint16_t modifiers)
        : m_connection(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count),
            nullptr);
        if (mapping == nullptr) {
            return;
        }
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(mapping); ++i) {
            if (symbols[i] == keySym) {
                const auto keycode = static_cast<std::uint8_t>(setup->min_keycode +
                                                               i / mapping->keysyms_per_keycode);
                xcb_generic_error_t* error = xcb_request_check(
                    m_connection, xcb_grab_key_checked(m_connection, 1, root, modifiers, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                m_grabbed = error == nullptr;
                std::free(error);
                break;
            }
        }
        std::free(mapping);
    }
    ~KeyGrabber() { xcb_disconnect(m_connection); }
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;
    bool grabbed() const { return m_grabbed; }

private:
    xcb_connection_t* m_connection;
    bool m_grabbed = false;
};

class DesktopE2eTest : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        std::filesystem::create_directories(scratch().path() / "bus");
        m_bus = std::make_unique<SessionBus>(scratch().path() / "bus");
        ASSERT_TRUE(m_bus->ok())
            << "the private session bus or the notification service did not start";
        m_fake = std::make_unique<FakeServiceProcess>();
        ASSERT_TRUE(m_fake->IsRunning()) << "the fake service did not start";
    }

    // A settings file of the original format: the two services at the fake, no [options].
    std::string OriginalSettings() const {
        return "[ocr]\r\nAK=\r\nSK=\r\n[endpoints]\r\nbaidu=" + m_fake->BaseUrl() +
               "\r\npaddle=" + m_fake->BaseUrl() + "\r\n";
    }

    void StartProgram(const std::vector<std::string>& arguments,
                      const std::optional<std::string>& settings = std::nullopt) {
        ASSERT_TRUE(program().Start(settings.value_or(OriginalSettings()), arguments,
                                    {{"DBUS_SESSION_BUS_ADDRESS", m_bus->address()}}));
    }

    bool WaitForNoVisibleWindow(std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!desktop().ProgramWindows("quillorn").empty()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Cancels the frozen screen with the right button, as a user changing their mind.
    bool Cancel() const {
        return desktop().MouseMove(QPoint(400, 300)) && desktop().Click(QPoint(401, 300), 3);
    }

    std::optional<std::string> WaitForSelection(const std::string& selection,
                                                const std::string& expected) const {
        std::optional<std::string> text;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        do {
            text = ReadSelection(desktop().display(), selection, 1s);
            if (text == expected) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return text;
    }

    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const auto& request : m_fake->Requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }

    bool Press(const std::string& keys) const {
        return RunCommand({"xdotool", "key", keys}, {{"DISPLAY", desktop().display()}}).exitCode ==
               0;
    }

    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<FakeServiceProcess> m_fake;
};

TEST_F(DesktopE2eTest, CaptureCommandPutsTheTextOnTheClipboardWithoutShowingTheWindow) {
    StartProgram({"--capture", "--engine", "paddle"});
    ASSERT_TRUE(WaitForFrozenScreen()) << "the frozen screen did not appear";
    ASSERT_TRUE(desktop().Drag(QPoint(100, 100), QPoint(300, 220)));

    EXPECT_EQ(WaitForSelection("CLIPBOARD", kRecognised), kRecognised);
    EXPECT_EQ(ReadSelection(desktop().display(), "PRIMARY"), kRecognised);
    EXPECT_THAT(Paths(), ::testing::ElementsAre(kPaddlePath));

    const std::vector<std::string> notes = m_bus->WaitForNotifications(1, 10s);
    ASSERT_EQ(notes.size(), 1U);
    const auto note = nlohmann::json::parse(notes.front());
    EXPECT_EQ(note["app"], "Quillorn");
    EXPECT_EQ(note["summary"], "免费飞桨识别");
    EXPECT_EQ(note["body"], "第一行文字");

    EXPECT_TRUE(WaitForNoVisibleWindow(5s)) << "a window of the program stays on the screen";
    EXPECT_TRUE(program().running()) << "the instance stays in the background";
    // The engine given is now the one used last; everything else in the file stays as it was.
    const std::string stored = ReadFile(program().settingsFile());
    EXPECT_EQ(stored.rfind(OriginalSettings(), 0), 0U);
    EXPECT_EQ(stored.substr(OriginalSettings().size()), "[options]\r\nEngine=paddle\r\n");
}

TEST_F(DesktopE2eTest, GlobalShortcutOpensTheFrozenScreen) {
    StartProgram({});
    const auto main = program().WaitForMainWindow(desktop(), 30s);
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    ASSERT_TRUE(Press("ctrl+alt+q"));
    ASSERT_TRUE(WaitForFrozenScreen()) << "the shortcut did not open the frozen screen";
    ASSERT_TRUE(Cancel());
    // Started from the shown window, the capture gives the window back.
    EXPECT_TRUE(program().WaitForMainWindow(desktop(), 10s).has_value());

    // Caps Lock on does not disable the shortcut.
    ASSERT_TRUE(Press("Caps_Lock"));
    ASSERT_TRUE(Press("ctrl+alt+q"));
    EXPECT_TRUE(WaitForFrozenScreen()) << "the shortcut failed with Caps Lock on";
    ASSERT_TRUE(Press("Caps_Lock"));
}

TEST_F(DesktopE2eTest, OneKeyFramesAndCopiesWithTheWindowNeverShown) {
    // The instance a desktop's login starts: in the background, the engine chosen once.
    StartProgram({"--capture", "--engine", "paddle"});
    ASSERT_TRUE(WaitForFrozenScreen());
    ASSERT_TRUE(Cancel());
    ASSERT_TRUE(WaitForNoVisibleWindow(5s));

    ASSERT_TRUE(Press("ctrl+alt+q"));
    ASSERT_TRUE(WaitForFrozenScreen()) << "the shortcut did not open the frozen screen";
    ASSERT_TRUE(desktop().Drag(QPoint(200, 150), QPoint(420, 260)));
    EXPECT_EQ(WaitForSelection("CLIPBOARD", kRecognised), kRecognised);
    EXPECT_THAT(Paths(), ::testing::ElementsAre(kPaddlePath)) << "the engine used last is kept";
    EXPECT_TRUE(WaitForNoVisibleWindow(5s)) << "a window of the program stays on the screen";
}

TEST_F(DesktopE2eTest, SecondStartHandsOverAndExits) {
    StartProgram({"--capture"});
    ASSERT_TRUE(WaitForFrozenScreen());
    ASSERT_TRUE(Cancel());
    ASSERT_TRUE(WaitForNoVisibleWindow(5s)) << "a window of the program stays on the screen";

    const CommandResult second = program().StartAgain({});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(program().WaitForMainWindow(desktop(), 15s).has_value())
        << "the running instance did not show its window";

    const CommandResult capture = program().StartAgain({"--capture"});
    EXPECT_EQ(capture.exitCode, 0);
    EXPECT_TRUE(WaitForFrozenScreen()) << "the running instance did not start a capture";
    EXPECT_TRUE(program().running());

    const CommandResult refused = program().StartAgain({"--capture", "--engine", "ocr"});
    EXPECT_EQ(refused.exitCode, 2) << "bad arguments end the second start, not the instance";
    EXPECT_TRUE(program().running());
}

TEST_F(DesktopE2eTest, ShortcutTakenByAnotherClientIsReportedNotFatal) {
    KeyGrabber other(desktop().display(), 'q', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.grabbed());
    StartProgram({});
    ASSERT_TRUE(program().WaitForMainWindow(desktop(), 30s).has_value());
    const std::vector<std::string> notes = m_bus->WaitForNotifications(1, 10s);
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_THAT(nlohmann::json::parse(notes.front())["body"].get<std::string>(),
                ::testing::HasSubstr("Ctrl+Alt+Q"));
    EXPECT_THAT(ReadFile(program().logFile()), ::testing::HasSubstr("taken by another program"));

    // The program goes on, and the desktop's own binding of the capture command still works.
    EXPECT_EQ(program().StartAgain({"--capture"}).exitCode, 0);
    EXPECT_TRUE(WaitForFrozenScreen());
    EXPECT_TRUE(program().running());
}

TEST_F(DesktopE2eTest, SessionThatChangesNothingLeavesTheSettingsFileAsItWas) {
    // Line ends, a comment, odd spacing: none of it may change.
    const std::string original = OriginalSettings() + "; hand-written\n[extra]\r\n key = v \r\n";
    StartProgram({"--capture"}, original);
    ASSERT_TRUE(WaitForFrozenScreen());
    ASSERT_TRUE(Cancel());
    EXPECT_EQ(program().StartAgain({}).exitCode, 0);
    const auto main = program().WaitForMainWindow(desktop(), 15s);
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(program().Close(desktop(), main->id, 3s), 0);
    EXPECT_EQ(ReadFile(program().settingsFile()), original);
}

TEST_F(DesktopE2eTest, PictureFileGivenToTheRunningInstanceIsWhatTheServiceReceives) {
    StartProgram({"--capture"});
    ASSERT_TRUE(WaitForFrozenScreen());
    ASSERT_TRUE(Cancel());

    QImage picture(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x * 4, y * 8, 90));
        }
    }
    const std::filesystem::path file = scratch().path() / "picture.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    EXPECT_EQ(program().StartAgain({file.string()}).exitCode, 0);
    const auto main = program().WaitForMainWindow(desktop(), 15s);
    ASSERT_TRUE(main.has_value());

    constexpr QRect kPaddleButton(354, 255, 240, 15);
    ASSERT_TRUE(desktop().Click(ControlOnScreen(main->geometry, kPaddleButton).center()));
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (m_fake->Requests().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    const auto requests = m_fake->Requests();
    ASSERT_EQ(requests.size(), 1U);
    const auto body = nlohmann::json::parse(requests.front().body);
    const auto sent = DecodeBase64(body["image"].get<std::string>());
    ASSERT_TRUE(sent.has_value());
    const auto expected = ImportPictureFile(file);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(*sent, std::string(expected->begin(), expected->end()));
    // With the window shown, the result box has the text, and the clipboard too.
    EXPECT_EQ(WaitForSelection("CLIPBOARD", kRecognised), kRecognised);
}

}  // namespace
}  // namespace quillorn::e2e
