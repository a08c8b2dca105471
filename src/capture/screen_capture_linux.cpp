#include "capture/detail/capture_chooser.h"
#include "capture/detail/grab_window_capture.h"
#include "capture/detail/portal_capture.h"
#include "capture/detail/window_session.h"
#include "capture/detail/xcb_shm_capture.h"
#include "capture/screen_capture.h"

#include <QGuiApplication>

namespace quillorn {

std::unique_ptr<ScreenCapture> MakeScreenCapture() {
    // Shared memory where the X server offers it; the toolkit's grab everywhere else (no
    // extension, another pixel layout, or another platform such as offscreen).
    static constexpr CaptureCandidate kX11[] = {
        {"MIT-SHM", MakeXcbShmCapture},
        {"toolkit grab", MakeGrabWindowCapture},
    };
    static constexpr CaptureCandidate kOther[] = {{"toolkit grab", MakeGrabWindowCapture}};
    // On Wayland, and under Xwayland where X11 grabs give black, only the portal reads the screen.
    static constexpr CaptureCandidate kWayland[] = {{"desktop portal", MakePortalCapture}};
    if (IsWaylandSession()) {
        return ChooseScreenCapture(kWayland);
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return ChooseScreenCapture(kX11);
    }
    return ChooseScreenCapture(kOther);
}

}  // namespace quillorn
