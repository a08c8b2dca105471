#pragma once

#include <filesystem>
#include <memory>

#include "app/launch_request.h"

namespace quillorn {

class AppState;
class DesktopSession;
class MainWindow;
class SingleInstance;

// Names and version the desktop and the window system show for the program.
void SetProgramMetadata();

// The program from start-up to exit: the state shared by every command and the main window.
// Needs a QApplication.
class Program {
public:
    // settingsPath is the settings file; keyFile keeps the per-user key that protects its secrets.
    Program(const std::filesystem::path& settingsPath, const std::filesystem::path& keyFile);
    ~Program();

    // Builds the main window and serves the start's request: the window is shown unless the start
    // asked for a capture. Closing the window quits the application's event loop. The requests
    // of later starts of the program arrive through `instance`, when there is one.
    void Start(const LaunchRequest& request = {},
               std::unique_ptr<SingleInstance> instance = nullptr);
    // Releases the window first, then the state it worked on.
    void ReleaseAll();

    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    DesktopSession* desktopSession() const { return m_session; }

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_mainWindow;
    DesktopSession* m_session = nullptr;  // owned by the window
    std::unique_ptr<SingleInstance> m_instance;
};

}  // namespace quillorn
