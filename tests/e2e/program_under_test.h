#pragma once

#include <QRect>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "support/process.h"
#include "support/xvfb_display.h"

namespace quillorn::e2e {

// A fresh folder under the system's temporary folder, removed with everything in it afterwards.
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The real program, copied into a program folder of its own (its settings file lies beside the
// executable) and run on a private display with its own home and configuration folders.
class ProgramUnderTest {
public:
    ProgramUnderTest(const std::filesystem::path& root, const XvfbDisplay& display);

    const std::filesystem::path& programDir() const { return m_programDir; }
    std::filesystem::path settingsFile() const { return m_programDir / "ZOzoz.ini"; }
    const std::filesystem::path& logFile() const { return m_logFile; }

    // Copies the binary and, when given, writes the settings file's bytes; then starts it with
    // the arguments, and the environment changes on top of the program's own.
    bool Start(const std::optional<std::string>& settings = std::nullopt,
               const std::vector<std::string>& arguments = {},
               const EnvironmentChanges& environment = {});
    // Starts the program once more, as a user starting it again, and waits for that start to end.
    CommandResult StartAgain(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // The main window once it is visible (the window titled "Quillorn").
    std::optional<VisibleWindow> WaitForMainWindow(const Desktop& desktop,
                                                   std::chrono::milliseconds timeout);
    // Sends the close request to the window until the program ends, waiting `perRequest` after
    // each; the exit code, or nothing after four requests.
    std::optional<int> Close(const Desktop& desktop, const std::string& windowId,
                             std::chrono::milliseconds perRequest);
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        return m_process.WaitForExit(timeout);
    }
    bool running() { return m_process.running(); }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_programDir;
    std::filesystem::path m_logFile;
    std::string m_display;
    EnvironmentChanges m_environment;
    ChildProcess m_process;
};

// Where a control of the main window lies on the screen: its template rectangle in dialog
// units, mapped with the program's own dialog font, from the window's client origin.
QRect ControlOnScreen(const QRect& windowGeometry, const QRect& dialogUnits);

}  // namespace quillorn::e2e
