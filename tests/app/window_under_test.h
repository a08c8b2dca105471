#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"
#include "capture/screen_capture.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace quillorn::test {

// A main window over a settings file in a folder of its own, made as the program makes it; what
// a test adds around the window comes after MakeWindow.
class WindowUnderTest : public ::testing::Test {
protected:
    void MakeWindow() {
        auto settings = std::make_shared<Settings>(
            m_dir.path() / "ZOzoz.ini", MakeSecretProtector((m_dir.path() / "k").string()));
        m_state = std::make_unique<AppState>(settings);
        m_window = std::make_unique<MainWindow>(*m_state, MakeScreenCapture());
    }

    TempDir m_dir;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace quillorn::test
