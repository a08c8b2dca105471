#include "win32/capture_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "capture/bitmap_crop.h"
#include "win32/detail/selection_band.h"
#include "win32/detail/snapshot_surface.h"
#include "win32/resource.h"

namespace quillorn {
namespace {

constexpr wchar_t kCanvasClass[] = L"QuillornCaptureCanvas";

// Template 1100 is visible at creation; the window is made hidden instead, so that it neither
// flashes up at start-up nor takes the activation from the main window.
std::vector<std::uint8_t> HiddenTemplate(HINSTANCE instance) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDD_CAPTURE_WINDOW), RT_DIALOG);
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(instance, found) : 0;
    if (bytes == nullptr || size < 16) {
        return {};
    }
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(bytes),
                                   static_cast<const std::uint8_t*>(bytes) + size);
    // An extended template (signature 0xFFFF) has its style at offset 12, a plain one at 0.
    const bool extended = copy[2] == 0xFF && copy[3] == 0xFF;
    std::uint8_t* styleAt = copy.data() + (extended ? 12 : 0);
    DWORD style = 0;
    std::memcpy(&style, styleAt, sizeof style);
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::memcpy(styleAt, &style, sizeof style);
    return copy;
}

RECT Normalised(POINT a, POINT b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

struct CaptureWindow::State {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HWND canvas = nullptr;
    SelectionBand band;
    SnapshotSurface surface;
    ByteBuffer snapshot;
    Finished done;
    bool showing = false;
    bool dragging = false;
    POINT dragStart{};
    // The band on the canvas now, when `bandShown`.
    bool bandShown = false;
    RECT bandSelection{};

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CanvasProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);

    static HBRUSH Background() { return GetSysColorBrush(COLOR_3DFACE); }
    static COLORREF BackgroundColour() { return GetSysColor(COLOR_3DFACE); }

    // A captured pointer may leave the canvas: positions are kept on it, the far edge included,
    // as a rectangle ends before its far corner.
    POINT CanvasPoint(LPARAM lParam) const {
        RECT client{};
        GetClientRect(canvas, &client);
        return {std::clamp<LONG>(GET_X_LPARAM(lParam), 0, client.right),
                std::clamp<LONG>(GET_Y_LPARAM(lParam), 0, client.bottom)};
    }

    void OnCanvasLeftDown(POINT at) {
        dragging = true;
        dragStart = at;
        // Hold the pointer until the release, wherever it happens.
        SetCapture(canvas);
    }

    void OnCanvasMouseMove(POINT at) {
        if (!dragging) {
            return;
        }
        const RECT selection = Normalised(dragStart, at);
        if (bandShown && EqualRect(&selection, &bandSelection)) {
            return;
        }
        // A paint still due would draw over what is changed here; it goes first.
        UpdateWindow(canvas);
        HDC dc = GetDC(canvas);
        if (dc == nullptr) {
            return;
        }
        // Only the old band and outline are put back and the new ones drawn, no full repaint.
        // The band is undone while its outline is still there and the outline then restored
        // from the snapshot, so the two may touch without leaving a trace.
        if (bandShown) {
            band.DrawBand(dc, bandSelection);
            for (const RECT& strip : SelectionBand::OutlineStrips(bandSelection)) {
                surface.Paint(dc, strip, Background());
            }
        }
        band.DrawBand(dc, selection);
        band.DrawOutline(dc, selection, surface, BackgroundColour());
        bandShown = true;
        bandSelection = selection;
        ReleaseDC(canvas, dc);
    }

    void OnCanvasLeftUp(POINT at) {
        ReleaseMouse();
        // A release without a press on the canvas selects nothing. The far corner is where the
        // button came up.
        const RECT selection = dragging ? Normalised(dragStart, at) : RECT{};
        dragging = false;
        Finish(CropBitmap(snapshot, selection.left, selection.top, selection.right - selection.left,
                          selection.bottom - selection.top));
    }

    void Cancel() { Finish(std::nullopt); }

    void ReleaseMouse() const {
        if (GetCapture() == canvas) {
            ReleaseCapture();
        }
    }

    void Finish(std::optional<ByteBuffer> framed) {
        if (!showing) {
            return;
        }
        showing = false;
        dragging = false;
        ReleaseMouse();
        ShowWindow(window, SW_HIDE);
        // Taken out first: the callback may well start the next capture.
        Finished finished = std::exchange(done, nullptr);
        if (finished) {
            finished(std::move(framed));
        }
    }

    void Paint() {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(canvas, &paint);
        if (dc == nullptr) {
            return;
        }
        surface.Paint(dc, paint.rcPaint, Background());
        // The clip is the invalid region, where the picture has just been put back.
        if (bandShown) {
            band.DrawBand(dc, bandSelection);
            band.DrawOutline(dc, bandSelection, surface, BackgroundColour());
        }
        EndPaint(canvas, &paint);
    }
};

