#pragma once

namespace quillorn {

// Whether the application runs in a Wayland session: on the Wayland platform, or on X11 through
// Xwayland, where a rootless X server has no readable root window and every X11 grab gives black.
// Needs a QGuiApplication.
bool IsWaylandSession();

}  // namespace quillorn
