#include "capture/picture_bitmap.h"

#include <QPainter>

#include "capture/detail/snapshot_bitmap.h"

namespace quillorn {

ByteBuffer BitmapFromPicture(const QImage& picture) {
    if (picture.isNull() || !picture.hasAlphaChannel()) {
        return SnapshotFromImage(picture);
    }
    QImage opaque(picture.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, picture);
    painter.end();
    return SnapshotFromImage(opaque);
}

}  // namespace quillorn
