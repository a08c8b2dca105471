#include "capture/detail/capture_canvas.h"

#include "capture/detail/capture_cursor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cstring>

namespace quillorn {

namespace {

const QColor kBandColour(255, 0, 0);
// Width in device pixels from which a mirrored area is drawn row by row.
constexpr int kWideArea = 256;
// The bits that NOT-XOR with opaque red flips in an opaque 0xAARRGGBB pixel.
constexpr QRgb kBandInversion = 0x0000FFFF;

// Replaces every pixel of a 32-bit image by `change` of it, in place.
template <typename Change>
void ChangePixels(QImage& image, Change change) {
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        QRgb* row = pixels + y * stride;
        for (int x = 0; x < width; ++x) {
            row[x] = change(row[x]);
        }
    }
}

}  // namespace

CaptureCanvas::CaptureCanvas(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted by paintEvent; nothing of the toolkit's background shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(MakeCaptureCursor());
    setFocusPolicy(Qt::StrongFocus);
}

void CaptureCanvas::SetSnapshot(std::span<const std::uint8_t> snapshot, QRect part) {
    m_view = ViewSnapshot(snapshot);
    m_part = part;
    m_dragging = false;
    m_band = QRegion();
    m_outline = QRegion();
    m_readout = SizeReadout();
    m_lastChange = QRegion();
    m_announcePaint = true;
    update();
}

QRegion CaptureCanvas::bandRegion() const {
    return m_band;
}

QRegion CaptureCanvas::outlineRegion() const {
    return m_outline;
}

const SizeReadout& CaptureCanvas::sizeReadout() const {
    return m_readout;
}

QRegion CaptureCanvas::lastChange() const {
    return m_lastChange;
}

QPointF CaptureCanvas::Ratio() const {
    // By the part's size, not by the device pixel ratio: a compositor may render the snapshot at
    // a scale the toolkit does not know (at 1.5 it reports 2 where no fractional scaling is
    // spoken).
    if (m_part.isNull() || width() <= 0 || height() <= 0) {
        return {devicePixelRatioF(), devicePixelRatioF()};
    }
    return {static_cast<qreal>(m_part.width()) / width(),
            static_cast<qreal>(m_part.height()) / height()};
}

QRect CaptureCanvas::Part() const {
    if (!m_part.isNull()) {
        return m_part;
    }
    const QPointF ratio = Ratio();
    return {0, 0, qRound(width() * ratio.x()), qRound(height() * ratio.y())};
}

QRect CaptureCanvas::Reach() const {
    return m_view.rows.isNull() ? Part() : m_view.rows.rect();
}

QPoint CaptureCanvas::ToDevicePixel(QPointF position) const {
    // The pixel under the pointer: scale to snapshot pixels and take the pixel the point lies in,
    // the same way for press, move and release. A grabbed pointer may leave the canvas for
    // another screen of the snapshot, which at the same scale lies where this canvas's ratio puts
    // it; the point is kept on the snapshot (the far edge is allowed: a rectangle ends before its
    // far corner).
    const QPointF ratio = Ratio();
    const QRect part = Part();
    const QRect reach = Reach();
    return {std::clamp(part.x() + qFloor(position.x() * ratio.x()), reach.x(),
                       reach.x() + reach.width()),
            std::clamp(part.y() + qFloor(position.y() * ratio.y()), reach.y(),
                       reach.y() + reach.height())};
}

QRect CaptureCanvas::SelectionTo(QPoint devicePoint) const {
    const int left = std::min(m_dragStart.x(), devicePoint.x());
    const int top = std::min(m_dragStart.y(), devicePoint.y());
    return {left, top, std::abs(devicePoint.x() - m_dragStart.x()),
            std::abs(devicePoint.y() - m_dragStart.y())};
}

