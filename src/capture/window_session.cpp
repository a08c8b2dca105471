#include "capture/detail/window_session.h"

#include <QGuiApplication>

namespace quillorn {

bool IsWaylandSession() {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        return true;
    }
    // Other platforms (offscreen, a plain X server, Windows) read their own screens.
    if (platform != QLatin1String("xcb")) {
        return false;
    }
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

}  // namespace quillorn
