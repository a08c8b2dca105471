#pragma once

#include <QWidget>

namespace quillorn {

class CaptureCanvas;

// A borderless window that covers one screen with a capture canvas, the canvas always filling
// it: the compositor may give a full-screen window its size only after it is shown.
class ScreenCover : public QWidget {
public:
    ScreenCover();
    CaptureCanvas* canvas() const { return m_canvas; }

    // Shows the window over `screen`: placed at the screen's geometry where windows have global
    // positions, full screen on that output where the compositor places them (Wayland).
    void CoverScreen(QScreen* screen);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CaptureCanvas* m_canvas;
};

}  // namespace quillorn
