#pragma once

#include "capture/screen_capture.h"

#include <QRect>

#include <vector>

class QScreen;

namespace quillorn {

// Where a screen lies on a desktop whose screens have global positions (the X root window), in
// device pixels. The toolkit keeps a screen's position in device pixels and scales only its size.
QRect ScreenDevicePixels(const QScreen& screen);

// The bounding box of every screen in device pixels; empty without screens.
QRect DesktopDevicePixels();

// Where each screen lies in a picture of `picture`, a rectangle of the desktop in device pixels:
// its device pixels moved to the picture's origin and cut to the picture. Screens outside it are
// left out.
std::vector<SnapshotScreen> ScreensInPicture(const QRect& picture);

}  // namespace quillorn
