#include "capture/detail/size_readout.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace quillorn {

namespace {

// In logical pixels: clear of the cursor's corner mark, close enough to be read with it.
constexpr int kGap = 16;
constexpr int kTextPixels = 12;
constexpr int kPadding = 4;

QFont ReadoutFont(qreal scale) {
    QFont font;
    font.setPixelSize(std::max(1, qRound(kTextPixels * scale)));
    return font;
}

// The start of a span of `length` beside `at`, after it when `after`, kept inside [low, high).
int Beside(int at, int length, bool after, int gap, int low, int high) {
    const int next = at + gap;
    const int previous = at - gap - length;
    int start = after ? next : previous;
    if (start < low || start + length > high) {
        start = after ? previous : next;
    }
    return std::clamp(start, low, std::max(low, high - length));
}

}  // namespace

SizeReadout PlaceSizeReadout(QSize size, QPoint start, QPoint pointer, const QRect& bounds,
                             qreal scale) {
    SizeReadout readout;
    readout.text = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
    const QFontMetrics metrics(ReadoutFont(scale));
    const int padding = qRound(kPadding * scale);
    const QSize box(metrics.horizontalAdvance(readout.text) + 2 * padding,
                    metrics.height() + 2 * padding);
    const int gap = qRound(kGap * scale);
    const int left = Beside(pointer.x(), box.width(), pointer.x() >= start.x(), gap, bounds.left(),
                            bounds.left() + bounds.width());
    const int top = Beside(pointer.y(), box.height(), pointer.y() >= start.y(), gap, bounds.top(),
                           bounds.top() + bounds.height());
    readout.rect = QRect(QPoint(left, top), box).intersected(bounds);
    return readout;
}

void PaintSizeReadout(QPainter& painter, const SizeReadout& readout, qreal scale) {
    if (readout.rect.isEmpty()) {
        return;
    }
    painter.save();
    painter.setClipRect(readout.rect, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Light text on a dark plate reads on any background.
    painter.fillRect(readout.rect, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.setFont(ReadoutFont(scale));
    painter.drawText(readout.rect, Qt::AlignCenter, readout.text);
    painter.restore();
}

}  // namespace quillorn
