#pragma once

#include "capture/screen_capture.h"
#include "codec/byte_buffer.h"

#include <QLabel>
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

    // Hides mainWindow, asks the back end for a snapshot once the window system has had 300 ms
    // to remove it, and shows the snapshot full screen on top when it comes; without a shown main
    // window (null or hidden) the snapshot is asked for at once. A failed snapshot shows
    // "无法截取屏幕：" and the reason instead, and a declined one brings mainWindow back. Does
    // nothing while a capture is under way.
    void StartCapture(QWidget* mainWindow);

    // The snapshot of the last capture (a BMP file), empty before the first one or on failure.
    const ByteBuffer& screenSnapshot() const;

    CaptureCanvas* canvas() const;
    // The line that says why the last capture has no picture; hidden when it has one.
    QLabel* messageLabel() const;

signals:
    // The user finished a selection: the framed region as a BMP file, or an empty buffer for a
    // selection without width or height. Emitted before the main window comes back.
    void selectionCompleted(std::shared_ptr<const ByteBuffer> image);
    // The frozen screen has been painted and handed to the window system.
    void captureShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceChildren();
    void RequestSnapshot();
    void OnSnapshotFinished(const SnapshotResult& result);
    void OnSelectionMade(QRect selection);
    void ReturnToMainWindow();

    std::unique_ptr<ScreenCapture> m_backend;
    ByteBuffer m_snapshot;
    CaptureCanvas* m_canvas;
    QLabel* m_message;
    bool m_waitingForSnapshot = false;
    QPointer<QWidget> m_mainWindow;
    QTimer m_delay;
};

}  // namespace quillorn
