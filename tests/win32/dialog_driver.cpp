// Drives a running quillorn.exe from outside, as another program on the same desktop can: finds
// its windows, types into and reads its controls, clicks its buttons and reads its picture box.
// One command a run, for tests/windows/program_test.py; texts in and out are UTF-8, answers go to
// standard output, and the exit status is 0 when the command's condition held.
//
//   dialog_driver find TIMEOUT_MS             wait for the visible main window; prints its handle
//   dialog_driver wait-capture TIMEOUT_MS     wait for the frozen screen over the whole screen
//   dialog_driver wait-main TIMEOUT_MS        wait for the main window to be shown again
//   dialog_driver set-text ID TEXT            WM_SETTEXT to control ID
//   dialog_driver get-text ID                 WM_GETTEXT of control ID
//   dialog_driver wait-text ID TEXT TIMEOUT_MS    wait for control ID to hold TEXT; prints the last
//   dialog_driver click ID                    BM_CLICK on control ID
//   dialog_driver rect ID                     control ID's rectangle on the screen: left top right
//   bottom dialog_driver state ID                    "enabled" or "disabled", "checked" or
//   "unchecked",
//                                             "visible" or "hidden"
//   dialog_driver wait-enabled ID 0|1 TIMEOUT_MS
//   dialog_driver picture FILE                the picture box as a 24-bit BMP file (see
//                                             SavePicture), or exit status 3 when it holds none
//   dialog_driver message-box TIMEOUT_MS      wait for the box titled "信息"; prints its text
//   dialog_driver close-message-box           clicks the box's OK button
//   dialog_driver close                       the close box of the main window (SC_CLOSE)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kMainTitle[] = L"Quillorn";
constexpr wchar_t kMessageTitle[] = L"信息";
constexpr int kPictureBox = 1001;

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

void Print(const std::wstring& text) {
    const std::string bytes = Utf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

int Fail(const std::wstring& why) {
    const std::string bytes = Utf8(why + L"\n");
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    return 1;
}

std::wstring TextOf(HWND window) {
    // WM_GETTEXT is carried across processes with its buffer; GetWindowText would not ask a
    // control of another process for its text.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

// Polls `condition` every 50 ms until it holds or `timeoutMs` have passed.
template <typename Condition>
bool WaitFor(DWORD timeoutMs, Condition condition) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(50);
    }
}

HWND FindVisible(const wchar_t* title) {
    HWND window = FindWindowW(L"#32770", title);
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

// The main window whether shown or not.
HWND MainWindow() {
    return FindWindowW(L"#32770", kMainTitle);
}

struct ProcessWindows {
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<ProcessWindows*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == found->process) {
        found->windows.push_back(window);
    }
    return TRUE;
}

// A visible window of the program that covers the whole virtual screen.
HWND CaptureWindow() {
    HWND main = MainWindow();
    if (main == nullptr) {
        return nullptr;
    }
    ProcessWindows found{0, {}};
    GetWindowThreadProcessId(main, &found.process);
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&found));
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    for (HWND window : found.windows) {
        RECT rect{};
        if (window != main && IsWindowVisible(window) && GetWindowRect(window, &rect) &&
            EqualRect(&rect, &screen)) {
            return window;
        }
    }
    return nullptr;
}

HWND Control(const std::wstring& id) {
    HWND main = MainWindow();
    return main != nullptr ? GetDlgItem(main, std::stoi(id)) : nullptr;
}

DWORD Milliseconds(const std::wstring& text) {
    return static_cast<DWORD>(std::stoul(text));
}

