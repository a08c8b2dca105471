#pragma once

#include <memory>

#include "ocrclient/ocr_service_client.h"

namespace quillorn {

class DialogBridge;
class MainDialog;

// The two recognition buttons of the main dialog. Each click checks its preconditions on the GUI
// thread, disables the buttons, shows the status text and hands the run to a detached worker
// thread that talks back through a bridge of its own.
class RecognitionCommands {
public:
    explicit RecognitionCommands(MainDialog& dialog);
    ~RecognitionCommands();
    RecognitionCommands(const RecognitionCommands&) = delete;
    RecognitionCommands& operator=(const RecognitionCommands&) = delete;

    void OnBaiduClicked();
    void OnPaddleClicked();
    // The dialog is closing: no worker touches it or shows a result from now on.
    void Close();

private:
    bool HasImage() const;
    // Makes the run's bridge, disables the buttons and shows the status text.
    void Start();
    // The [endpoints] settings, read when a run starts.
    OcrServiceAddresses Addresses() const;

    MainDialog& m_dialog;
    std::shared_ptr<DialogBridge> m_bridge;
};

}  // namespace quillorn
