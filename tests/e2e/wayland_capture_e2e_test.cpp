// The real program on a headless wlroots compositor with the real desktop portal: a known
// picture on every output, "截图" clicked and a region framed with a virtual pointer, and the
// picture the program uploads compared with the framed pixels of the portal's own picture. Run
// inside scripts/wayland-session.sh, which gives the outputs' layout in QUILLORN_WAYLAND_OUTPUTS.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/bitmap_crop.h"
#include "capture/detail/snapshot_bitmap.h"
#include "program_under_test.h"
#include "support/fake_service_process.h"
#include "support/process.h"
#include "support/request_decoding.h"

namespace quillorn::e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::CommandResult;
using testsupport::DecodeBase64;
using testsupport::EnvironmentChanges;
using testsupport::FakeServiceProcess;
using testsupport::FormDecode;
using testsupport::RunCommand;

constexpr QRect kClientArea(0, 0, 600, 292);
constexpr QRect kCaptureButton(306, 240, 39, 27);
constexpr QRect kBaiduButton(354, 237, 240, 15);
constexpr const char* kGeneralPath = "/rest/2.0/ocr/v1/general";

// Every pixel of an output differs from its neighbours, and the outputs differ from each other,
// so that a crop shifted by a pixel or taken from the wrong output never compares equal.
QImage UniquePattern(QSize size, int output) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y,
                           qRgb(x & 0xFF, y & 0xFF,
                                (0x11 + (x >> 8) * 0x10 + (y >> 8) * 0x50 + output * 0x80) & 0xFF));
        }
    }
    return image;
}

std::vector<QRect> Outputs() {
    std::vector<QRect> outputs;
    std::istringstream layout(std::getenv("QUILLORN_WAYLAND_OUTPUTS") != nullptr
                                  ? std::getenv("QUILLORN_WAYLAND_OUTPUTS")
                                  : "");
    std::string entry;
    while (layout >> entry) {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        if (std::sscanf(entry.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) == 4) {
            outputs.emplace_back(x, y, w, h);
        }
    }
    return outputs;
}

struct SwayWindow {
    QRect rect;
    bool fullscreen = false;
};

// The program's visible windows as the compositor lays them out.
std::vector<SwayWindow> ProgramWindows() {
    const CommandResult tree = RunCommand({"swaymsg", "-r", "-t", "get_tree"}, {}, 5s);
    std::vector<SwayWindow> windows;
    if (tree.exitCode != 0) {
        return windows;
    }
    const nlohmann::json root = nlohmann::json::parse(tree.output, nullptr, false);
    std::vector<const nlohmann::json*> pending = {&root};
    while (!pending.empty()) {
        const nlohmann::json& node = *pending.back();
        pending.pop_back();
        if (!node.is_object()) {
            continue;
        }
        // A Wayland client is known by its application id, an X client by its window class.
        const bool program =
            node.value("app_id", nlohmann::json()) == "quillorn" ||
            (node.contains("window_properties") &&
             node["window_properties"].value("class", nlohmann::json()) == "Quillorn");
        if (program && node.value("visible", false)) {
            const auto& r = node["rect"];
            windows.push_back(
                {QRect(r.value("x", 0), r.value("y", 0), r.value("width", 0), r.value("height", 0)),
                 node.value("fullscreen_mode", 0) != 0});
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
            if (node.contains(children)) {
                for (const auto& child : node[children]) {
                    pending.push_back(&child);
                }
            }
        }
    }
    return windows;
}

std::string Describe(const std::vector<SwayWindow>& windows) {
    std::ostringstream text;
    text << "the program's windows:";
    for (const SwayWindow& w : windows) {
        text << ' ' << w.rect.x() << ',' << w.rect.y() << ' ' << w.rect.width() << 'x'
             << w.rect.height() << (w.fullscreen ? " full screen" : "");
    }
    return text.str();
}

