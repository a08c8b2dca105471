#include "capture/detail/grab_window_capture.h"

#include "capture/detail/desktop_pixels.h"
#include "capture/detail/snapshot_bitmap.h"
#include "capture/detail/window_session.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QtMath>

namespace quillorn {

ByteBuffer GrabWindowCapture::CaptureScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    // The grab is in device pixels whatever the scale factor, which is what the crop needs, but
    // its rectangle is given in the screen's logical pixels from the screen's own corner.
    const QRect desktop = DesktopDevicePixels();
    const QPoint origin = ScreenDevicePixels(*screen).topLeft();
    const qreal ratio = screen->devicePixelRatio();
    QImage image = screen
                       ->grabWindow(0, qFloor((desktop.x() - origin.x()) / ratio),
                                    qFloor((desktop.y() - origin.y()) / ratio),
                                    qCeil(desktop.width() / ratio), qCeil(desktop.height() / ratio))
                       .toImage();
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
