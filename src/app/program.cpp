#include "app/program.h"

#include <QApplication>

#include "app/app_state.h"
#include "app/main_window.h"
#include "capture/screen_capture.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"

#ifndef QUILLORN_VERSION
#error "QUILLORN_VERSION must be defined by the build"
#endif

namespace quillorn {

void SetProgramMetadata() {
    QCoreApplication::setApplicationName(QStringLiteral("Quillorn"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillorn"));
}

Program::Program(const std::filesystem::path& settingsPath, const std::filesystem::path& keyFile)
    : m_state(std::make_unique<AppState>(
          std::make_shared<Settings>(settingsPath, MakeSecretProtector(keyFile.string())))) {}

Program::~Program() {
    ReleaseAll();
}

void Program::Start() {
    m_mainWindow = std::make_unique<MainWindow>(*m_state, MakeScreenCapture());
    QObject::connect(m_mainWindow.get(), &MainWindow::closed, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    m_mainWindow->show();
}

void Program::ReleaseAll() {
    m_mainWindow.reset();
    m_state.reset();
}

}  // namespace quillorn
