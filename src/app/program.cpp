#include "app/program.h"

#include <QApplication>

#include "app/app_state.h"
#include "app/desktop_session.h"
#include "app/main_window.h"
#include "app/single_instance.h"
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

void Program::Start(const LaunchRequest& request, std::unique_ptr<SingleInstance> instance) {
    m_mainWindow = std::make_unique<MainWindow>(*m_state, MakeScreenCapture());
    QObject::connect(m_mainWindow.get(), &MainWindow::closed, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    m_session = new DesktopSession(*m_mainWindow, m_state->settings().path());
    m_instance = std::move(instance);
    if (m_instance) {
        QObject::connect(m_instance.get(), &SingleInstance::requestReceived, m_session,
                         [session = m_session](const std::vector<std::string>& arguments) {
                             const std::vector<std::string_view> views(arguments.begin(),
                                                                       arguments.end());
                             // The sender made its file names absolute already.
                             const ParsedLaunch parsed = ParseLaunchArguments(views, "/");
                             if (parsed.ok && !parsed.help) {
                                 session->Handle(parsed.request, false);
                             }
                         });
        m_instance->Listen();
    }
    m_session->Handle(request, true);
}

void Program::ReleaseAll() {
    m_instance.reset();
    m_session = nullptr;
    m_mainWindow.reset();
    m_state.reset();
}

}  // namespace quillorn