template <typename Match>
std::optional<SwayWindow> WaitForWindow(Match match, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const SwayWindow& window : ProgramWindows()) {
            if (match(window)) {
                return window;
            }
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

class WaylandCaptureE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_outputs = Outputs();
        ASSERT_FALSE(m_outputs.empty()) << "not run inside scripts/wayland-session.sh";
        for (const QRect& output : m_outputs) {
            m_layout |= output;
        }
    }

    // A failed test leaves the screen and the program's output beside the other tests' ones.
    void TearDown() override {
        if (!HasFailure()) {
            return;
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path artifacts = QUILLORN_E2E_ARTIFACTS;
        std::error_code error;
        std::filesystem::create_directories(artifacts, error);
        const std::string name = std::string("wayland-") + info->name() + "-" +
                                 std::to_string(m_outputs.size()) + "-outputs";
        RunCommand({"grim", (artifacts / (name + ".png")).string()}, {}, 10s);
        std::ofstream(artifacts / (name + ".log")) << ProgramLog();
    }

    // Pointer steps at layout positions, through the virtual pointer.
    bool Pointer(const std::vector<std::string>& steps) const {
        std::vector<std::string> argv = {QUILLORN_VIRTUAL_POINTER, std::to_string(m_layout.width()),
                                         std::to_string(m_layout.height())};
        argv.insert(argv.end(), steps.begin(), steps.end());
        return RunCommand(argv, {}, 10s).exitCode == 0;
    }
    static std::vector<std::string> Move(QPoint p) {
        return {"move", std::to_string(p.x()), std::to_string(p.y())};
    }
    bool Click(QPoint p) const {
        std::vector<std::string> steps = Move(p);
        steps.insert(steps.end(), {"down", "up"});
        return Pointer(steps);
    }
    bool Drag(QPoint from, QPoint to) const {
        std::vector<std::string> steps = Move(from);
        steps.push_back("down");
        for (int i = 1; i <= 4; ++i) {
            const auto m = Move(from + (to - from) * i / 4);
            steps.insert(steps.end(), m.begin(), m.end());
        }
        steps.push_back("up");
        return Pointer(steps);
    }

    // Shows a pattern on every output as its background and returns the portal's picture of
    // the desktop, taken the way the portal takes it.
    QImage ShowPatterns() {
        // The compositor may run as another user: the pictures must be readable to it.
        std::filesystem::permissions(m_scratch.path(), std::filesystem::perms::owner_all |
                                                           std::filesystem::perms::group_exec |
                                                           std::filesystem::perms::others_exec);
        for (std::size_t i = 0; i < m_outputs.size(); ++i) {
            const QString file = QString::fromStdString(
                (m_scratch.path() / ("pattern" + std::to_string(i) + ".png")).string());
            const double scale = std::atof(std::getenv("QUILLORN_WAYLAND_SCALE") != nullptr
                                               ? std::getenv("QUILLORN_WAYLAND_SCALE")
                                               : "1");
            const QSize device(static_cast<int>(std::lround(m_outputs[i].width() * scale)),
                               static_cast<int>(std::lround(m_outputs[i].height() * scale)));
            EXPECT_TRUE(UniquePattern(device, static_cast<int>(i)).save(file));
            std::filesystem::permissions(file.toStdString(), std::filesystem::perms::others_read,
                                         std::filesystem::perm_options::add);
            EXPECT_EQ(RunCommand({"swaymsg", "output", "HEADLESS-" + std::to_string(i + 1), "bg",
                                  file.toStdString(), "stretch"},
                                 {}, 5s)
                          .exitCode,
                      0);
        }
        // The background client draws in its own time: wait until two pictures agree.
        QImage last;
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::this_thread::sleep_for(100ms);
            const std::string file = (m_scratch.path() / "truth.png").string();
            if (RunCommand({"grim", file}, {}, 10s).exitCode != 0) {
                continue;
            }
            QImage picture(QString::fromStdString(file));
            // The compositor's own background is one colour; the patterns are not.
            if (!picture.isNull() && picture == last &&
                picture.pixel(10, 10) != picture.pixel(200, 100)) {
                return picture;
            }
            last = picture;
        }
        return {};
    }

    void StartProgram() {
        m_fake = std::make_unique<FakeServiceProcess>(
            std::vector<std::string>{"--api-key", "e2e-api", "--secret-key", "e2e-secret"});
        ASSERT_TRUE(m_fake->IsRunning());
        // The program folder (the settings file lies beside the executable), a home and a runtime
        // folder, all the program's own.
        const std::filesystem::path dir = m_scratch.path() / "program";
        const std::filesystem::path home = m_scratch.path() / "home";
        const std::filesystem::path runtime = m_scratch.path() / "runtime";
        for (const auto& folder : {dir, home, runtime}) {
            std::filesystem::create_directories(folder);
        }
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::filesystem::path binary = dir / "quillorn";
        std::filesystem::copy_file(QUILLORN_PROGRAM, binary);
        std::filesystem::copy_file(QUILLORN_SOURCE_DIR "/tests/lsan.supp", dir / "lsan.supp");
        std::ofstream(dir / "ZOzoz.ini", std::ios::binary)
            << "[ocr]\r\nAK=e2e-api\r\nSK=e2e-secret\r\n[endpoints]\r\nbaidu=" << m_fake->BaseUrl()
            << "\r\npaddle=" << m_fake->BaseUrl() << "\r\n";
        EnvironmentChanges environment{
            {"QT_QPA_PLATFORM", "wayland"},
            {"QT_LOGGING_RULES", "quillorn.capture=true"},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"LSAN_OPTIONS",
             "suppressions=" + (dir / "lsan.supp").string() + ":print_suppressions=0"}};
        std::vector<std::string> argv = {binary.string()};
        // The portal answers only programs of its own user.
        const char* uid = std::getenv("QUILLORN_WAYLAND_UID");
        const char* gid = std::getenv("QUILLORN_WAYLAND_GID");
        if (uid != nullptr && gid != nullptr) {
            for (const auto& folder : {m_scratch.path(), dir, home, runtime}) {
                ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(std::atol(uid)),
                                  static_cast<gid_t>(std::atol(gid))),
                          0);
            }
            ASSERT_EQ(::chown((dir / "ZOzoz.ini").c_str(), static_cast<uid_t>(std::atol(uid)),
                              static_cast<gid_t>(std::atol(gid))),
                      0);
            argv.insert(argv.begin(), {"setpriv", std::string("--reuid=") + uid,
                                       std::string("--regid=") + gid, "--clear-groups"});
        }
        m_log = (m_scratch.path() / "program.log").string();
        ASSERT_TRUE(m_program.Start(argv, environment, m_log));
    }

    // Whether the program runs as an X client of Xwayland, where X11 grabs would give black.
    static bool Xwayland() { return std::getenv("DISPLAY") != nullptr; }

    std::optional<SwayWindow> WaitForMainWindow() {
        return WaitForWindow([](const SwayWindow& w) { return !w.fullscreen; }, 30s);
    }

    std::string ProgramLog() const {
        std::ifstream file(m_log);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    ScratchDir m_scratch;
    std::vector<QRect> m_outputs;
    QRect m_layout;
    std::unique_ptr<FakeServiceProcess> m_fake;
    ChildProcess m_program;
    std::string m_log;
};

