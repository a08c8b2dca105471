#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "codec/byte_buffer.h"
#include "win32/capture_window.h"
#include "win32/picture_box.h"
#include "win32/start_capture.h"

namespace quillorn {

class RecognitionCommands;
class Settings;

// The main window: dialog template 1000, shown as a modal dialog box without an owner. It holds
// the picture of the last selection, the result text, the two keys and the command buttons, and
// lives as long as the program. Everything here runs on the GUI thread.
class MainDialog {
public:
    static constexpr const wchar_t* kHelpUrl = L"https://cloud.baidu.com/doc/OCR/s/dk3iqnq51";
    // "取消", made at run time in the corner of the result box: the first child the program adds.
    static constexpr int kCancelButtonId = 501;

    // `picture`, when not empty, is a picture file to open as the current image at start.
    MainDialog(HINSTANCE instance, std::shared_ptr<Settings> settings,
               std::filesystem::path picture = {});
    ~MainDialog();
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    // Runs the dialog box's modal loop until the window closes.
    INT_PTR Run();

    HWND window() const { return m_window; }
    Settings& settings() const { return *m_settings; }
    std::shared_ptr<Settings> sharedSettings() const { return m_settings; }

    // Never null: an empty buffer until the first completed selection. A worker is handed its
    // own reference, so a new selection never frees what it still reads.
    std::shared_ptr<const ByteBuffer> currentImage() const { return m_currentImage; }

    // The key edits' texts as code page 936; an empty edit gives empty text.
    AnsiText apiKeyText() const;
    AnsiText secretKeyText() const;
    bool isRenewTokenChecked() const;

    // Replaces the whole result text; line feeds become the edit control's CR LF.
    void SetResultText(const Utf8Text& text);
    // Adds a line under the result text, which stays as it is; returns what was added.
    std::wstring ShowNotice(const Utf8Text& text);
    // The two recognition buttons, together; "取消" shows while they are disabled.
    void SetRecognitionButtonsEnabled(bool enabled);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void OnMainWindowCreated(HWND window);
    void BindControls();
    void MakeCancelButton();
    void PrepareCaptureWindow();
    void RegisterEventHandlers();
    void SetWindowIconFromResource();
    void LoadSettings();
    void OnCommand(WORD id, WORD code);
    void OnHelpLinkClicked();
    void SaveSettings();
    void ShowSaveNotice(const Utf8Text& text);
    void OnSelectionCompleted(std::shared_ptr<const ByteBuffer> image);
    // Makes a picture file the current image, as if it had been framed; says so when it is none.
    void OpenPicture(const std::filesystem::path& file);
    void OnClose();
    HWND Control(int id) const { return GetDlgItem(m_window, id); }

    HINSTANCE m_instance;
    std::shared_ptr<Settings> m_settings;
    std::shared_ptr<const ByteBuffer> m_currentImage;
    std::filesystem::path m_startPicture;
    HWND m_window = nullptr;
    HBRUSH m_whiteBrush = nullptr;
    HICON m_icon = nullptr;
    // The last note on saving as it was added to the result box.
    std::wstring m_saveNotice;
    PictureBox m_pictureBox;
    CaptureWindow m_captureWindow;
    CaptureCommand m_capture;
    std::unique_ptr<RecognitionCommands> m_commands;
};

}  // namespace quillorn
