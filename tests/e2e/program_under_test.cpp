#include "program_under_test.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <stdlib.h>

#include <cstdlib>

#include "app/dialog_units.h"
#include "ocrlocal/offline_engine.h"

#ifndef QUILLORN_PROGRAM
#error "QUILLORN_PROGRAM must name the program binary"
#endif

namespace quillorn::e2e {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillorn-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    }
}

ScratchDir::~ScratchDir() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

ProgramUnderTest::ProgramUnderTest(const std::filesystem::path& root, const XvfbDisplay& display)
    : m_root(root),
      m_programDir(root / "program"),
      m_logFile(root / "program.log"),
      m_display(display.name()) {}

bool ProgramUnderTest::Start(const std::optional<std::string>& settings,
                             const std::vector<std::string>& arguments,
                             const EnvironmentChanges& environment) {
    std::error_code error;
    for (const char* dir : {"program", "home", "home/.config", "runtime"}) {
        std::filesystem::create_directories(m_root / dir, error);
    }
    std::filesystem::permissions(m_root / "runtime", std::filesystem::perms::owner_all, error);
    const std::filesystem::path binary = m_programDir / "quillorn";
    if (!std::filesystem::copy_file(QUILLORN_PROGRAM, binary,
                                    std::filesystem::copy_options::overwrite_existing, error)) {
        return false;
    }
    // The offline engine plugin goes beside the copy, where the program looks for it.
    if (!std::filesystem::copy_file(QUILLORN_OFFLINE_ENGINE_PLUGIN,
                                    m_programDir / kOfflineEnginePluginFile,
                                    std::filesystem::copy_options::overwrite_existing, error)) {
        return false;
    }
    if (settings) {
        FILE* file = std::fopen(settingsFile().c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        std::fwrite(settings->data(), 1, settings->size(), file);
        std::fclose(file);
    }
    m_environment = {{"DISPLAY", m_display},
                     {"QT_QPA_PLATFORM", "xcb"},
                     {"HOME", (m_root / "home").string()},
                     {"XDG_CONFIG_HOME", (m_root / "home/.config").string()},
                     {"XDG_RUNTIME_DIR", (m_root / "runtime").string()},
                     // No session bus unless a test gives one: never the user's desktop's.
                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_root / "no-bus").string()}};
    // A sanitizer build of the program reports the system libraries' exit-time allocations
    // unless it knows the project's suppressions; keep whatever the test run already set.
    if (std::getenv("LSAN_OPTIONS") == nullptr) {
        m_environment["LSAN_OPTIONS"] =
            "suppressions=" QUILLORN_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
    }
    for (const auto& [name, value] : environment) {
        m_environment[name] = value;
    }
    std::vector<std::string> argv = {binary.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Started from another working directory: the program must find its settings by its own path.
    return m_process.Start(argv, m_environment, m_logFile.string());
}

CommandResult ProgramUnderTest::StartAgain(const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds timeout) const {
    std::vector<std::string> argv = {(m_programDir / "quillorn").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCommand(argv, m_environment, timeout);
}

namespace {
// The window's own background shows in its bottom-left corner, below the key labels.
bool IsPainted(const Desktop& desktop, const QRect& geometry) {
    const QImage screen = desktop.GrabScreen();
    const QPoint corner = geometry.bottomLeft() + QPoint(2, -2);
    return !screen.isNull() && screen.rect().contains(corner) &&
           screen.pixelColor(corner) == QGuiApplication::palette().color(QPalette::Button);
}
}  // namespace

std::optional<VisibleWindow> ProgramUnderTest::WaitForMainWindow(
    const Desktop& desktop, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && running()) {
        const CommandResult found =
            RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^Quillorn$"},
                       {{"DISPLAY", m_display}});
        if (found.exitCode == 0 && !found.output.empty()) {
            const std::string id = found.output.substr(0, found.output.find('\n'));
            for (const VisibleWindow& window : desktop.ProgramWindows("quillorn")) {
                // Mapped is not yet ready: until the program has painted the window it has not
                // handled its map, and input or a close request sent earlier can be lost.
                if (window.id == id && IsPainted(desktop, window.geometry)) {
                    return window;
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<int> ProgramUnderTest::Close(const Desktop& desktop, const std::string& windowId,
                                           std::chrono::milliseconds timeout) {
    if (!desktop.RequestClose(windowId)) {
        return std::nullopt;
    }
    return WaitForExit(timeout);
}

QRect ControlOnScreen(const QRect& windowGeometry, const QRect& dialogUnits) {
    return MapDialogRect(dialogUnits, BaseUnitsOf(DialogFont()))
        .translated(windowGeometry.topLeft());
}

}  // namespace quillorn::e2e
