#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "codec/byte_buffer.h"

namespace quillorn {

// The frozen screen: a borderless top-most popup from dialog template 1100 covering the whole
// virtual screen (every monitor), painting the snapshot 1:1 in device pixels, with the red
// NOT-XOR band, cursor 101, and the selection rules of the Linux program.
class CaptureWindow {
public:
    // The end of one capture: nullopt when the user cancelled (right button or Escape); otherwise
    // the framed region as the crop's BMP bytes, empty when the selection had no area or the
    // snapshot was empty.
    using Finished = std::function<void(std::optional<ByteBuffer> framed)>;

    CaptureWindow();
    CaptureWindow(const CaptureWindow&) = delete;
    CaptureWindow& operator=(const CaptureWindow&) = delete;

    // Creates the window once, hidden. False (with GetLastError set) when it could not be made.
    bool Prepare(HINSTANCE instance, HWND owner);
    // Shows `snapshot` (the BMP bytes of CaptureScreen(), src/win32/screen_capture.h; may be empty)
    // frozen over every monitor and returns at once; `done` is called once, on the GUI thread,
    // after the window has been hidden again.
    void Start(ByteBuffer snapshot, Finished done);
    HWND window() const;  // for tests and for the owner
    ~CaptureWindow();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillorn
