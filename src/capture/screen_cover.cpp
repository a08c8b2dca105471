#include "capture/screen_cover.h"

#include "capture/detail/capture_canvas.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillorn {

ScreenCover::ScreenCover()
    : QWidget(nullptr,
              // A tool window has no taskbar entry; bypassing the window manager keeps the window
              // above panels and lets it cover the screen even where no window manager runs.
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                  Qt::X11BypassWindowManagerHint),
      m_canvas(new CaptureCanvas(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void ScreenCover::CoverScreen(QScreen* screen) {
    // A Wayland client cannot place a window: it asks for full screen on the screen's output.
    // The toolkit still derives a window's screen from its geometry, so the geometry is set to
    // the screen's as well, or every window would land on the screen at the origin.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        setGeometry(screen->geometry());
        setScreen(screen);
        showFullScreen();
    } else {
        setGeometry(screen->geometry());
        m_canvas->setGeometry(rect());
        show();
    }
    raise();
    activateWindow();
    // Escape and the arrow keys go to the canvas.
    m_canvas->setFocus();
}

void ScreenCover::resizeEvent(QResizeEvent* event) {
    m_canvas->setGeometry(rect());
    QWidget::resizeEvent(event);
}

}  // namespace quillorn
