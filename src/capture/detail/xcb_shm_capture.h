#pragma once

#include "capture/screen_capture.h"

#include <memory>
#include <string>

namespace quillorn {

// Snapshot of the whole desktop read from the X server through MIT-SHM shared memory, which
// for a 4K screen is many times faster than reading it through the X socket. Null, with the
// reason in `refusal` when one is given, when there is no X display, the session is Wayland (a
// rootless Xwayland gives black), the server lacks the extension, or its pixel layout is not
// 32-bit BGRX.
std::unique_ptr<ScreenCapture> MakeXcbShmCapture(std::string* refusal = nullptr);

}  // namespace quillorn
