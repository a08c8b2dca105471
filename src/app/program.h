#pragma once

#include <filesystem>
#include <memory>

namespace quillorn {

class AppState;
class MainWindow;

// Names and version the desktop and the window system show for the program.
void SetProgramMetadata();

// The program from start-up to exit: the state shared by every command and the main window.
// Needs a QApplication.
class Program {
public:
    // settingsPath is the settings file; keyFile keeps the per-user key that protects its secrets.
    Program(const std::filesystem::path& settingsPath, const std::filesystem::path& keyFile);
    ~Program();

    // Builds and shows the main window; closing it quits the application's event loop.
    void Start();
    // Releases the window first, then the state it worked on.
    void ReleaseAll();

    MainWindow* mainWindow() const { return m_mainWindow.get(); }

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_mainWindow;
};

}  // namespace quillorn
