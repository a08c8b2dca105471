#pragma once

#include <memory>

#include "app/gui_bridge.h"
#include "recognition/recognition_view.h"

namespace quillorn {

class MainWindow;

// The main window as a worker sees it: every read and write is carried out on the GUI thread
// through the run's own bridge while the worker waits. After the window has closed or the user
// has cancelled the run, reads give empty values and writes are dropped.
class WindowRecognitionView final : public RecognitionView {
public:
    WindowRecognitionView(std::shared_ptr<GuiBridge> bridge, MainWindow* window);

    AnsiText ReadSecretKey() override;
    AnsiText ReadApiKey() override;
    bool IsRenewTokenChecked() override;
    std::shared_ptr<const ByteBuffer> TakeCurrentImage() override;
    void SetResultText(const Utf8Text& text) override;
    void EnableRecognitionButtons() override;
    void ShowMessage(const Utf8Text& text) override;
    void ShowNotice(const Utf8Text& text) override;

private:
    std::shared_ptr<GuiBridge> m_bridge;
    MainWindow* m_window;
};

}  // namespace quillorn
