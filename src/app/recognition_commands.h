#pragma once

#include <memory>

#include "ocrclient/ocr_service_client.h"

namespace quillorn {

class GuiBridge;
class LocalRecognizer;
class MainWindow;

// The three recognition buttons of the main window. Each click checks its preconditions on the
// GUI thread, disables the buttons, shows the status text and hands the run to a detached worker
// thread that talks back through the bridge.
class RecognitionCommands {
public:
    explicit RecognitionCommands(MainWindow& window);
    ~RecognitionCommands();

    void OnBaiduClicked();
    void OnPaddleClicked();
    void OnLocalClicked();

    // The window has closed: no worker touches it or shows a result from now on.
    void Close();

private:
    bool HasImage() const;
    void Start();
    // The [endpoints] settings, read when a run starts.
    OcrServiceAddresses Addresses() const;

    MainWindow& m_window;
    std::shared_ptr<GuiBridge> m_bridge;
    // Warm across runs: made on the first local click with the [options] of the settings then,
    // its models load once, on that run's worker.
    std::shared_ptr<LocalRecognizer> m_localRecognizer;
};

}  // namespace quillorn
