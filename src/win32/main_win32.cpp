// quillorn.exe: the main dialog from start-up to exit.
#include <windows.h>
// windows.h first: the API headers build on its types.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "settings/program_paths.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "win32/main_dialog.h"

namespace {

using SetAwarenessContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);

// Per-monitor awareness, version 2 where the system has it (the manifest asks for it too), else
// version 1; a system that refuses both leaves the program as it started. Looked up at run time:
// older systems lack the call.
void UseMonitorDpi() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto set = user32 != nullptr
                         ? reinterpret_cast<SetAwarenessContext>(reinterpret_cast<void*>(
                               GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                         : nullptr;
    if (set == nullptr) {
        return;
    }
    if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == FALSE) {
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
}

// What one start asks for: at most one picture file to open ("--" ends the options).
struct Launch {
    bool ok = false;
    bool help = false;
    std::wstring error;
    std::filesystem::path picture;
};

constexpr wchar_t kUsage[] =
    L"Usage: quillorn [FILE]\n"
    L"\n"
    L"  FILE        a picture (PNG, JPEG, BMP) to show and recognise in the window\n"
    L"  -h, --help  this text\n";

Launch ParseArguments() {
    Launch launch;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        launch.error = L"the command line could not be read";
        return launch;
    }
    bool optionsEnded = false;
    for (int i = 1; i < count && launch.error.empty(); ++i) {
        const std::wstring argument = arguments[i];
        if (!optionsEnded && argument == L"--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == L"--help" || argument == L"-h")) {
            launch.help = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == L'-') {
            launch.error = L"unknown option " + argument;
        } else if (!launch.picture.empty()) {
            launch.error = L"only one picture file can be opened at a time";
        } else if (argument.empty()) {
            launch.error = L"an empty file name";
        } else {
            std::error_code ignored;
            launch.picture = std::filesystem::absolute(argument, ignored).lexically_normal();
        }
    }
    LocalFree(arguments);
    launch.ok = launch.error.empty();
    return launch;
}

// Everything the dialog worked on goes in the order it was made: the window's objects, then the
// settings.
void ReleaseAll(std::unique_ptr<quillorn::MainDialog>& dialog,
                std::shared_ptr<quillorn::Settings>& settings) {
    dialog.reset();
    settings.reset();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    UseMonitorDpi();
    const Launch launch = ParseArguments();
    if (!launch.ok || launch.help) {
        // No console to write to: the words go in a box.
        const std::wstring text = launch.ok ? kUsage : launch.error + L"\n\n" + kUsage;
        MessageBoxW(nullptr, text.c_str(), L"Quillorn", launch.ok ? MB_OK : MB_OK | MB_ICONERROR);
        return launch.ok ? 0 : 2;
    }
    // The link control exists only once its class is registered, and the dialog cannot be built
    // without it; the tooltip of the picture box is a common control too.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_LINK_CLASS | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The shell's "open" verb and the image decoder want COM on the GUI thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    auto settings = std::make_shared<quillorn::Settings>(
        quillorn::SettingsPath(quillorn::ProgramDirectory(), quillorn::UserConfigDirectory()),
        quillorn::MakeSecretProtector({}));
    auto dialog = std::make_unique<quillorn::MainDialog>(instance, settings, launch.picture);
    dialog->Run();
    ReleaseAll(dialog, settings);
    // A recognition worker may still wait for the network. The process does not wait for it, and
    // nothing it could still reach is torn down under it: the process simply ends, without the
    // exit-time clean-up of the runtime and the system libraries the worker may be inside.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
