#include "capture/detail/capture_chooser.h"
#include "capture/detail/grab_window_capture.h"
#include "capture/screen_capture.h"

namespace quillorn {

std::unique_ptr<ScreenCapture> MakeScreenCapture() {
    static constexpr CaptureCandidate kCandidates[] = {{"toolkit grab", MakeGrabWindowCapture}};
    return ChooseScreenCapture(kCandidates);
}

}  // namespace quillorn
