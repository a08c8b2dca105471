#pragma once

#include <windows.h>

#include "codec/byte_buffer.h"

namespace quillorn {

// The static picture control of the main window, drawing its bitmap at natural size from the
// top-left corner inside a thin border (the template's centring is not used), with the picture's
// size in a tooltip. A picture larger than the box is scaled down to fit, keeping its proportions,
// so that the user sees all they framed.
class PictureBox {
public:
    PictureBox() = default;
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;
    ~PictureBox();

    // Takes over the control: its border, its painting and the tooltip on `dialog`.
    void Bind(HWND dialog, HWND box);
    // Shows the picture of an image file's bytes (any format the image decoder reads); an empty or
    // unreadable one clears the box.
    void Show(const ByteBuffer& image);

private:
    void SetBitmap(HBITMAP bitmap);
    void SetTip(const wchar_t* text);

    HWND m_dialog = nullptr;
    HWND m_box = nullptr;
    HWND m_tip = nullptr;
};

}  // namespace quillorn