QPoint CaptureCanvas::DragEnd(QPointF position) const {
    const QRect reach = Reach();
    const QPoint end = ToDevicePixel(position) + m_nudge;
    return {std::clamp(end.x(), reach.x(), reach.x() + reach.width()),
            std::clamp(end.y(), reach.y(), reach.y() + reach.height())};
}

QRegion CaptureCanvas::BandAround(const QRect& selection) const {
    const int half = std::max(1, qRound(Ratio().x()));
    const QRect outer(selection.x() - half, selection.y() - half, selection.width() + 2 * half,
                      selection.height() + 2 * half);
    const QRect inner(selection.x() + half, selection.y() + half, selection.width() - 2 * half,
                      selection.height() - 2 * half);
    // Non-overlapping strips, so each pixel of the ring is inverted exactly once.
    return inner.isEmpty() ? QRegion(outer) : QRegion(outer).subtracted(QRegion(inner));
}

QRegion CaptureCanvas::OutlineAround(const QRect& selection) const {
    const QRect band = BandAround(selection).boundingRect();
    return QRegion(band.adjusted(-1, -1, 1, 1)).subtracted(QRegion(band));
}

QRegion CaptureCanvas::ToDeviceRegion(const QRegion& logical) const {
    const QPointF ratio = Ratio();
    const QPoint origin = Part().topLeft();
    QRegion device;
    for (const QRect& r : logical) {
        device += QRect(QPoint(qFloor(r.left() * ratio.x()), qFloor(r.top() * ratio.y())),
                        QPoint(qCeil((r.right() + 1) * ratio.x()) - 1,
                               qCeil((r.bottom() + 1) * ratio.y()) - 1))
                      .translated(origin);
    }
    return device;
}

QRegion CaptureCanvas::ToLogicalRegion(const QRegion& device) const {
    const QPointF ratio = Ratio();
    const QPoint origin = Part().topLeft();
    QRegion logical;
    for (QRect r : device) {
        r.translate(-origin);
        logical += QRect(QPoint(qFloor(r.left() / ratio.x()), qFloor(r.top() / ratio.y())),
                         QPoint(qCeil((r.right() + 1) / ratio.x()) - 1,
                                qCeil((r.bottom() + 1) / ratio.y()) - 1));
    }
    return logical;
}

void CaptureCanvas::OnCanvasLeftDown(QPointF position) {
    m_dragging = true;
    m_dragStart = ToDevicePixel(position);
    m_lastPosition = position;
    m_nudge = QPoint();
    // Hold the pointer until the release, wherever it happens.
    grabMouse();
}

void CaptureCanvas::OnCanvasMouseMove(QPointF position) {
    if (!m_dragging) {
        return;
    }
    m_lastPosition = position;
    const QPoint end = DragEnd(position);
    const QRect selection = SelectionTo(end);
    // The readout keeps to the screen the pointer is on, or to the snapshot off this screen.
    const QRect part = Part();
    const bool here = QRect(part.topLeft(), part.size() + QSize(1, 1)).contains(end);
    MoveDrag(
        BandAround(selection), OutlineAround(selection),
        PlaceSizeReadout(selection.size(), m_dragStart, end, here ? part : Reach(), Ratio().y()));
    emit dragMoved(m_band, m_outline, m_readout);
}

void CaptureCanvas::ShowDrag(const QRegion& band, const QRegion& outline,
                             const SizeReadout& readout) {
    if (!m_dragging) {
        MoveDrag(band, outline, readout);
    }
}

void CaptureCanvas::MoveDrag(const QRegion& band, const QRegion& outline,
                             const SizeReadout& readout) {
    // Repaint only where the band, its outline or the readout changed: the snapshot is restored
    // where the old ones were and they are drawn where the new ones are. A pixel that goes from
    // band to outline or back is in both differences.
    QRegion changed = m_band.xored(band) + m_outline.xored(outline);
    if (readout.rect != m_readout.rect || readout.text != m_readout.text) {
        changed += QRegion(m_readout.rect) + QRegion(readout.rect);
    }
    m_band = band;
    m_outline = outline;
    m_readout = readout;
    m_lastChange = changed;
    if (!changed.isEmpty()) {
        update(ToLogicalRegion(changed));
    }
}

