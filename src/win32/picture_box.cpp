#include "win32/picture_box.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "recognition/decoded_picture.h"

namespace quillorn {
namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr UINT_PTR kTipId = 1;
constexpr std::size_t kBmpHeaderBytes = 54;

std::uint32_t ReadLittleEndian(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

BITMAPINFO Rgb24Info(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as the decoder's BMP holds its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A 24-bit DIB section: the static control draws it as it is, where a 32-bit one would be
// alpha-blended by the version 6 controls.
HBITMAP MakeDibSection(int width, int height, void** pixels) {
    const BITMAPINFO info = Rgb24Info(width, height);
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
}

// The decoder's plain 24-bit BMP as a bitmap of its own size.
HBITMAP BitmapFromPlainBmp(const std::vector<std::uint8_t>& bmp, int& width, int& height) {
    if (bmp.size() < kBmpHeaderBytes) {
        return nullptr;
    }
    width = static_cast<int>(ReadLittleEndian(bmp.data() + 18));
    height = static_cast<int>(ReadLittleEndian(bmp.data() + 22));
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    if (width <= 0 || height <= 0 ||
        bmp.size() < kBmpHeaderBytes + rowBytes * static_cast<std::size_t>(height)) {
        return nullptr;
    }
    void* pixels = nullptr;
    HBITMAP bitmap = MakeDibSection(width, height, &pixels);
    if (bitmap != nullptr && pixels != nullptr) {
        std::memcpy(pixels, bmp.data() + kBmpHeaderBytes,
                    rowBytes * static_cast<std::size_t>(height));
    }
    return bitmap;
}

// `bitmap` scaled down to fit `room`, keeping its proportions; `bitmap` itself when it fits.
HBITMAP FittedInto(HBITMAP bitmap, int width, int height, SIZE room) {
    if (room.cx <= 0 || room.cy <= 0 || (width <= room.cx && height <= room.cy)) {
        return bitmap;
    }
    const double scale =
        std::min(static_cast<double>(room.cx) / width, static_cast<double>(room.cy) / height);
    const int fittedWidth = std::max(1, static_cast<int>(width * scale));
    const int fittedHeight = std::max(1, static_cast<int>(height * scale));
    void* pixels = nullptr;
    HBITMAP fitted = MakeDibSection(fittedWidth, fittedHeight, &pixels);
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    bool drawn = false;
    if (fitted != nullptr && source != nullptr && target != nullptr) {
        HGDIOBJ oldSource = SelectObject(source, bitmap);
        HGDIOBJ oldTarget = SelectObject(target, fitted);
        // Halftone averages the pixels each target pixel covers, so text stays legible.
        SetStretchBltMode(target, HALFTONE);
        SetBrushOrgEx(target, 0, 0, nullptr);
        drawn = StretchBlt(target, 0, 0, fittedWidth, fittedHeight, source, 0, 0, width, height,
                           SRCCOPY) != FALSE;
        SelectObject(source, oldSource);
        SelectObject(target, oldTarget);
    }
    if (source != nullptr) {
        DeleteDC(source);
    }
    if (target != nullptr) {
        DeleteDC(target);
    }
    if (!drawn) {
        if (fitted != nullptr) {
            DeleteObject(fitted);
        }
        return bitmap;
    }
    DeleteObject(bitmap);
    return fitted;
}

// The box's own painting: the bitmap at its natural size from the top-left corner, the rest in
// the button-face colour. The control keeps the bitmap, so it still answers STM_GETIMAGE.
LRESULT CALLBACK PaintProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                           DWORD_PTR /*data*/) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(box, &paint);
            if (dc == nullptr) {
                return 0;
            }
            RECT client{};
            GetClientRect(box, &client);
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            auto* bitmap =
                reinterpret_cast<HBITMAP>(DefSubclassProc(box, STM_GETIMAGE, IMAGE_BITMAP, 0));
            BITMAP info{};
            if (bitmap != nullptr && GetObjectW(bitmap, sizeof info, &info) != 0) {
                HDC memory = CreateCompatibleDC(dc);
                if (memory != nullptr) {
                    HGDIOBJ old = SelectObject(memory, bitmap);
                    BitBlt(dc, 0, 0, std::min<LONG>(info.bmWidth, client.right),
                           std::min<LONG>(info.bmHeight, client.bottom), memory, 0, 0, SRCCOPY);
                    SelectObject(memory, old);
                    DeleteDC(memory);
                }
            }
            EndPaint(box, &paint);
            return 0;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(box, &PaintProc, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

PictureBox::~PictureBox() {
    if (m_tip != nullptr) {
        DestroyWindow(m_tip);
    }
}

void PictureBox::Bind(HWND dialog, HWND box) {
    m_dialog = dialog;
    m_box = box;
    // The thin border, added to the template's style; the frame is drawn anew.
    SetWindowLongPtrW(box, GWL_STYLE, GetWindowLongPtrW(box, GWL_STYLE) | WS_BORDER);
    SetWindowPos(box, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowSubclass(box, &PaintProc, kSubclassId, 0);

    // The box lets the pointer through to the dialog, so the tip is a region of the dialog.
    m_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog,
                            nullptr, nullptr, nullptr);
    if (m_tip != nullptr) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = dialog;
        tool.uId = kTipId;
        GetWindowRect(box, &tool.rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&tool.rect), 2);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void PictureBox::Show(const ByteBuffer& image) {
    if (m_box == nullptr) {
        return;
    }
    const DecodedPicture decoded = image.empty() ? DecodedPicture{} : DecodeToPlainBmp(image);
    int width = 0;
    int height = 0;
    HBITMAP bitmap = decoded.ok ? BitmapFromPlainBmp(decoded.bmp, width, height) : nullptr;
    if (bitmap == nullptr) {
        SetBitmap(nullptr);
        SetTip(L"");
        return;
    }
    RECT client{};
    GetClientRect(m_box, &client);
    SetBitmap(FittedInto(bitmap, width, height, SIZE{client.right, client.bottom}));
    const std::wstring size = std::to_wstring(width) + L" × " + std::to_wstring(height) + L" 像素";
    SetTip(size.c_str());
}

void PictureBox::SetBitmap(HBITMAP bitmap) {
    auto* previous = reinterpret_cast<HBITMAP>(
        SendMessageW(m_box, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (previous != nullptr && previous != bitmap) {
        DeleteObject(previous);
    }
    // A control that keeps a copy of its own leaves ours to us.
    if (bitmap != nullptr &&
        reinterpret_cast<HBITMAP>(SendMessageW(m_box, STM_GETIMAGE, IMAGE_BITMAP, 0)) != bitmap) {
        DeleteObject(bitmap);
    }
    InvalidateRect(m_box, nullptr, TRUE);
}

void PictureBox::SetTip(const wchar_t* text) {
    if (m_tip == nullptr) {
        return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_dialog;
    tool.uId = kTipId;
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace quillorn
