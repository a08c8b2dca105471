#pragma once

#include "capture/screen_capture.h"
#include "codec/byte_buffer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace quillorn {

class CaptureCanvas;

// The borderless full-screen window that shows the frozen screen while the user frames a region.
// Built once, hidden between captures.
class CaptureWindow : public QWidget {
    Q_OBJECT

public:
    explicit CaptureWindow(std::unique_ptr<ScreenCapture> backend);
    ~CaptureWindow() override;

    // Hides mainWindow, takes the snapshot once the window system has had 300 ms to remove it,
    // and shows the snapshot full screen on top; without a shown main window (null or hidden),
    // takes it at once. Does nothing while a capture is under way.
    void StartCapture(QWidget* mainWindow);

    // The snapshot of the last capture (a BMP file), empty before the first one or on failure.
    const ByteBuffer& screenSnapshot() const;

    CaptureCanvas* canvas() const;

signals:
    // The user finished a selection: the framed region as a BMP file, or an empty buffer for a
    // selection without width or height. Emitted before the main window comes back.
    void selectionCompleted(std::shared_ptr<const ByteBuffer> image);
    // The frozen screen has been painted and handed to the window system.
    void captureShown();

private:
    void ShowSnapshot();
    void OnSelectionMade(QRect selection);
    void ReturnToMainWindow();

    std::unique_ptr<ScreenCapture> m_backend;
    ByteBuffer m_snapshot;
    CaptureCanvas* m_canvas;
    QPointer<QWidget> m_mainWindow;
    QTimer m_delay;
};

}  // namespace quillorn
