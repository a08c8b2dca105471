#include "capture/capture_window.h"

#include "capture/bitmap_crop.h"
#include "capture/detail/capture_canvas.h"
#include "logging/log.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quillorn {

namespace {

// Long enough for the window system to take the main window off the screen before the snapshot.
constexpr int kHideDelayMs = 300;

}  // namespace

CaptureWindow::CaptureWindow(std::unique_ptr<ScreenCapture> backend)
    : m_backend(std::move(backend)), m_message(new QLabel(this)) {
    if (!m_backend) {
        m_backend = MakeNullScreenCapture("没有截屏方式");
    }
    // The reason stands out on the plain background; clicks go through to the canvas below.
    m_message->setAutoFillBackground(true);
    m_message->setMargin(12);
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message->hide();
    m_delay.setSingleShot(true);
    // A coarse timer may fire a few per cent early, and the wait is a minimum.
    m_delay.setTimerType(Qt::PreciseTimer);
    connect(&m_delay, &QTimer::timeout, this, &CaptureWindow::RequestSnapshot);
    connect(m_backend.get(), &ScreenCapture::snapshotFinished, this,
            &CaptureWindow::OnSnapshotFinished);
    connect(canvas(), &CaptureCanvas::selectionMade, this, &CaptureWindow::OnSelectionMade);
    connect(canvas(), &CaptureCanvas::cancelled, this, &CaptureWindow::ReturnToMainWindow);
    connect(canvas(), &CaptureCanvas::snapshotShown, this, &CaptureWindow::captureShown);
}

CaptureWindow::~CaptureWindow() = default;

const ByteBuffer& CaptureWindow::screenSnapshot() const {
    return m_snapshot;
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
    // The canvases paint from the snapshot's bytes: detach them before they change. The back end
    // writes the new snapshot over the old one (or frees the old one first), so that two never
    // coexist.
    canvas()->SetSnapshot({});
    for (const auto& cover : m_otherScreens) {
        cover->canvas()->SetSnapshot({});
    }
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

    // This window takes the primary screen, or the first one the snapshot covers; the others get
    // windows of their own.
    QScreen* primary = QGuiApplication::primaryScreen();
    std::vector<SnapshotScreen> others;
    for (const SnapshotScreen& s : result.screens) {
        if (s.screen != nullptr) {
            others.push_back(s);
        }
    }
    auto ownAt = std::find_if(others.begin(), others.end(),
                              [primary](const SnapshotScreen& s) { return s.screen == primary; });
    if (ownAt == others.end() && !others.empty()) {
        ownAt = others.begin();
    }
    SnapshotScreen own{primary, {}};
    if (ownAt != others.end()) {
        own = *ownAt;
        others.erase(ownAt);
    }
    while (m_otherScreens.size() < others.size()) {
        auto cover = std::make_unique<ScreenCover>();
        ShareDrags(cover->canvas());
        connect(cover->canvas(), &CaptureCanvas::selectionMade, this,
                &CaptureWindow::OnSelectionMade);
        connect(cover->canvas(), &CaptureCanvas::cancelled, this,
                &CaptureWindow::ReturnToMainWindow);
        m_otherScreens.push_back(std::move(cover));
    }

    canvas()->SetSnapshot(m_snapshot, own.pixels);
    m_message->setVisible(!m_message->text().isEmpty());
    m_message->adjustSize();
    for (std::size_t i = 0; i < others.size(); ++i) {
        m_otherScreens[i]->canvas()->SetSnapshot(m_snapshot, others[i].pixels);
        m_otherScreens[i]->CoverScreen(others[i].screen);
    }
    if (own.screen != nullptr) {
        CoverScreen(own.screen);
    } else {
        setGeometry(0, 0, 640, 480);
        show();
    }
    CentreMessage();
}

void CaptureWindow::ShareDrags(CaptureCanvas* added) {
    // A drag that leaves its screen for another shows its band there too.
    std::vector<CaptureCanvas*> canvases = {canvas()};
    for (const auto& cover : m_otherScreens) {
        canvases.push_back(cover->canvas());
    }
    for (CaptureCanvas* other : canvases) {
        connect(added, &CaptureCanvas::dragMoved, other, &CaptureCanvas::ShowDrag);
        connect(other, &CaptureCanvas::dragMoved, added, &CaptureCanvas::ShowDrag);
    }
}

void CaptureWindow::CentreMessage() {
    m_message->move(rect().center() - m_message->rect().center());
}

void CaptureWindow::resizeEvent(QResizeEvent* event) {
    CentreMessage();
    ScreenCover::resizeEvent(event);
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
    for (const auto& cover : m_otherScreens) {
        cover->hide();
    }
    hide();
}

}  // namespace quillorn
