#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/instance_claim.h"
#include "app/launch_request.h"
#include "app/program.h"
#include "app/qt_log_sink.h"
#include "app/single_instance.h"
#include "logging/log.h"
#include "settings/program_paths.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::error_code noDirectory;
    const quillorn::ParsedLaunch launch =
        quillorn::ParseLaunchArguments(arguments, std::filesystem::current_path(noDirectory));
    if (!launch.ok || launch.help) {
        if (!launch.ok) {
            std::fprintf(stderr, "quillorn: %s\n", launch.error.c_str());
        }
        std::fputs(quillorn::LaunchUsageText().data(), launch.ok ? stdout : stderr);
        return launch.ok ? 0 : 2;
    }
    // Before the toolkit starts: handing a request over must cost a second start next to nothing.
    quillorn::InstanceClaim claim =
        quillorn::ClaimInstance(quillorn::LaunchArguments(launch.request));
    if (claim.exitCode) {
        return *claim.exitCode;
    }

    // The toolkit reads none of the program's arguments: a file name must never be taken for
    // one of its options.
    int toolkitArgc = 1;
    QApplication application(toolkitArgc, argv);
    quillorn::SetProgramMetadata();
    quillorn::SetLogSink(quillorn::MakeQtLogSink());
    // The window's close request quits the loop; hidden top-level windows never keep it alive.
    QApplication::setQuitOnLastWindowClosed(false);

    quillorn::Program program(
        quillorn::SettingsPath(quillorn::ProgramDirectory(), quillorn::UserConfigDirectory()),
        quillorn::SecretKeyPath(quillorn::UserConfigDirectory()));
    program.Start(launch.request, claim.lock.held() ? std::make_unique<quillorn::SingleInstance>(
                                                          claim.socketPath, std::move(claim.lock))
                                                    : nullptr);
    QApplication::exec();
    // A recognition worker may still wait for the network. The process does not wait for it,
    // and nothing it could still reach is torn down under it: the process simply ends.
    std::fflush(nullptr);
    std::quick_exit(0);
}
