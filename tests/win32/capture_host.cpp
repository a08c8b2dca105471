// A host for the capture window, which a test drives from outside with real pointer and key
// events: capture_host FOLDER ROUNDS. For each round n (from 1) it waits for the file start-n in
// FOLDER, takes the screen with CaptureScreen (written as snapshot-n.bmp) and shows it in the
// capture window; at the end of the round it writes result-n.bmp with the framed bytes (empty for
// an empty selection) or result-n.cancelled. Every file appears whole, by a rename. Exit status
// 0 after the last round, 2 when the window cannot be made.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "win32/capture_window.h"
#include "win32/screen_capture.h"

namespace {

std::wstring folder;
int rounds = 0;
int round = 0;
bool waiting = true;
quillorn::CaptureWindow* captureWindow = nullptr;

std::wstring PathOf(const std::wstring& name) {
    return folder + L"\\" + name;
}

void WriteWhole(const std::wstring& name, const quillorn::ByteBuffer& bytes) {
    const std::wstring partial = PathOf(name + L".partial");
    {
        std::ofstream out(partial.c_str(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    MoveFileExW(partial.c_str(), PathOf(name).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void Finished(std::optional<quillorn::ByteBuffer> framed) {
    const std::wstring n = std::to_wstring(round);
    if (framed) {
        WriteWhole(L"result-" + n + L".bmp", *framed);
    } else {
        WriteWhole(L"result-" + n + L".cancelled", {});
    }
    if (round >= rounds) {
        PostQuitMessage(0);
        return;
    }
    waiting = true;
}

void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD) {
    if (!waiting) {
        return;
    }
    const std::wstring next = std::to_wstring(round + 1);
    if (GetFileAttributesW(PathOf(L"start-" + next).c_str()) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    waiting = false;
    ++round;
    quillorn::ByteBuffer snapshot = quillorn::CaptureScreen();
    WriteWhole(L"snapshot-" + next + L".bmp", snapshot);
    captureWindow->Start(std::move(snapshot), &Finished);
}

// Device pixels throughout, as the program itself asks in its manifest; per-monitor V2 first,
// which older systems (and Wine) refuse, then V1.
void BeDpiAware() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (set != nullptr && !set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 3) {
        std::fputs("usage: capture_host FOLDER ROUNDS\n", stderr);
        return 1;
    }
    folder = arguments[1];
    rounds = _wtoi(arguments[2]);
    LocalFree(arguments);
    BeDpiAware();

    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Never shown: it only owns the capture window, as the main window does in the program.
    HWND owner = CreateWindowExW(0, L"STATIC", L"capture host", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, nullptr);
    quillorn::CaptureWindow window;
    if (owner == nullptr || !window.Prepare(instance, owner)) {
        std::fprintf(stderr, "no capture window: error %lu\n", GetLastError());
        return 2;
    }
    captureWindow = &window;
    WriteWhole(L"ready", {});
    SetTimer(nullptr, 0, 50, &Poll);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
