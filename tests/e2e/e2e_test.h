#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "desktop.h"
#include "program_under_test.h"
#include "support/xvfb_display.h"

namespace quillorn::e2e {

// One private X server, a scratch folder and the program per test. When a test fails, the
// screen and the program's output are saved in the artifacts folder, named after the test.
class E2eTest : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 800;

    void SetUp() override;
    void TearDown() override;
    // The X server's screen; a test of another screen size says so here.
    virtual QSize ScreenSize() const { return QSize(kScreenWidth, kScreenHeight); }
    // A test of several monitors names them here, the primary one first; the screen is then
    // their bounding box.
    virtual std::vector<XvfbDisplay::Monitor> Monitors() const { return {}; }

    // Waits for the frozen screen: a program window covering the whole screen.
    std::optional<VisibleWindow> WaitForFrozenScreen(
        std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // Waits until the picture box of the main window at `window` shows the `framed` pixels of
    // `source` at its top-left corner, at natural size, and checks that right of and below the
    // crop the box shows its own background, not more of the screen.
    void ExpectPictureBoxShows(const QRect& window, const QImage& source, const QRect& framed);

    const Desktop& desktop() const { return *m_desktop; }
    ProgramUnderTest& program() { return *m_program; }
    const ScratchDir& scratch() const { return m_scratch; }

private:
    ScratchDir m_scratch;
    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<ProgramUnderTest> m_program;
};

}  // namespace quillorn::e2e
