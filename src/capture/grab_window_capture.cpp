#include "capture/detail/grab_window_capture.h"

#include "capture/detail/snapshot_bitmap.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace quillorn {

ByteBuffer GrabWindowCapture::CaptureScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    // The grab is in device pixels whatever the scale factor, which is what the crop needs.
    const QSize size = screen->geometry().size();
    QImage image = screen->grabWindow(0, 0, 0, size.width(), size.height()).toImage();
    return SnapshotFromImage(image);
}

}  // namespace quillorn