void CaptureCanvas::OnCanvasLeftUp(QPointF position) {
    releaseMouse();
    // A release without a press on this canvas selects nothing.
    const QRect selection = m_dragging ? SelectionTo(DragEnd(position)) : QRect();
    m_dragging = false;
    emit selectionMade(selection);
}

void CaptureCanvas::OnCanvasRightUp() {
    releaseMouse();
    emit cancelled();
}

void CaptureCanvas::OnCanvasKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Escape) {
        OnCanvasRightUp();
        return;
    }
    if (!m_dragging) {
        return;
    }
    const int step = modifiers.testFlag(Qt::ShiftModifier) ? 10 : 1;
    const QPoint moves[] = {{-step, 0}, {0, -step}, {step, 0}, {0, step}};
    if (key < Qt::Key_Left || key > Qt::Key_Down) {
        return;
    }
    m_nudge += moves[key - Qt::Key_Left];
    // The corner stays on the canvas, so a key held at the edge does not build up moves.
    m_nudge = DragEnd(m_lastPosition) - ToDevicePixel(m_lastPosition);
    OnCanvasMouseMove(m_lastPosition);
}

QImage CaptureCanvas::UprightRows(const QRect& area) const {
    const int height = m_view.rows.height();
    QImage upright(area.size(), m_view.rows.format());
    const auto rowBytes = static_cast<std::size_t>(area.width()) * 4;
    // Raw rows: a strip of the band is one pixel wide and as tall as the screen, where the
    // per-row checks of scanLine() would cost more than the copy.
    std::uint8_t* out = upright.bits();
    const std::uint8_t* in = m_view.rows.constBits();
    const auto outStride = static_cast<std::size_t>(upright.bytesPerLine());
    const auto inStride = static_cast<std::size_t>(m_view.rows.bytesPerLine());
    for (int y = 0; y < area.height(); ++y) {
        std::memcpy(out + static_cast<std::size_t>(y) * outStride,
                    in + static_cast<std::size_t>(height - 1 - area.y() - y) * inStride +
                        static_cast<std::size_t>(area.x()) * 4,
                    rowBytes);
    }
    return upright;
}

void CaptureCanvas::PaintSnapshot(QPainter& painter, const QRect& deviceRect) const {
    const QRect area = deviceRect.intersected(m_view.rows.rect());
    if (area.isEmpty()) {
        return;
    }
    if (!m_view.bottomUp) {
        painter.drawImage(area, m_view.rows, area);
        return;
    }
    // The rows are stored bottom row first. A mirrored draw would go through the raster engine's
    // scaling path, pixel by pixel; unmirrored rows are block copies. So a wide area is drawn one
    // row at a time, and a narrow one (a strip of the band) is put the right way up in a small
    // image of its own and drawn at once, where a call per row would cost more than its pixels.
    if (area.width() >= kWideArea) {
        const int height = m_view.rows.height();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            painter.drawImage(QPoint(area.x(), y), m_view.rows,
                              QRect(area.x(), height - 1 - y, area.width(), 1));
        }
        return;
    }
    painter.drawImage(area.topLeft(), UprightRows(area));
}

void CaptureCanvas::PaintBand(QPainter& painter, const QRect& deviceRect) const {
    painter.setClipRect(deviceRect);
    // NOT-XOR with red keeps red and inverts green and blue, which on the opaque pixels of a
    // snapshot is an exclusive or of their green and blue bytes. The raster operation costs about
    // as much per row as per pixel, so a tall narrow strip of the band is inverted here instead.
    const QRect inside = deviceRect.intersected(m_view.rows.rect());
    QRegion rest(deviceRect);
    if (m_view.bottomUp && deviceRect.width() < kWideArea && !inside.isEmpty()) {
        QImage strip = UprightRows(inside);
        ChangePixels(strip, [](QRgb pixel) { return pixel ^ kBandInversion; });
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(inside.topLeft(), strip);
        rest -= QRegion(inside);
    }
    // No fill: the raster operation is the band's colour.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    for (const QRect& r : rest) {
        painter.setClipRect(r);
        painter.fillRect(r, kBandColour);
    }
}

