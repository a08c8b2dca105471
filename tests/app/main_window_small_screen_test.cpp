// The main window on a screen smaller than its designed layout (800 x 480, where the layout needs
// about 1050 x 510 pixels): it lays itself out smaller, frame and all, with every control where
// the template puts it relative to the others.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

#include "app/app_state.h"
#include "app/dialog_units.h"
#include "app/main_window.h"
#include "capture/screen_capture.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

TEST(MainWindowSmallScreenTest, WindowAndFrameFitTheAvailableArea) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    const QSize designed = MapDialogRect(QRect(0, 0, 600, 292), BaseUnitsOf(DialogFont())).size();
    ASSERT_GT(designed.width(), available.width()) << "the screen is not smaller than the window";

    test::TempDir dir;
    auto settings = std::make_shared<Settings>(
        dir.path() / "ZOzoz.ini", MakeSecretProtector((dir.path() / "secret.key").string()));
    AppState state(settings);
    MainWindow window(state, MakeScreenCapture());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << "frame " << window.frameGeometry().width() << "x" << window.frameGeometry().height()
        << " at " << window.frameGeometry().x() << "," << window.frameGeometry().y();
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the window became resizable";

    // Every control lies inside the client area, in the template's places scaled alike, so the
    // picture box and the result box still stand side by side above the keys and the buttons.
    const QRect client = window.rect();
    const DialogBaseUnits base = BaseUnitsOf(window.font());
    const struct {
        QWidget* widget;
        QRect dialogUnits;
    } controls[] = {
        {window.pictureBox(), QRect(6, 3, 288, 219)},
        {window.resultBox(), QRect(306, 3, 288, 219)},
        {window.secretKeyEdit(), QRect(54, 240, 198, 12)},
        {window.apiKeyEdit(), QRect(54, 255, 198, 12)},
        {window.saveButton(), QRect(255, 240, 39, 27)},
        {window.captureButton(), QRect(306, 240, 39, 27)},
        {window.baiduButton(), QRect(354, 237, 240, 15)},
        {window.paddleButton(), QRect(354, 255, 240, 15)},
        {window.localButton(), QRect(354, 273, 240, 15)},
        {window.renewTokenCheck(), QRect(357, 225, 228, 9)},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.widget->metaObject()->className());
        EXPECT_TRUE(client.contains(c.widget->geometry()));
        EXPECT_EQ(c.widget->geometry(), MapDialogRect(c.dialogUnits, base));
    }
    EXPECT_EQ(window.size(), MapDialogRect(QRect(0, 0, 600, 292), base).size());

    // The texts shrink with the layout, so that a button's text still fits its button.
    EXPECT_LT(window.font().pointSizeF(), DialogFont().pointSizeF());
    const QFontMetrics metrics(window.captureButton()->font());
    EXPECT_LE(metrics.horizontalAdvance(window.captureButton()->text()),
              window.captureButton()->width());
    EXPECT_LE(metrics.height(), window.baiduButton()->height() + 2);
}

}  // namespace
}  // namespace quillorn
