#pragma once

#include "capture/screen_capture.h"

namespace quillorn {

// Snapshot through the toolkit's own screen grab of the primary screen. Works on every platform
// the toolkit grabs from (X11, Windows, the offscreen platform), but on X11 the pixels travel
// through the X socket.
class GrabWindowCapture final : public ScreenCapture {
public:
    ByteBuffer CaptureScreen() override;
};

}  // namespace quillorn
