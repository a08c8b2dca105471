#include "capture/capture_window.h"

#include "capture/bitmap_crop.h"
#include "capture/detail/capture_canvas.h"
#include "logging/log.h"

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
      m_canvas(new CaptureCanvas(this)),
      m_message(new QLabel(this)) {
    if (!m_backend) {
        m_backend = MakeNullScreenCapture("没有截屏方式");
    }
    // The reason stands out on the plain background; clicks go through to the canvas below.
    m_message->setAutoFillBackground(true);
    m_message->setMargin(12);
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message->hide();
    setAttribute(Qt::WA_NoSystemBackground);
    m_delay.setSingleShot(true);
    // A coarse timer may fire a few per cent early, and the wait is a minimum.
    m_delay.setTimerType(Qt::PreciseTimer);
    connect(&m_delay, &QTimer::timeout, this, &CaptureWindow::RequestSnapshot);
    connect(m_backend.get(), &ScreenCapture::snapshotFinished, this,
            &CaptureWindow::OnSnapshotFinished);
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

QLabel* CaptureWindow::messageLabel() const {
    return m_message;
}

void CaptureWindow::StartCapture(QWidget* mainWindow) {
    if (m_delay.isActive() || m_waitingForSnapshot || isVisible()) {
        return;
    }
    // A window that is not on the screen leaves nothing to wait for, and is not brought back.
    const bool shown = mainWindow != nullptr && mainWindow->isVisible();
    m_mainWindow = shown ? mainWindow : nullptr;
    if (shown) {
        mainWindow->hide();
    }
    // A timer rather than a sleep: the event loop keeps running, so the window system can
    // actually remove the main window before the snapshot.
    m_delay.start(shown ? kHideDelayMs : 0);
}

void CaptureWindow::RequestSnapshot() {
    // The canvas paints from the snapshot's bytes: detach it before they change. The back end
    // writes the new snapshot over the old one (or frees the old one first), so that two never
    // coexist.
    m_canvas->SetSnapshot({});
    m_waitingForSnapshot = true;
    m_backend->RequestSnapshot(m_snapshot);
}

void CaptureWindow::OnSnapshotFinished(const SnapshotResult& result) {
    if (!m_waitingForSnapshot) {
        return;
    }
    m_waitingForSnapshot = false;
    switch (result.status) {
        case SnapshotResult::Status::kCancelled:
            Log(LogCategory::kCapture, LogLevel::kInfo, "screen capture declined by the user");
            ReturnToMainWindow();
            return;
        case SnapshotResult::Status::kFailed:
            Log(LogCategory::kCapture, LogLevel::kWarning,
                "screen capture failed: " + result.reason);
            ByteBuffer().swap(m_snapshot);
            m_message->setText(QStringLiteral("无法截取屏幕：") +
                               QString::fromStdString(result.reason));
            break;
        case SnapshotResult::Status::kTaken:
            m_message->clear();
            break;
    }
    m_canvas->SetSnapshot(m_snapshot);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 640, 480);
    m_message->setVisible(!m_message->text().isEmpty());
    m_message->adjustSize();
    setGeometry(area);
    PlaceChildren();
    show();
    raise();
    activateWindow();
}

void CaptureWindow::PlaceChildren() {
    m_canvas->setGeometry(rect());
    m_message->move(rect().center() - m_message->rect().center());
}

void CaptureWindow::resizeEvent(QResizeEvent* event) {
    PlaceChildren();
    QWidget::resizeEvent(event);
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