TEST_F(WaylandCaptureE2eTest, CaptureOnEveryOutputUploadsExactlyTheFramedPixels) {
    const QImage truth = ShowPatterns();
    ASSERT_FALSE(truth.isNull()) << "the patterns did not show";
    StartProgram();
    auto main = WaitForMainWindow();
    ASSERT_TRUE(main.has_value()) << "the main window did not appear\n" << ProgramLog();
    ASSERT_EQ(main->rect.size(), ControlOnScreen(QRect(), kClientArea).size());
    const ByteBuffer snapshot = SnapshotFromImage(truth);
    // Picture pixels per layout pixel: the portal's picture covers the whole layout.
    const double ratio = static_cast<double>(truth.width()) / m_layout.width();

    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        SCOPED_TRACE("output " + std::to_string(i + 1));
        const QRect output = m_outputs[i];
        ASSERT_TRUE(Click(ControlOnScreen(main->rect, kCaptureButton).center()));
        if (Xwayland()) {
            // The frozen screen is an X window the compositor does not manage, so it is not in
            // the compositor's tree: the main window's going is what can be seen.
            ASSERT_TRUE(QTest::qWaitFor([] { return ProgramWindows().empty(); }, 10000));
            std::this_thread::sleep_for(800ms);
        } else {
            const auto frozen = WaitForWindow(
                [&](const SwayWindow& w) { return w.fullscreen && w.rect == output; }, 10s);
            ASSERT_TRUE(frozen.has_value())
                << "no frozen screen on the output; " << Describe(ProgramWindows()) << "\n"
                << ProgramLog();
            std::this_thread::sleep_for(300ms);
        }
        // Odd positions: at scale 1.5 they fall between device pixels.
        const QPoint from = output.topLeft() + QPoint(101, 51);
        const QPoint to = output.topLeft() + QPoint(401, 251);
        ASSERT_TRUE(Drag(from, to));
        main = WaitForMainWindow();
        ASSERT_TRUE(main.has_value()) << "the main window did not come back";
        // Mapped is not yet drawn: the compositor lists the window before its first frame.
        std::this_thread::sleep_for(300ms);

        const std::size_t before = m_fake->Requests().size();
        ASSERT_TRUE(Click(ControlOnScreen(main->rect, kBaiduButton).center()));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::optional<std::string> sent;
        while (!sent && std::chrono::steady_clock::now() < deadline) {
            const auto requests = m_fake->Requests();
            for (std::size_t r = before; r < requests.size(); ++r) {
                if (requests[r].path == kGeneralPath && requests[r].body.rfind("image=", 0) == 0) {
                    sent = DecodeBase64(FormDecode(requests[r].body.substr(6)));
                }
            }
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(sent.has_value()) << "no picture reached the service\n" << ProgramLog();

        const auto device = [&](QPoint p) {
            return QPoint(static_cast<int>(std::floor(p.x() * ratio)),
                          static_cast<int>(std::floor(p.y() * ratio)));
        };
        const QRect framed(device(from), device(to) - QPoint(1, 1));
        const ByteBuffer expected =
            CropBitmap(snapshot, framed.x(), framed.y(), framed.width(), framed.height());
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(sent->size(), expected.size())
            << "framed " << framed.width() << "x" << framed.height();
        // Headers alike, and every pixel's blue, green and red.
        std::size_t differences = 0;
        for (std::size_t b = 0; b < expected.size(); ++b) {
            const bool colour = b < kSnapshotHeaderSize || (b - kSnapshotHeaderSize) % 4 != 3;
            differences += colour && static_cast<std::uint8_t>((*sent)[b]) != expected[b];
        }
        EXPECT_EQ(differences, 0U) << "bytes of the upload that differ from the framed pixels";
    }
    EXPECT_NE(ProgramLog().find("screen capture: using desktop portal"), std::string::npos)
        << ProgramLog();
}

}  // namespace
}  // namespace quillorn::e2e
