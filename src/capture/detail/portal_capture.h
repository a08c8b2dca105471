#pragma once

#include "capture/screen_capture.h"

#include <chrono>
#include <memory>
#include <string>

namespace quillorn {

// How long a portal may take to answer a snapshot request before the capture gives up.
inline constexpr std::chrono::milliseconds kPortalAnswerTimeout{5000};

// Snapshot through the XDG desktop portal's Screenshot call on the session bus: the way a
// Wayland session lets a program read the screen. It answers later, by the portal's Response
// signal; the picture is the whole desktop, every screen at the compositor's scale. Null, with
// the reason in `refusal`, outside a Wayland session or without a session bus.
std::unique_ptr<ScreenCapture> MakePortalCapture(std::string* refusal);

// The same back end without the session check, with another time-out: for tests on a private
// bus.
std::unique_ptr<ScreenCapture> MakePortalCaptureOnSessionBus(std::chrono::milliseconds timeout);

}  // namespace quillorn
