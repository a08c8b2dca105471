#include "capture/screen_capture.h"

namespace quillorn {

namespace {

class NullScreenCapture final : public ScreenCapture {
public:
    explicit NullScreenCapture(std::string reason) : m_reason(std::move(reason)) {}

    std::string_view name() const override { return "none"; }
    ByteBuffer CaptureScreen() override { return {}; }
    void RequestSnapshot(ByteBuffer& snapshot) override {
        ByteBuffer().swap(snapshot);
        emit snapshotFinished({SnapshotResult::Status::kFailed, m_reason, {}});
    }

private:
    std::string m_reason;
};

}  // namespace

std::unique_ptr<ScreenCapture> MakeNullScreenCapture(std::string reason) {
    return std::make_unique<NullScreenCapture>(std::move(reason));
}

}  // namespace quillorn
