#include "capture/capture_window.h"

#include "capture/bitmap_crop.h"
#include "capture/detail/capture_canvas.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillorn {

namespace {

// Long enough for the window system to take the main window off the screen before the snapshot.
constexpr int kHideDelayMs = 300;

}  // namespace

CaptureWindow::CaptureWindow(std::unique_ptr<ScreenCapture> backend)
    : QWidget(nullptr,
              // A tool window has no taskbar entry; bypassing the window manager keeps the window
              // above panels and lets it cover the screen even where no window manager runs.
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                  Qt::X11BypassWindowManagerHint),
      m_backend(std::move(backend)),
      m_canvas(new CaptureCanvas(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    m_delay.setSingleShot(true);
    // A coarse timer may fire a few per cent early, and the wait is a minimum.
    m_delay.setTimerType(Qt::PreciseTimer);
    m_delay.setInterval(kHideDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &CaptureWindow::ShowSnapshot);
    connect(m_canvas, &CaptureCanvas::selectionMade, this, &CaptureWindow::OnSelectionMade);
    connect(m_canvas, &CaptureCanvas::cancelled, this, &CaptureWindow::ReturnToMainWindow);
    connect(m_canvas, &CaptureCanvas::snapshotShown, this, &CaptureWindow::captureShown);
}

CaptureWindow::~CaptureWindow() = default;

const ByteBuffer& CaptureWindow::screenSnapshot() const {
    return m_snapshot;
}

CaptureCanvas* CaptureWindow::canvas() const {
    return m_canvas;
}

void CaptureWindow::StartCapture(QWidget* mainWindow) {
    if (m_delay.isActive() || isVisible()) {
        return;
    }
    m_mainWindow = mainWindow;
    if (mainWindow != nullptr) {
        mainWindow->hide();
    }
    // A timer rather than a sleep: the event loop keeps running, so the window system can
    // actually remove the main window before the snapshot.
    m_delay.start();
}

void CaptureWindow::ShowSnapshot() {
    // The canvas paints from the snapshot's bytes: detach it before they change. The back end
    // writes the new snapshot over the old one (or frees the old one first), so that two never
    // coexist.
    m_canvas->SetSnapshot({});
    if (m_backend) {
        m_backend->CaptureScreenInto(m_snapshot);
    } else {
        ByteBuffer().swap(m_snapshot);
    }
    m_canvas->SetSnapshot(m_snapshot);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 640, 480);
    setGeometry(area);
    m_canvas->setGeometry(rect());
    show();
    raise();
    activateWindow();
}

void CaptureWindow::OnSelectionMade(QRect selection) {
    auto image = std::make_shared<const ByteBuffer>(CropBitmap(
        m_snapshot, selection.x(), selection.y(), selection.width(), selection.height()));
    emit selectionCompleted(std::move(image));
    ReturnToMainWindow();
}

void CaptureWindow::ReturnToMainWindow() {
    if (m_mainWindow) {
        m_mainWindow->show();
    }
    hide();
}

}  // namespace quillorn
