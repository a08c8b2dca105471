#include "capture/detail/grab_window_capture.h"

#include "capture/detail/snapshot_bitmap.h"
#include "capture/detail/window_session.h"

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

std::unique_ptr<ScreenCapture> MakeGrabWindowCapture(std::string* refusal) {
    if (QGuiApplication::primaryScreen() == nullptr) {
        *refusal = "没有可截取的屏幕";
        return nullptr;
    }
    if (IsWaylandSession()) {
        *refusal = "Wayland 会话不允许程序直接读取屏幕";
        return nullptr;
    }
    return std::make_unique<GrabWindowCapture>();
}

}  // namespace quillorn
