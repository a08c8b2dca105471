#include "app/tray_icon.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>

#include <array>
#include <utility>

#include "app/main_window.h"

namespace quillorn {
namespace {

constexpr std::array<std::pair<OcrEngine, const char*>, 3> kEngineItems{{
    {OcrEngine::kLocal, "本地识别（离线，无需密钥）"},
    {OcrEngine::kBaidu, "百度在线识别"},
    {OcrEngine::kPaddle, "免费飞桨识别"},
}};

}  // namespace

bool TrayIcon::IsAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::TrayIcon(MainWindow& window, OcrEngine engine)
    : QObject(&window),
      m_window(window),
      m_menu(new QMenu(&window)),
      m_engines(new QActionGroup(this)),
      m_icon(new QSystemTrayIcon(window.windowIcon(), this)) {
    m_icon->setToolTip(QStringLiteral("Quillorn"));
    connect(m_menu->addAction(QStringLiteral("截图识别")), &QAction::triggered, this,
            &TrayIcon::captureRequested);
    connect(m_menu->addAction(QStringLiteral("显示窗口")), &QAction::triggered, this,
            &TrayIcon::ShowWindow);
    m_menu->addSeparator();
    for (const auto& [item, text] : kEngineItems) {
        QAction* action = m_menu->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setData(static_cast<int>(item));
        m_engines->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, item = item] { emit engineChosen(item); });
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("退出")), &QAction::triggered, this, &TrayIcon::Quit);
    SetEngine(engine);

    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    emit captureRequested();
                }
            });
    m_icon->show();
    m_window.installEventFilter(this);
}

TrayIcon::~TrayIcon() {
    m_window.removeEventFilter(this);
}

void TrayIcon::SetEngine(OcrEngine engine) {
    for (QAction* action : m_engines->actions()) {
        action->setChecked(action->data().toInt() == static_cast<int>(engine));
    }
}

void TrayIcon::ShowWindow() {
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}

void TrayIcon::Quit() {
    m_quitting = true;
    // The window's own close ends the program, as its close box does without a tray; a hidden
    // window gets the close request all the same.
    m_window.close();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_window || event->type() != QEvent::Close || m_quitting ||
        !m_icon->isVisible()) {
        return false;
    }
    event->ignore();
    m_window.hide();
    if (!m_hiddenOnce) {
        m_hiddenOnce = true;
        m_icon->showMessage(QStringLiteral("Quillorn"),
                            QStringLiteral("Quillorn 仍在托盘中运行，可从这里截图识别或退出。"),
                            QSystemTrayIcon::Information);
    }
    return true;
}

}  // namespace quillorn
