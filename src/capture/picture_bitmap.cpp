#include "capture/picture_bitmap.h"

#include <QPainter>

#include "capture/bitmap_crop.h"
#include "capture/detail/snapshot_bitmap.h"

namespace quillorn {

ByteBuffer BitmapFromPicture(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    QImage opaque = picture;
    if (picture.hasAlphaChannel()) {
        opaque = QImage(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, picture);
    }
    // The whole picture cut out as a selection is cut from a snapshot, so that its bytes are
    // those of a selection of the same pixels, header fields included.
    return CropBitmap(SnapshotFromImage(opaque), 0, 0, opaque.width(), opaque.height());
}

}  // namespace quillorn
