#pragma once

#include "capture/detail/size_readout.h"
#include "capture/detail/snapshot_bitmap.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <span>

namespace quillorn {

// The drawing surface of the capture window: paints its part of the frozen snapshot over the
// whole canvas (1:1 in device pixels where the snapshot is in the screen's own pixels), the
// rubber band with its outline and the size readout over it, and turns a left-button drag into a
// selection rectangle in pixels of the snapshot.
class CaptureCanvas : public QWidget {
    Q_OBJECT

public:
    explicit CaptureCanvas(QWidget* parent = nullptr);

    // Shows `snapshot` (a snapshot BMP, or empty for the plain background) and forgets any
    // drag. The bytes must stay unchanged and alive until the next call. `part` is the rectangle
    // of the snapshot that covers this canvas; a null one means the snapshot from its top-left
    // pixel in the canvas's device pixels.
    void SetSnapshot(std::span<const std::uint8_t> snapshot, QRect part = {});

    // Positions are canvas coordinates as the window system delivers them (logical pixels).
    // Every rectangle and region below is in pixels of the snapshot.
    void OnCanvasLeftDown(QPointF position);
    void OnCanvasMouseMove(QPointF position);
    void OnCanvasLeftUp(QPointF position);
    void OnCanvasRightUp();
    // Escape cancels like a right-button release; during a drag the arrow keys move its far
    // corner by one snapshot pixel (ten with Shift), finer than a pointer at a scale above 1.
    void OnCanvasKey(int key, Qt::KeyboardModifiers modifiers);

    // The pixels the band covers now; empty when no band is drawn.
    QRegion bandRegion() const;
    // The one-pixel outline just outside the band, now; empty when no band is drawn.
    QRegion outlineRegion() const;
    // The size readout beside the pointer, now; its rectangle is empty when none is drawn.
    const SizeReadout& sizeReadout() const;
    // What the last band move asked to repaint.
    QRegion lastChange() const;

    // Shows the drag of another screen's canvas over the same snapshot: the parts of its band,
    // outline and readout that fall on this canvas. Ignored during a drag on this canvas.
    void ShowDrag(const QRegion& band, const QRegion& outline, const SizeReadout& readout);

    // The band of a selection rectangle: a ring two logical pixels thick centred on the
    // rectangle's edge.
    QRegion BandAround(const QRect& selection) const;
    // The outline of a selection rectangle: a ring one pixel thick around its band.
    QRegion OutlineAround(const QRect& selection) const;

signals:
    // A drag on this canvas moved: its band, outline and readout, for the canvases of the other
    // screens to show where a drag that leaves this screen goes.
    void dragMoved(const QRegion& band, const QRegion& outline,
                   const quillorn::SizeReadout& readout);
    // A left-button drag ended; `selection` is in pixels of the snapshot and may be empty.
    void selectionMade(QRect selection);
    // The right button was released.
    void cancelled();
    // The first paint after SetSnapshot has reached the window system.
    void snapshotShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Snapshot pixels per logical pixel, across and down.
    QPointF Ratio() const;
    // The snapshot rectangle this canvas shows.
    QRect Part() const;
    // Where a drag may go in the snapshot: all of it, over the other screens too.
    QRect Reach() const;
    QPoint ToDevicePixel(QPointF position) const;
    QRect SelectionTo(QPoint devicePoint) const;
    // The drag's far corner for a pointer position, with the arrow keys' moves.
    QPoint DragEnd(QPointF position) const;
    // Puts the band, outline and readout where given, repainting what changed.
    void MoveDrag(const QRegion& band, const QRegion& outline, const SizeReadout& readout);
    QRegion ToDeviceRegion(const QRegion& logical) const;
    QRegion ToLogicalRegion(const QRegion& device) const;
    // The rows of `area` (device pixels, inside the snapshot) top row first, for a bottom-up view.
    QImage UprightRows(const QRect& area) const;
    void PaintSnapshot(QPainter& painter, const QRect& deviceRect) const;
    void PaintBand(QPainter& painter, const QRect& deviceRect) const;
    void PaintOutline(QPainter& painter, const QRect& deviceRect) const;

    SnapshotView m_view;
    QRect m_part;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPointF m_lastPosition;
    QPoint m_nudge;
    QRegion m_band;
    QRegion m_outline;
    SizeReadout m_readout;
    QRegion m_lastChange;
    bool m_announcePaint = false;
};

}  // namespace quillorn
