#pragma once

#include "capture/screen_capture.h"
#include "capture/screen_cover.h"
#include "codec/byte_buffer.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace quillorn {

// The borderless full-screen window that shows the frozen screen while the user frames a region,
// on the primary screen; every other screen the snapshot covers gets a window of its own, and a
// selection can be made on any of them. Built once, hidden between captures.
class CaptureWindow : public ScreenCover {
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
    void CentreMessage();
    // Connects a new cover's canvas with every other canvas, each showing the others' drags.
    void ShareDrags(CaptureCanvas* added);
    void RequestSnapshot();
    void OnSnapshotFinished(const SnapshotResult& result);
    void OnSelectionMade(QRect selection);
    void ReturnToMainWindow();

    std::unique_ptr<ScreenCapture> m_backend;
    ByteBuffer m_snapshot;
    QLabel* m_message;
    // The windows over the other screens, kept from one capture to the next.
    std::vector<std::unique_ptr<ScreenCover>> m_otherScreens;
    bool m_waitingForSnapshot = false;
    QPointer<QWidget> m_mainWindow;
    QTimer m_delay;
};

}  // namespace quillorn
