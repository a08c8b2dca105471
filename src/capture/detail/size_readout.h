#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace quillorn {

// The small label beside the pointer that gives the selection's size in snapshot pixels while
// the user drags. Every figure is in snapshot pixels; `scale` is snapshot pixels per logical
// pixel, so that the label has the same size on the screen at any scale.
struct SizeReadout {
    QRect rect;  // empty: no readout
    QString text;
};

// The readout for a selection of `size` whose far corner `pointer` was dragged from `start`: on
// the side of the pointer away from the selection, so that it covers none of what is framed,
// turned to the other side where it would leave `bounds`.
SizeReadout PlaceSizeReadout(QSize size, QPoint start, QPoint pointer, const QRect& bounds,
                             qreal scale);

// Paints the readout; it stays inside its rectangle.
void PaintSizeReadout(QPainter& painter, const SizeReadout& readout, qreal scale);

}  // namespace quillorn
