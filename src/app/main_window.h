#pragma once

#include <QWidget>

#include <memory>

#include "codec/byte_buffer.h"
#include "settings/options.h"

class QCheckBox;
class QImage;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillorn {

class AppState;
class CaptureWindow;
class RecognitionCommands;
class ScreenCapture;

// The main window: the picture of the last selection, the result text, the two keys and the
// command buttons. Built complete by the constructor (OnMainWindowCreated), with the keys
// loaded from the settings. Fixed size; it can be minimised but not maximised, and only a close
// request (the close box, Alt+F4) closes it, never Escape or Enter.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The help page the link opens.
    static constexpr const char* kHelpUrl = "https://cloud.baidu.com/doc/OCR/s/dk3iqnq51";

    MainWindow(AppState& state, std::unique_ptr<ScreenCapture> screenCapture,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    AppState& state() const { return m_state; }
    CaptureWindow* captureWindow() const { return m_captureWindow.get(); }

    QLabel* pictureBox() const { return m_pictureBox; }
    QPlainTextEdit* resultBox() const { return m_resultBox; }
    QLabel* helpLink() const { return m_helpLink; }
    QLineEdit* secretKeyEdit() const { return m_secretKeyEdit; }
    QLineEdit* apiKeyEdit() const { return m_apiKeyEdit; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* captureButton() const { return m_captureButton; }
    QPushButton* baiduButton() const { return m_baiduButton; }
    QPushButton* paddleButton() const { return m_paddleButton; }
    QPushButton* localButton() const { return m_localButton; }
    QCheckBox* renewTokenCheck() const { return m_renewTokenCheck; }

    // The key edits' texts as code page 936; an empty edit gives empty text.
    AnsiText apiKeyText() const;
    AnsiText secretKeyText() const;

    // The three recognition buttons, together: a run disables them and enables them when done.
    void SetRecognitionButtonsEnabled(bool enabled);
    // Adds a line under the result text, which stays as it is; returns what was added.
    QString ShowNotice(const QString& text);

    // Makes the image current and shows it in the picture box, as a completed selection does.
    void OnSelectionCompleted(std::shared_ptr<const ByteBuffer> image);

signals:
    // The window was closed by a close request; the program ends.
    void closed();
    // A recognition run has ended: the recognised lines joined by line feeds, or what the user
    // was shown when it failed.
    void recognitionFinished(quillorn::OcrEngine engine, bool recognized, const QString& text);

public slots:
    // Opens the link's address in the user's browser without waiting for it.
    void OnHelpLinkClicked(const QString& url);
    // Writes the two key edits to the settings file.
    void SaveSettings();
    // Hides this window and lets the user frame a region of the frozen screen.
    void StartCapture();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnMainWindowCreated();
    void BindControls();
    void PrepareCaptureWindow();
    void RegisterEventHandlers();
    void SetWindowIconFromResource();
    void LoadSettings();
    void ShowPicture(const QImage& bitmap);
    void ShowSaveNotice(const QString& text);

    AppState& m_state;
    // Below 1 when the designed layout would not fit the screen (see FittingFontScale).
    double m_fontScale = 1.0;
    // The last note on saving as it was added to the result box.
    QString m_saveNotice;
    std::unique_ptr<ScreenCapture> m_screenCapture;
    std::unique_ptr<CaptureWindow> m_captureWindow;
    std::unique_ptr<RecognitionCommands> m_commands;

    QLabel* m_pictureBox = nullptr;
    QPlainTextEdit* m_resultBox = nullptr;
    QLabel* m_helpLink = nullptr;
    QLineEdit* m_secretKeyEdit = nullptr;
    QLineEdit* m_apiKeyEdit = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_captureButton = nullptr;
    QPushButton* m_baiduButton = nullptr;
    QPushButton* m_paddleButton = nullptr;
    QPushButton* m_localButton = nullptr;
    QCheckBox* m_renewTokenCheck = nullptr;
};

}  // namespace quillorn
