#include "win32/start_capture.h"

#include <utility>

#include "logging/log.h"
#include "win32/capture_window.h"
#include "win32/screen_capture.h"

namespace quillorn {
namespace {
// Long enough for the window system to take the hidden window off the screen before the
// snapshot; a timer rather than a sleep, so that the messages that remove it are handled.
constexpr UINT kHideDelayMs = 300;
}  // namespace

CaptureCommand::CaptureCommand(CaptureWindow& captureWindow, Selected selected)
    : m_captureWindow(captureWindow), m_selected(std::move(selected)) {}

void CaptureCommand::StartCapture(HWND mainWindow) {
    if (m_running) {
        return;
    }
    m_running = true;
    m_mainWindow = mainWindow;
    // A window that is not on the screen leaves nothing to wait for, and is not brought back.
    m_hidMainWindow = IsWindowVisible(mainWindow) != FALSE && IsIconic(mainWindow) == FALSE;
    if (m_hidMainWindow) {
        ShowWindow(mainWindow, SW_HIDE);
    }
    if (SetTimer(mainWindow, kTimerId, m_hidMainWindow ? kHideDelayMs : 1, nullptr) == 0) {
        OnTimer();
    }
}

void CaptureCommand::OnTimer() {
    KillTimer(m_mainWindow, kTimerId);
    if (!m_running) {
        return;
    }
    ByteBuffer snapshot = CaptureScreen();
    if (snapshot.empty()) {
        Log(LogCategory::kCapture, LogLevel::kWarning, "the screen could not be read");
    }
    m_captureWindow.Start(std::move(snapshot), [this](std::optional<ByteBuffer> framed) {
        OnFinished(std::move(framed));
    });
}

void CaptureCommand::OnFinished(std::optional<ByteBuffer> framed) {
    m_running = false;
    if (framed) {
        m_selected(std::make_shared<const ByteBuffer>(std::move(*framed)));
    }
    if (m_hidMainWindow) {
        ShowWindow(m_mainWindow, SW_SHOW);
        SetForegroundWindow(m_mainWindow);
    }
}

}  // namespace quillorn
