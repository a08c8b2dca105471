#include "capture/detail/grab_window_capture.h"
#include "capture/screen_capture.h"

namespace quillorn {

std::unique_ptr<ScreenCapture> MakeScreenCapture() {
    return std::make_unique<GrabWindowCapture>();
}

}  // namespace quillorn
