#include "app/desktop_session.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/app_state.h"
#include "app/clipboard_export.h"
#include "app/global_hotkey.h"
#include "app/main_window.h"
#include "app/picture_import.h"
#include "app/tray_icon.h"
#include "capture/capture_window.h"
#include "logging/log.h"
#include "recognition/fixed_texts.h"

namespace quillorn {
namespace {

QString EngineLabel(OcrEngine engine) {
    switch (engine) {
        case OcrEngine::kBaidu:
            return QStringLiteral("百度在线识别");
        case OcrEngine::kPaddle:
            return QStringLiteral("免费飞桨识别");
        case OcrEngine::kLocal:
            break;
    }
    return QStringLiteral("本地识别");
}

QString FirstLine(const QString& text) {
    const qsizetype end = text.indexOf(u'\n');
    return (end < 0 ? text : text.left(end)).trimmed();
}

}  // namespace

DesktopSession::DesktopSession(MainWindow& window, const std::filesystem::path& settingsFile)
    : QObject(&window), m_window(window), m_options(settingsFile) {
    m_options.Load();
    m_pictureImport = new PictureImport(m_window);
    connect(m_window.captureWindow(), &CaptureWindow::selectionCompleted, this,
            &DesktopSession::OnSelectionCompleted);
    connect(&m_window, &MainWindow::recognitionFinished, this,
            &DesktopSession::OnRecognitionFinished);
    // A capture from the window's own button stays what it was: the user picks the engine.
    connect(m_window.captureButton(), &QPushButton::clicked, this,
            [this] { m_captureEngine.reset(); });
    // The tray and the shortcut ask the bus and the X server and wait for their answers: once
    // the window is on its way to the screen, not before.
    QTimer::singleShot(0, this, [this] {
        if (TrayIcon::IsAvailable()) {
            m_tray = new TrayIcon(m_window, m_options.options().engine);
            connect(m_tray, &TrayIcon::captureRequested, this, [this] { CaptureAndRecognize({}); });
            connect(m_tray, &TrayIcon::engineChosen, this, &DesktopSession::ChooseEngine);
        }
        RegisterHotkey();
    });
}

DesktopSession::~DesktopSession() = default;

void DesktopSession::RegisterHotkey() {
    m_hotkey = std::make_unique<GlobalHotkey>();
    connect(m_hotkey.get(), &GlobalHotkey::activated, this, [this] { CaptureAndRecognize({}); });
    const QString keys = QString::fromStdString(m_options.options().hotkey);
    switch (m_hotkey->Register(keys)) {
        case GlobalHotkey::Status::kOff:
        case GlobalHotkey::Status::kGrabbed:
            return;
        case GlobalHotkey::Status::kUnsupported:
            Log(LogCategory::kDesktop, LogLevel::kInfo,
                "no global shortcut on this window system; bind `quillorn --capture` to a key in "
                "the desktop's settings");
            return;
        case GlobalHotkey::Status::kInvalid:
            Log(LogCategory::kDesktop, LogLevel::kWarning,
                "[options] Hotkey: ignored \"" + keys.toStdString() + "\", no key to grab");
            return;
        case GlobalHotkey::Status::kTaken:
            Log(LogCategory::kDesktop, LogLevel::kWarning,
                "global shortcut " + keys.toStdString() + " is taken by another program");
            Tell(QStringLiteral(
                     "快捷键 %1 已被其他程序占用，请在 ZOzoz.ini 的 [options] Hotkey 中另选。")
                     .arg(keys));
            return;
    }
}

void DesktopSession::Handle(const LaunchRequest& request, bool firstStart) {
    if (request.capture) {
        CaptureAndRecognize(request.engine);
        return;
    }
    if (!request.picture.empty()) {
        OpenPicture(request.picture);
        return;
    }
    if (firstStart) {
        m_window.show();
    } else {
        ShowWindow();
    }
}

void DesktopSession::ShowWindow() {
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}

void DesktopSession::OpenPicture(const std::filesystem::path& file) {
    ShowWindow();
    if (auto image = ImportPictureFile(file)) {
        m_window.OnSelectionCompleted(std::move(image));
    } else {
        m_window.ShowNotice(QString::fromUtf8(fixed_text::kPictureNotOpened) +
                            QString::fromStdString(file.string()));
    }
}

void DesktopSession::CaptureAndRecognize(std::optional<OcrEngine> engine) {
    CaptureWindow* capture = m_window.captureWindow();
    if (capture->isVisible()) {
        return;
    }
    // An engine named for this capture is the user's choice from now on, framed or not.
    if (engine) {
        ChooseEngine(*engine);
    }
    m_captureEngine = m_options.options().engine;
    // A shown window must first leave the screen; a hidden one leaves nothing to wait for.
    capture->StartCapture(m_window.isVisible() ? &m_window : nullptr);
}

void DesktopSession::OnSelectionCompleted(const std::shared_ptr<const ByteBuffer>& image) {
    const std::optional<OcrEngine> engine = std::exchange(m_captureEngine, std::nullopt);
    if (!engine || !image || image->empty()) {
        return;
    }
    // The window's own buttons run the recognition, so it goes exactly as a click would,
    // keys, status text and all; a button disabled by a run still going refuses the click.
    QPushButton* button = *engine == OcrEngine::kBaidu    ? m_window.baiduButton()
                          : *engine == OcrEngine::kPaddle ? m_window.paddleButton()
                                                          : m_window.localButton();
    button->click();
    if (button->isEnabled() && m_options.options().notify && !m_window.isVisible()) {
        // The click was refused (no keys for Baidu, say): the hidden window's result box says
        // why, and nobody would see it there.
        m_notifier.Notify(EngineLabel(*engine), m_window.resultBox()->toPlainText());
    }
}

void DesktopSession::OnRecognitionFinished(OcrEngine engine, bool recognized, const QString& text) {
    ChooseEngine(engine);
    const Options& options = m_options.options();
    if (recognized && options.copyToClipboard && !text.isEmpty()) {
        ExportToClipboard(text);
    }
    // With the window on the screen its result box already shows the outcome.
    if (options.notify && !m_window.isVisible()) {
        m_notifier.Notify(EngineLabel(engine), recognized && text.isEmpty()
                                                   ? QStringLiteral("未识别到文字")
                                                   : FirstLine(text));
    }
}

void DesktopSession::ChooseEngine(OcrEngine engine) {
    m_options.SetEngine(engine);
    if (m_tray != nullptr) {
        m_tray->SetEngine(engine);
    }
}

void DesktopSession::Tell(const QString& text) {
    if (m_options.options().notify) {
        m_notifier.Notify(QStringLiteral("Quillorn"), text);
    }
    m_window.ShowNotice(text);
}

}  // namespace quillorn
