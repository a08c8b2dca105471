#include "capture/screen_capture.h"

#include "capture/detail/desktop_pixels.h"
#include "capture/detail/snapshot_bitmap.h"

namespace quillorn {

void ScreenCapture::RequestSnapshot(ByteBuffer& snapshot) {
    CaptureScreenInto(snapshot);
    emit snapshotFinished(DesktopResult(snapshot, "没有得到屏幕内容"));
}

SnapshotResult ScreenCapture::DesktopResult(const ByteBuffer& snapshot, std::string reason) {
    const SnapshotView view = ViewSnapshot(snapshot);
    if (view.rows.isNull()) {
        return {SnapshotResult::Status::kFailed, std::move(reason), {}};
    }
    return {SnapshotResult::Status::kTaken,
            {},
            ScreensInPicture(QRect(DesktopDevicePixels().topLeft(), view.rows.size()))};
}

}  // namespace quillorn
