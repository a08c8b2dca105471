#include "e2e_test.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <thread>

#ifndef QUILLORN_E2E_ARTIFACTS
#error "QUILLORN_E2E_ARTIFACTS must name the folder for failure screenshots"
#endif

namespace quillorn::e2e {
namespace {

// The picture box of the main window, in dialog units.
constexpr QRect kPictureBox(6, 3, 288, 219);

}  // namespace

void E2eTest::SetUp() {
    ASSERT_FALSE(m_scratch.path().empty());
    const std::string log = (m_scratch.path() / "xvfb.log").string();
    const std::vector<XvfbDisplay::Monitor> monitors = Monitors();
    m_display = monitors.empty() ? std::make_unique<XvfbDisplay>(ScreenSize().width(),
                                                                 ScreenSize().height(), log)
                                 : std::make_unique<XvfbDisplay>(monitors, log);
    ASSERT_TRUE(m_display->ok()) << "Xvfb did not start with its monitors";
    m_desktop = std::make_unique<Desktop>(m_display->name(), m_scratch.path());
    m_program = std::make_unique<ProgramUnderTest>(m_scratch.path(), *m_display);
}

void E2eTest::TearDown() {
    if (HasFailure() && m_desktop) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path dir(QUILLORN_E2E_ARTIFACTS);
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        const std::string stem = std::string(info->test_suite_name()) + "." + info->name();
        const QImage screen = m_desktop->GrabScreen();
        const std::filesystem::path shot = dir / (stem + ".png");
        if (!screen.isNull() && screen.save(QString::fromStdString(shot.string()), "PNG")) {
            std::cout << "screenshot of the failure: " << shot.string() << std::endl;
        }
        std::filesystem::copy_file(m_program->logFile(), dir / (stem + ".log"),
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    m_program.reset();
    m_desktop.reset();
    m_display.reset();
}

std::optional<VisibleWindow> E2eTest::WaitForFrozenScreen(std::chrono::milliseconds timeout) const {
    const QRect fullScreen(QPoint(0, 0), ScreenSize());
    return desktop().WaitForWindow(
        "quillorn", [&](const VisibleWindow& w) { return w.geometry == fullScreen; }, timeout);
}

void E2eTest::ExpectPictureBoxShows(const QRect& window, const QImage& source,
                                    const QRect& framed) {
    // Inside the box's one-pixel border the crop sits at its top-left corner.
    const QPoint inner = ControlOnScreen(window, kPictureBox).topLeft() + QPoint(1, 1);
    int mismatches = 0;
    QImage screen;
    for (int attempt = 0; attempt < 50; ++attempt) {
        screen = desktop().GrabScreen();
        ASSERT_FALSE(screen.isNull());
        mismatches = 0;
        for (int y = 0; y < framed.height(); ++y) {
            for (int x = 0; x < framed.width(); ++x) {
                mismatches += screen.pixel(inner.x() + x, inner.y() + y) !=
                              source.pixel(framed.x() + x, framed.y() + y);
            }
        }
        if (mismatches == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(mismatches, 0) << "pixels of the picture box that differ from the framed region";
    EXPECT_NE(screen.pixel(inner.x() + framed.width(), inner.y()),
              source.pixel(framed.right() + 1, framed.top()));
    EXPECT_NE(screen.pixel(inner.x(), inner.y() + framed.height()),
              source.pixel(framed.left(), framed.bottom() + 1));
}

}  // namespace quillorn::e2e
