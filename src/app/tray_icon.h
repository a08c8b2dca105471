#pragma once

#include <QObject>

#include "settings/options.h"

class QAction;
class QActionGroup;
class QMenu;
class QSystemTrayIcon;

namespace quillorn {

class MainWindow;

// The icon in the desktop's tray, where there is one: 截图识别, 显示窗口, the engine for captures
// and 退出. While it is shown, the window's close box hides the window to the tray instead of
// ending the program; 退出 ends it.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(MainWindow& window, OcrEngine engine);
    ~TrayIcon() override;

    // Whether the desktop has a tray to show an icon in.
    static bool IsAvailable();

    void SetEngine(OcrEngine engine);
    QMenu* menu() const { return m_menu; }

signals:
    void captureRequested();
    void engineChosen(quillorn::OcrEngine engine);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowWindow();
    void Quit();

    MainWindow& m_window;
    QMenu* m_menu;
    QActionGroup* m_engines;
    QSystemTrayIcon* m_icon;
    bool m_quitting = false;
    bool m_hiddenOnce = false;
};

}  // namespace quillorn
