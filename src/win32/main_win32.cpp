// quillorn.exe: the main dialog from start-up to exit.
#include <windows.h>
// windows.h first: the API headers build on its types.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>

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
    auto dialog = std::make_unique<quillorn::MainDialog>(instance, settings);
    dialog->Run();
    ReleaseAll(dialog, settings);
    // A recognition worker may still wait for the network. The process does not wait for it, and
    // nothing it could still reach is torn down under it: the process simply ends, without the
    // exit-time clean-up of the runtime and the system libraries the worker may be inside.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
