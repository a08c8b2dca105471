#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/xvfb_display.h"

namespace quillorn::e2e {

using testsupport::ChildProcess;
using testsupport::CommandResult;
using testsupport::EnvironmentChanges;
using testsupport::RunCommand;
using testsupport::XvfbDisplay;

struct VisibleWindow {
    std::string id;  // X window id, decimal
    QRect geometry;  // in root coordinates
};

// Real input and screen reading on one X display, through the X tools a user's desktop has.
class Desktop {
public:
    Desktop(std::string display, std::filesystem::path scratchDir);

    const std::string& display() const { return m_display; }

    // Visible top-level windows of the program (by window class), with their geometry.
    std::vector<VisibleWindow> ProgramWindows(const std::string& windowClass) const;
    // Waits until a visible window of the class satisfies `match`.
    template <typename Match>
    std::optional<VisibleWindow> WaitForWindow(const std::string& windowClass, Match match,
                                               std::chrono::milliseconds timeout) const;

    bool MouseMove(QPoint rootPosition) const;
    bool MouseDown(int button = 1) const;
    bool MouseUp(int button = 1) const;
    bool Click(QPoint rootPosition, int button = 1) const;
    // A left-button drag in small steps, as a hand moves the pointer.
    bool Drag(QPoint from, QPoint to) const;

    // Sends the window manager's close request (WM_DELETE_WINDOW), as a close box does.
    bool RequestClose(const std::string& windowId) const;

    // The whole screen as the X server holds it; null on failure.
    QImage GrabScreen() const;
    // Makes `picture` the root window's background, the desktop behind every window.
    bool SetRootPicture(const QImage& picture) const;

private:
    CommandResult Xdotool(std::vector<std::string> args) const;

    std::string m_display;
    std::filesystem::path m_scratchDir;
};

template <typename Match>
std::optional<VisibleWindow> Desktop::WaitForWindow(const std::string& windowClass, Match match,
                                                    std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const VisibleWindow& window : ProgramWindows(windowClass)) {
            if (match(window)) {
                return window;
            }
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

}  // namespace quillorn::e2e
