#pragma once

#include "codec/byte_buffer.h"

#include <memory>

namespace quillorn {

// One way of taking a snapshot of the primary display. Back ends differ by window system; the
// bytes they give are the same.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The whole primary display as a BMP file: 54-byte header, 32 bits per pixel, rows bottom-up,
    // image size = stride * height, no colour table. Empty when no snapshot could be taken.
    virtual ByteBuffer CaptureScreen() = 0;

    // The same snapshot written into `snapshot`, whose storage a back end may reuse: a 4K
    // snapshot is 33 MB, and memory fresh from the kernel costs a page fault per page on first
    // touch, which is most of a capture's time. The old contents are gone before the new
    // snapshot is taken, so two snapshots never coexist. Empty when no snapshot could be taken.
    virtual void CaptureScreenInto(ByteBuffer& snapshot) {
        ByteBuffer().swap(snapshot);
        snapshot = CaptureScreen();
    }
};

// The best back end for the window system the application runs on, chosen at run time. Needs a
// QGuiApplication.
std::unique_ptr<ScreenCapture> MakeScreenCapture();

}  // namespace quillorn
