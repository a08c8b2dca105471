#pragma once

#include <QCursor>

namespace quillorn {

// The capture cursor: a 32x32 cursor whose two top rows and two left columns are opaque black,
// hot spot at the top-left pixel, with a one-pixel white edge along the mark's inner sides so that
// it is seen on black as well; every other pixel is transparent. (Window systems such as X11
// cannot show cursor pixels that invert the screen, so only the corner mark is kept.)
QCursor MakeCaptureCursor();

}  // namespace quillorn
