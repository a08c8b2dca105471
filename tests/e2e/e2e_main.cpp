#include <gtest/gtest.h>

#include <QGuiApplication>

// The tests measure the program's layout with its own dialog font, which needs a GUI
// application; the offscreen platform gives one without a display.
int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
