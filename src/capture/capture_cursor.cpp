#include "capture/detail/capture_cursor.h"

#include <QBitmap>
#include <QPainter>

namespace quillorn {

QCursor MakeCaptureCursor() {
    constexpr int kSize = 32;
    constexpr int kMarkThickness = 2;
    QBitmap mark(kSize, kSize);
    mark.fill(Qt::color0);
    {
        QPainter painter(&mark);
        painter.fillRect(0, 0, kSize, kMarkThickness, Qt::color1);
        painter.fillRect(0, 0, kMarkThickness, kSize, Qt::color1);
    }
    // Bitmap and mask set together: opaque black; both clear: transparent.
    return QCursor(mark, mark, 0, 0);
}

}  // namespace quillorn
