#pragma once

#include "codec/byte_buffer.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillorn {

// Where one screen lies in a snapshot. A back end that returns the whole desktop of several
// screens gives one entry per screen; the pixels of a screen need not be its device pixels (a
// compositor may render the picture at another scale), so the capture window maps its own
// coordinates by the ratio of `pixels` to the screen's size.
struct SnapshotScreen {
    QPointer<QScreen> screen;
    QRect pixels;
};

// How a snapshot request ended.
struct SnapshotResult {
    enum class Status {
        kTaken,      // the snapshot buffer holds the picture
        kCancelled,  // the user declined (a portal's dialog): nothing to show or say
        kFailed,     // no picture; `reason` says why
    };
    Status status = Status::kFailed;
    // Why no picture was taken, in words a user can read (UTF-8).
    std::string reason;
    // The screens the picture covers; empty unless taken.
    std::vector<SnapshotScreen> screens;
};

// One way of taking a snapshot of the screen. Back ends differ by window system; the bytes they
// give are the same. Used on the GUI thread only.
class ScreenCapture : public QObject {
    Q_OBJECT

public:
    ~ScreenCapture() override = default;

    // A short name for the log ("MIT-SHM", "desktop portal", ...).
    virtual std::string_view name() const = 0;

    // The whole desktop, the bounding box of every screen in device pixels, as a BMP file: 54-byte
    // header, 32 bits per pixel, rows bottom-up, image size = stride * height, no colour table.
    // Empty when no snapshot could be taken at once, which includes every back end that answers
    // only later (see RequestSnapshot).
    virtual ByteBuffer CaptureScreen() = 0;

    // The same snapshot written into `snapshot`, whose storage a back end may reuse: a 4K
    // snapshot is 33 MB, and memory fresh from the kernel costs a page fault per page on first
    // touch, which is most of a capture's time. The old contents are gone before the new
    // snapshot is taken, so two snapshots never coexist. Empty when no snapshot could be taken.
    virtual void CaptureScreenInto(ByteBuffer& snapshot) {
        ByteBuffer().swap(snapshot);
        snapshot = CaptureScreen();
    }

    // Starts a snapshot into `snapshot` and ends with exactly one snapshotFinished, which a back
    // end that can answer at once emits before returning and one that waits for another process
    // emits later from the event loop, never blocking it. `snapshot` must stay alive, and is not
    // to be touched, until then. A new request while one is pending is ignored.
    virtual void RequestSnapshot(ByteBuffer& snapshot);

signals:
    void snapshotFinished(const quillorn::SnapshotResult& result);

protected:
    // The result of a synchronous snapshot of the whole desktop, with each screen's place in it;
    // `reason` if it failed.
    static SnapshotResult DesktopResult(const ByteBuffer& snapshot, std::string reason);
};

// The back end for a session in which no snapshot can be taken: every request fails with the
// reason given.
std::unique_ptr<ScreenCapture> MakeNullScreenCapture(std::string reason);

// The best back end for the window system the application runs on, chosen at run time; the
// choice and every back end refused on the way are logged with their reasons. When none can
// serve, the null back end with the reason of the first refusal. Needs a QGuiApplication.
std::unique_ptr<ScreenCapture> MakeScreenCapture();

}  // namespace quillorn
