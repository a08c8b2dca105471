#pragma once

#include "capture/screen_capture.h"

#include <memory>
#include <string>

namespace quillorn {

// Snapshot of the whole desktop through the toolkit's own screen grab. Works on every platform
// the toolkit grabs from (X11, Windows, the offscreen platform), but on X11 the pixels travel
// through the X socket.
class GrabWindowCapture final : public ScreenCapture {
public:
    std::string_view name() const override { return "toolkit grab"; }
    ByteBuffer CaptureScreen() override;
};

// The toolkit's grab, or null with the reason in `refusal`: no screen, or a Wayland session,
// where the grab gives a blank or black picture.
std::unique_ptr<ScreenCapture> MakeGrabWindowCapture(std::string* refusal);

}  // namespace quillorn
