#include "capture/detail/capture_cursor.h"

#include <QBitmap>
#include <QPainter>

namespace quillorn {

QCursor MakeCaptureCursor() {
    constexpr int kSize = 32;
    constexpr int kMarkThickness = 2;
    QBitmap mark(kSize, kSize);
    mark.fill(Qt::color0);
    QBitmap mask(kSize, kSize);
    mask.fill(Qt::color0);
    {
        QPainter painter(&mark);
        painter.fillRect(0, 0, kSize, kMarkThickness, Qt::color1);
        painter.fillRect(0, 0, kMarkThickness, kSize, Qt::color1);
    }
    {
        // The edge lies inside the corner, never above or left of the hot spot.
        QPainter painter(&mask);
        painter.fillRect(0, 0, kSize, kMarkThickness + 1, Qt::color1);
        painter.fillRect(0, 0, kMarkThickness + 1, kSize, Qt::color1);
    }
    // Bitmap and mask set: opaque black; mask alone: opaque white; neither: transparent.
    return QCursor(mark, mask, 0, 0);
}

}  // namespace quillorn
