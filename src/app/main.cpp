#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "app/qt_log_sink.h"
#include "logging/log.h"
#include "settings/program_paths.h"

int main(int argc, char* argv[]) {
    // The program takes no arguments of its own; QApplication reads only the toolkit's options.
    QApplication application(argc, argv);
    quillorn::SetProgramMetadata();
    quillorn::SetLogSink(quillorn::MakeQtLogSink());
    // The window's close request quits the loop; hidden top-level windows never keep it alive.
    QApplication::setQuitOnLastWindowClosed(false);

    quillorn::Program program(
        quillorn::SettingsPath(quillorn::ProgramDirectory(), quillorn::UserConfigDirectory()),
        quillorn::SecretKeyPath(quillorn::UserConfigDirectory()));
    program.Start();
    QApplication::exec();
    // A recognition worker may still wait for the network. The process does not wait for it,
    // and nothing it could still reach is torn down under it: the process simply ends.
    std::fflush(nullptr);
    std::quick_exit(0);
}
