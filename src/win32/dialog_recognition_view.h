#pragma once

#include <memory>

#include "recognition/recognition_view.h"
#include "win32/dialog_bridge.h"

namespace quillorn {

class MainDialog;

// The main dialog as a worker sees it: every read and write is carried out on the GUI thread
// through the run's own bridge while the worker waits. After the dialog has closed, reads give
// empty values and writes are dropped.
class DialogRecognitionView final : public RecognitionView {
public:
    DialogRecognitionView(std::shared_ptr<DialogBridge> bridge, MainDialog* dialog);

    AnsiText ReadSecretKey() override;
    AnsiText ReadApiKey() override;
    bool IsRenewTokenChecked() override;
    std::shared_ptr<const ByteBuffer> TakeCurrentImage() override;
    void SetResultText(const Utf8Text& text) override;
    void EnableRecognitionButtons() override;
    void ShowMessage(const Utf8Text& text) override;
    void ShowNotice(const Utf8Text& text) override;

private:
    std::shared_ptr<DialogBridge> m_bridge;
    MainDialog* m_dialog;
};

}  // namespace quillorn
