#pragma once

#include <memory>
#include <stop_token>

#include "ocrclient/ocr_service_client.h"

namespace quillorn {

class GuiBridge;
class MainWindow;
class OfflineEngineLoader;

// The three recognition buttons of the main window. Each click checks its preconditions on the
// GUI thread, disables the buttons, shows the status text and hands the run to a detached worker
// thread that talks back through a bridge of its own. "取消" lets the user stop waiting: the run's
// bridge closes, its request is asked to stop, and the buttons come back at once.
class RecognitionCommands {
public:
    explicit RecognitionCommands(MainWindow& window);
    ~RecognitionCommands();

    void OnBaiduClicked();
    void OnPaddleClicked();
    void OnLocalClicked();
    // Ends the wait for the run under way; whatever it still does is never shown.
    void OnCancelClicked();

    // The window has closed: no worker touches it or shows a result from now on.
    void Close();

private:
    bool HasImage() const;
    // Makes the run's bridge and stop source, disables the buttons and shows the status text.
    void Start();
    // The [endpoints] settings, read when a run starts.
    OcrServiceAddresses Addresses() const;

    MainWindow& m_window;
    // The run under way: its bridge (closed when it is cancelled or the window closes) and the
    // stop request handed to its requests.
    std::shared_ptr<GuiBridge> m_bridge;
    std::stop_source m_stop;
    // Warm across runs: made on the first local click with the [options] of the settings then;
    // the plugin opens and the models load once, on that run's worker.
    std::shared_ptr<OfflineEngineLoader> m_offlineEngine;
};

}  // namespace quillorn
