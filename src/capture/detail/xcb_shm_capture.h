#pragma once

#include "capture/screen_capture.h"

#include <memory>

namespace quillorn {

// Snapshot of the primary screen read from the X server through MIT-SHM shared memory, which
// for a 4K screen is many times faster than reading it through the X socket. None when there is
// no X display, the server lacks the extension, or its pixel layout is not 32-bit BGRX.
std::unique_ptr<ScreenCapture> MakeXcbShmCapture();

}  // namespace quillorn
