#include "app/tray_icon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"

#include "window_under_test.h"

namespace quillorn {
namespace {

// The tray's menu and its hold on the close box, with the icon made directly: the offscreen
// platform has no tray for the program to find, but the icon object behaves as on a desktop.
class TrayIconTest : public test::WindowUnderTest {
protected:
    void SetUp() override {
        MakeWindow();
        m_tray = new TrayIcon(*m_window, OcrEngine::kPaddle);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QAction* Item(const QString& text) const {
        for (QAction* action : m_tray->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    TrayIcon* m_tray = nullptr;
};

TEST_F(TrayIconTest, MenuOffersCaptureWindowEnginesAndQuit) {
    QStringList texts;
    for (QAction* action : m_tray->menu()->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    EXPECT_EQ(texts, (QStringList{"截图识别", "显示窗口", "本地识别（离线，无需密钥）",
                                  "百度在线识别", "免费飞桨识别", "退出"}));
    EXPECT_TRUE(Item("免费飞桨识别")->isChecked());

    QSignalSpy capture(m_tray, &TrayIcon::captureRequested);
    QSignalSpy engine(m_tray, &TrayIcon::engineChosen);
    Item("截图识别")->trigger();
    EXPECT_EQ(capture.count(), 1);
    Item("百度在线识别")->trigger();
    ASSERT_EQ(engine.count(), 1);
    EXPECT_EQ(engine.at(0).at(0).value<OcrEngine>(), OcrEngine::kBaidu);
    EXPECT_TRUE(Item("百度在线识别")->isChecked());
    EXPECT_FALSE(Item("免费飞桨识别")->isChecked());

    m_tray->SetEngine(OcrEngine::kLocal);
    EXPECT_TRUE(Item("本地识别（离线，无需密钥）")->isChecked());
    EXPECT_FALSE(Item("百度在线识别")->isChecked());
}

TEST_F(TrayIconTest, CloseBoxHidesToTheTrayAndQuitEndsTheProgram) {
    QSignalSpy closed(m_window.get(), &MainWindow::closed);
    m_window->close();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(closed.count(), 0) << "the program goes on in the tray";

    Item("显示窗口")->trigger();
    EXPECT_TRUE(m_window->isVisible());
    m_window->hide();

    // From the tray the hidden window's own close runs, as the close box's does without a tray.
    Item("退出")->trigger();
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace
}  // namespace quillorn