INT_PTR CALLBACK CaptureWindow::State::DialogProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        return FALSE;
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
        case WM_ERASEBKGND:
            // The canvas covers the whole window.
            SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
            return TRUE;
        case WM_COMMAND:
            // Escape, when the dialog manager sees the key before the canvas does.
            if (LOWORD(wParam) == IDCANCEL) {
                state->Cancel();
            }
            return TRUE;
        case WM_CLOSE:
            state->Cancel();
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT CALLBACK CaptureWindow::State::CanvasProc(HWND canvas, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(canvas, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(canvas, GWLP_USERDATA));
    if (state == nullptr) {
        return DefWindowProcW(canvas, message, wParam, lParam);
    }
    switch (message) {
        case WM_PAINT:
            state->Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            state->OnCanvasLeftDown(state->CanvasPoint(lParam));
            return 0;
        case WM_MOUSEMOVE:
            state->OnCanvasMouseMove(state->CanvasPoint(lParam));
            return 0;
        case WM_LBUTTONUP:
            state->OnCanvasLeftUp(state->CanvasPoint(lParam));
            return 0;
        case WM_RBUTTONUP:
            state->Cancel();
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                state->Cancel();
            }
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        default:
            return DefWindowProcW(canvas, message, wParam, lParam);
    }
}

CaptureWindow::CaptureWindow() : state_(std::make_unique<State>()) {}

CaptureWindow::~CaptureWindow() {
    if (state_->window != nullptr) {
        DestroyWindow(state_->window);
    }
}

HWND CaptureWindow::window() const {
    return state_->window;
}

bool CaptureWindow::Prepare(HINSTANCE instance, HWND owner) {
    if (state_->window != nullptr) {
        return true;
    }
    WNDCLASSEXW canvasClass{};
    canvasClass.cbSize = sizeof canvasClass;
    canvasClass.lpfnWndProc = &State::CanvasProc;
    canvasClass.hInstance = instance;
    canvasClass.hCursor = LoadCursorW(instance, MAKEINTRESOURCEW(IDC_CAPTURE_CURSOR));
    canvasClass.lpszClassName = kCanvasClass;
    if (canvasClass.hCursor == nullptr ||
        (RegisterClassExW(&canvasClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)) {
        return false;
    }
    const std::vector<std::uint8_t> dialog = HiddenTemplate(instance);
    if (dialog.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    // Owned, so that it has no taskbar button of its own.
    HWND window = CreateDialogIndirectParamW(
        instance, reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner, &State::DialogProc,
        reinterpret_cast<LPARAM>(state_.get()));
    if (window == nullptr) {
        return false;
    }
    HWND canvas = CreateWindowExW(0, kCanvasClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                                  nullptr, instance, state_.get());
    if (canvas == nullptr) {
        const DWORD error = GetLastError();
        DestroyWindow(window);
        SetLastError(error);
        return false;
    }
    state_->instance = instance;
    state_->window = window;
    state_->canvas = canvas;
    return true;
}

void CaptureWindow::Start(ByteBuffer snapshot, Finished done) {
    State& s = *state_;
    // A capture still on the screen ends as cancelled before the next one begins.
    s.Cancel();
    if (s.window == nullptr) {
        if (done) {
            done(std::nullopt);
        }
        return;
    }
    s.snapshot = std::move(snapshot);
    s.surface.Load(s.snapshot);
    s.done = std::move(done);
    s.dragging = false;
    s.bandShown = false;
    s.showing = true;

    // Every monitor: the virtual screen, whose top-left is the snapshot's top-left pixel.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    SetWindowPos(s.window, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE);
    MoveWindow(s.canvas, 0, 0, width, height, FALSE);
    InvalidateRect(s.canvas, nullptr, FALSE);
    ShowWindow(s.window, SW_SHOW);
    SetWindowPos(s.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(s.window);
    SetFocus(s.canvas);
    UpdateWindow(s.canvas);
}

}  // namespace quillorn
