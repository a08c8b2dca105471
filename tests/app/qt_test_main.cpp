#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

#include <filesystem>
#include <string>

// Widget tests run on the offscreen platform with a home and configuration folder of their own,
// so that nothing reads or writes the user's real files.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::string home = (std::filesystem::temp_directory_path() / "quillorn-home-XXXXXX").string();
    const bool haveHome = ::mkdtemp(home.data()) != nullptr;
    if (haveHome) {
        qputenv("HOME", home.c_str());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").c_str());
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (haveHome) {
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
    return result;
}
