#include "capture/screen_capture.h"

#include "capture/detail/snapshot_bitmap.h"

#include <QGuiApplication>

namespace quillorn {

void ScreenCapture::RequestSnapshot(ByteBuffer& snapshot) {
    CaptureScreenInto(snapshot);
    emit snapshotFinished(PrimaryScreenResult(snapshot, "没有得到屏幕内容"));
}

SnapshotResult ScreenCapture::PrimaryScreenResult(const ByteBuffer& snapshot, std::string reason) {
    const SnapshotView view = ViewSnapshot(snapshot);
    if (view.rows.isNull()) {
        return {SnapshotResult::Status::kFailed, std::move(reason), {}};
    }
    return {
        SnapshotResult::Status::kTaken, {}, {{QGuiApplication::primaryScreen(), view.rows.rect()}}};
}

}  // namespace quillorn
