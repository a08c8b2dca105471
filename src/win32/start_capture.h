#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "codec/byte_buffer.h"

namespace quillorn {

class CaptureWindow;

// "截图": hides the main window, waits for it to leave the screen, takes the snapshot and hands it
// to the frozen screen; the main window comes back when the capture ends, however it ends.
class CaptureCommand {
public:
    // A completed selection: the framed region's BMP bytes, empty when it had no area.
    using Selected = std::function<void(std::shared_ptr<const ByteBuffer> image)>;
    // The timer of the main window that ends the wait.
    static constexpr UINT_PTR kTimerId = 1;

    CaptureCommand(CaptureWindow& captureWindow, Selected selected);

    void StartCapture(HWND mainWindow);
    // The main window's timer kTimerId has fired.
    void OnTimer();

private:
    void OnFinished(std::optional<ByteBuffer> framed);

    CaptureWindow& m_captureWindow;
    Selected m_selected;
    HWND m_mainWindow = nullptr;
    // Hidden by this capture, so brought back by it.
    bool m_hidMainWindow = false;
    bool m_running = false;
};

}  // namespace quillorn