void CaptureCanvas::PaintOutline(QPainter& painter, const QRect& deviceRect) const {
    // Black over light pixels and white over dark ones, so that the frame is seen also where
    // NOT-XOR with red barely changes a pixel (mid-grey turns into #7F7F7F). Only what is shown
    // changes: the crop is cut from the snapshot's bytes.
    const auto contrast = [](QRgb pixel) {
        return qGray(pixel) >= 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    };
    painter.setClipRect(deviceRect);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect inside = deviceRect.intersected(m_view.rows.rect());
    QRegion rest(deviceRect);
    if (!inside.isEmpty()) {
        QImage strip = m_view.bottomUp
                           ? UprightRows(inside)
                           : m_view.rows.copy(inside).convertToFormat(QImage::Format_RGB32);
        ChangePixels(strip, contrast);
        painter.drawImage(inside.topLeft(), strip);
        rest -= QRegion(inside);
    }
    const QColor plain = QColor::fromRgb(contrast(palette().color(QPalette::Window).rgb()));
    for (const QRect& r : rest) {
        painter.fillRect(r, plain);
    }
}

void CaptureCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Paint in snapshot pixels, so that one snapshot pixel is one screen pixel wherever the
    // snapshot is in the screen's own pixels.
    const QPointF ratio = Ratio();
    const QPoint origin = Part().topLeft();
    painter.setTransform(
        QTransform::fromScale(1 / ratio.x(), 1 / ratio.y()).translate(-origin.x(), -origin.y()));
    const QRegion dirty = ToDeviceRegion(event->region());
    const QColor background = palette().color(QPalette::Window);
    // The dirty region of a band move is a handful of thin strips; under a clip of many
    // rectangles the raster engine leaves its block-copy path, so each strip is painted under a
    // clip of its own.
    for (const QRect& r : dirty) {
        painter.setClipRect(r);
        if (!m_view.rows.rect().contains(r)) {
            painter.fillRect(r, background);
        }
        PaintSnapshot(painter, r);
    }
    for (const QRect& r : m_band.intersected(dirty)) {
        PaintBand(painter, r);
    }
    for (const QRect& r : m_outline.intersected(dirty)) {
        PaintOutline(painter, r);
    }
    const QRegion readoutDirty = dirty.intersected(m_readout.rect);
    if (!readoutDirty.isEmpty()) {
        painter.setClipRegion(readoutDirty);
        PaintSizeReadout(painter, m_readout, Ratio().y());
    }
    if (m_announcePaint) {
        m_announcePaint = false;
        // Queued, so that it runs once this paint has been flushed to the window system.
        QMetaObject::invokeMethod(this, &CaptureCanvas::snapshotShown, Qt::QueuedConnection);
    }
}

void CaptureCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnCanvasLeftDown(event->position());
    }
}

void CaptureCanvas::mouseMoveEvent(QMouseEvent* event) {
    OnCanvasMouseMove(event->position());
}

void CaptureCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnCanvasLeftUp(event->position());
    } else if (event->button() == Qt::RightButton) {
        OnCanvasRightUp();
    }
}

void CaptureCanvas::keyPressEvent(QKeyEvent* event) {
    OnCanvasKey(event->key(), event->modifiers());
}

void CaptureCanvas::hideEvent(QHideEvent* event) {
    releaseMouse();
    QWidget::hideEvent(event);
}

}  // namespace quillorn
