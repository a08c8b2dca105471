#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/desktop_notifier.h"
#include "app/launch_request.h"
#include "codec/byte_buffer.h"
#include "settings/options.h"

namespace quillorn {

class GlobalHotkey;
class MainWindow;
class PictureImport;
class TrayIcon;

// The program as a desktop tool around its main window: a capture from the shortcut, the tray
// or another start of the program, whose region is recognised at once with the chosen engine;
// the text to the clipboard and a notification; pictures from files, the clipboard and drops.
// The window itself works as it always has.
class DesktopSession : public QObject {
    Q_OBJECT
public:
    DesktopSession(MainWindow& window, const std::filesystem::path& settingsFile);
    ~DesktopSession() override;

    // Serves one start of the program: this process's own (firstStart) or a later one's.
    void Handle(const LaunchRequest& request, bool firstStart);
    // Frames a region and recognises it with the engine, which is kept for later captures, or
    // with the one used last.
    void CaptureAndRecognize(std::optional<OcrEngine> engine);

    const Options& options() const { return m_options.options(); }
    GlobalHotkey* hotkey() const { return m_hotkey.get(); }

private:
    void RegisterHotkey();
    void ShowWindow();
    void OpenPicture(const std::filesystem::path& file);
    void OnSelectionCompleted(const std::shared_ptr<const ByteBuffer>& image);
    void OnRecognitionFinished(OcrEngine engine, bool recognized, const QString& text);
    void ChooseEngine(OcrEngine engine);
    void Tell(const QString& text);

    MainWindow& m_window;
    OptionsFile m_options;
    DesktopNotifier m_notifier;
    std::unique_ptr<GlobalHotkey> m_hotkey;
    TrayIcon* m_tray = nullptr;
    PictureImport* m_pictureImport = nullptr;
    // The engine for the region being framed, when the capture came from outside the window.
    std::optional<OcrEngine> m_captureEngine;
};

}  // namespace quillorn
