#include "capture/detail/desktop_pixels.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

namespace quillorn {

QRect ScreenDevicePixels(const QScreen& screen) {
    const QRect logical = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    return {logical.topLeft(),
            QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio))};
}

QRect DesktopDevicePixels() {
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens()) {
        desktop |= ScreenDevicePixels(*screen);
    }
    return desktop;
}

std::vector<SnapshotScreen> ScreensInPicture(const QRect& picture) {
    std::vector<SnapshotScreen> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect pixels = ScreenDevicePixels(*screen).intersected(picture);
        if (!pixels.isEmpty()) {
            screens.push_back({screen, pixels.translated(-picture.topLeft())});
        }
    }
    return screens;
}

}  // namespace quillorn
