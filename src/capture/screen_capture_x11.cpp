#include "capture/detail/grab_window_capture.h"
#include "capture/detail/xcb_shm_capture.h"
#include "capture/screen_capture.h"

#include <QGuiApplication>

namespace quillorn {

std::unique_ptr<ScreenCapture> MakeScreenCapture() {
    // Shared memory where the X server offers it; the toolkit's grab everywhere else (no
    // extension, another pixel layout, or another platform such as offscreen or Wayland).
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (std::unique_ptr<ScreenCapture> shm = MakeXcbShmCapture()) {
            return shm;
        }
    }
    return std::make_unique<GrabWindowCapture>();
}

}  // namespace quillorn
