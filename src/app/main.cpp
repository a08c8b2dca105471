#include <QApplication>

#include "app/program.h"
#include "app/settings.h"

int main(int argc, char* argv[]) {
    // The program takes no arguments of its own; QApplication reads only the toolkit's options.
    QApplication application(argc, argv);
    quillorn::SetProgramMetadata();
    // The window's close request quits the loop; hidden top-level windows never keep it alive.
    QApplication::setQuitOnLastWindowClosed(false);

    quillorn::Program program(
        quillorn::SettingsPath(quillorn::ProgramDirectory(), quillorn::UserConfigDirectory()),
        quillorn::UserConfigDirectory() / "secret.key");
    program.Start();
    QApplication::exec();
    program.ReleaseAll();
    return 0;
}
