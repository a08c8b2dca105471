#include "e2e_test.h"

#include <QString>

#include <filesystem>

#ifndef QUILLORN_E2E_ARTIFACTS
#error "QUILLORN_E2E_ARTIFACTS must name the folder for failure screenshots"
#endif

namespace quillorn::e2e {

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

}  // namespace quillorn::e2e