void PutLittleEndian(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value,
                     int bytes) {
    for (int i = 0; i < bytes; ++i) {
        file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

bool WriteBmp(const std::wstring& file, int width, int height,
              const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> bmp(54, 0);
    bmp.insert(bmp.end(), rows.begin(), rows.end());
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLittleEndian(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
    PutLittleEndian(bmp, 10, 54, 4);
    PutLittleEndian(bmp, 14, 40, 4);
    PutLittleEndian(bmp, 18, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(bmp, 22, static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(bmp, 26, 1, 2);
    PutLittleEndian(bmp, 28, 24, 2);
    std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    return static_cast<bool>(out);
}

// The rows of `bitmap` as bottom-up 24-bit pixels; false when this process cannot read it.
bool ReadRows(HDC dc, HBITMAP bitmap, int& width, int& height, std::vector<std::uint8_t>& rows) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (GetDIBits(dc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) == 0) {
        return false;
    }
    width = info.bmiHeader.biWidth;
    height = std::abs(info.bmiHeader.biHeight);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    rows.assign(rowBytes * static_cast<std::size_t>(height), 0);
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file keeps its rows
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = 0;
    return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), rows.data(), &info,
                     DIB_RGB_COLORS) == height;
}

// STM_GETIMAGE hands over the control's own bitmap handle, read with GetDIBits: "bitmap". Where
// the system keeps a program's bitmaps to itself (Wine does), the box's client area is read
// from the screen instead, as the user sees it: "screen". Exit status 3: the box holds no bitmap.
int SavePicture(const std::wstring& file) {
    HWND box = Control(std::to_wstring(kPictureBox));
    if (box == nullptr) {
        return Fail(L"no picture box");
    }
    auto* bitmap = reinterpret_cast<HBITMAP>(SendMessageW(box, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (bitmap == nullptr) {
        return 3;
    }
    HDC screen = GetDC(nullptr);
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rows;
    const bool own = ReadRows(screen, bitmap, width, height, rows);
    if (!own) {
        RECT client{};
        GetClientRect(box, &client);
        MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&client), 2);
        width = client.right - client.left;
        height = client.bottom - client.top;
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP shot = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = SelectObject(memory, shot);
        BitBlt(memory, 0, 0, width, height, screen, client.left, client.top, SRCCOPY);
        SelectObject(memory, old);
        const bool read = ReadRows(screen, shot, width, height, rows);
        DeleteObject(shot);
        DeleteDC(memory);
        if (!read) {
            ReleaseDC(nullptr, screen);
            return Fail(L"the picture box cannot be read");
        }
    }
    ReleaseDC(nullptr, screen);
    if (!WriteBmp(file, width, height, rows)) {
        return Fail(L"the picture could not be written");
    }
    Print(own ? L"bitmap\n" : L"screen\n");
    return 0;
}

int Run(const std::vector<std::wstring>& args) {
    const std::wstring& command = args.at(0);
    if (command == L"find" || command == L"wait-main") {
        HWND found = nullptr;
        if (!WaitFor(Milliseconds(args.at(1)), [&] { return (found = FindVisible(kMainTitle)); })) {
            return Fail(L"no visible main window");
        }
        Print(std::to_wstring(reinterpret_cast<std::uintptr_t>(found)) + L"\n");
        return 0;
    }
    if (command == L"wait-capture") {
        return WaitFor(Milliseconds(args.at(1)), [] { return CaptureWindow() != nullptr; })
                   ? 0
                   : Fail(L"no frozen screen over the whole screen");
    }
    if (command == L"set-text") {
        HWND control = Control(args.at(1));
        return control != nullptr && SendMessageW(control, WM_SETTEXT, 0,
                                                  reinterpret_cast<LPARAM>(args.at(2).c_str()))
                   ? 0
                   : Fail(L"the text was not set");
    }
    if (command == L"get-text") {
        HWND control = Control(args.at(1));
        if (control == nullptr) {
            return Fail(L"no such control");
        }
        Print(TextOf(control));
        return 0;
    }
    if (command == L"wait-text") {
        std::wstring last;
        const bool held = WaitFor(Milliseconds(args.at(3)), [&] {
            HWND control = Control(args.at(1));
            last = control != nullptr ? TextOf(control) : L"<no control>";
            return last == args.at(2);
        });
        Print(last);
        return held ? 0 : 1;
    }
    if (command == L"click") {
        HWND control = Control(args.at(1));
        if (control == nullptr) {
            return Fail(L"no such control");
        }
        // Posted: a click whose handler waits (a message box) must not hold the driver.
        return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : Fail(L"the click was not sent");
    }
    if (command == L"rect") {
        HWND control = Control(args.at(1));
        RECT rect{};
        if (control == nullptr || !GetWindowRect(control, &rect)) {
            return Fail(L"no such control");
        }
        Print(std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
              std::to_wstring(rect.right) + L" " + std::to_wstring(rect.bottom) + L"\n");
        return 0;
    }
    if (command == L"state") {
        HWND control = Control(args.at(1));
        if (control == nullptr) {
            return Fail(L"no such control");
        }
        const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        Print(std::wstring(IsWindowEnabled(control) ? L"enabled" : L"disabled") +
              (checked ? L" checked" : L" unchecked") +
              (IsWindowVisible(control) ? L" visible\n" : L" hidden\n"));
        return 0;
    }
    if (command == L"wait-enabled") {
        const bool wanted = args.at(2) == L"1";
        return WaitFor(Milliseconds(args.at(3)),
                       [&] {
                           HWND control = Control(args.at(1));
                           return control != nullptr &&
                                  (IsWindowEnabled(control) != FALSE) == wanted;
                       })
                   ? 0
                   : Fail(L"the control did not reach that state");
    }
    if (command == L"picture") {
        return SavePicture(args.at(1));
    }
    if (command == L"message-box") {
        HWND box = nullptr;
        if (!WaitFor(Milliseconds(args.at(1)),
                     [&] { return (box = FindVisible(kMessageTitle)); })) {
            return Fail(L"no message box titled 信息");
        }
        // The box's text is its static control 0xFFFF.
        HWND text = GetDlgItem(box, 0xFFFF);
        Print(text != nullptr ? TextOf(text) : L"");
        return 0;
    }
    if (command == L"close-message-box") {
        HWND box = FindVisible(kMessageTitle);
        HWND ok = box != nullptr ? GetDlgItem(box, IDOK) : nullptr;
        return ok != nullptr && PostMessageW(ok, BM_CLICK, 0, 0) ? 0 : Fail(L"no OK button");
    }
    if (command == L"close") {
        HWND main = MainWindow();
        return main != nullptr && PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0)
                   ? 0
                   : Fail(L"no main window");
    }
    return Fail(L"unknown command " + command);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Texts go out as they are: a text-mode stream would turn the controls' CR LF into CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (argc < 2) {
        return Fail(L"usage: dialog_driver COMMAND ARGUMENTS...");
    }
    try {
        return Run(std::vector<std::wstring>(argv + 1, argv + argc));
    } catch (const std::exception&) {
        return Fail(L"bad arguments");
    }
}
