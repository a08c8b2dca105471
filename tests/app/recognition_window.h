#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTextBlock>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "capture/capture_window.h"
#include "capture/detail/snapshot_bitmap.h"
#include "capture/screen_capture.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/fake_service_process.h"
#include "support/request_decoding.h"
#include "support/temp_dir.h"

// Readable failure messages for the widgets' texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace quillorn::test {

// The keys the fake service accepts in these tests.
inline constexpr const char* kApiKey = "test-api";
inline constexpr const char* kSecretKey = "test-secret";
// A token the fake service was told to accept, for runs that start with a stored token.
inline constexpr const char* kStoredToken =
    "24.00112233445566778899aabbccddeeff.2592000.1700000000.282335-42";

inline constexpr const char* kTokenPath = "/oauth/2.0/token";
inline constexpr const char* kGeneralPath = "/rest/2.0/ocr/v1/general";
inline constexpr const char* kPaddlePath =
    "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile";

using testsupport::DecodeBase64;
using testsupport::FormDecode;
using testsupport::FormValue;
// The image bytes a recognition request carried: Base64-decoded from the Baidu form or the
// PaddleHub JSON body; nullopt when the body holds no valid Base64 image.
std::optional<std::string> UploadedImage(const testsupport::RecordedRequest& request);

// A picture whose neighbouring pixels all differ, so any shift or mirror shows.
QImage PatternImage(int width, int height, int seed = 0);
// The BMP file a selection of `image` gives (the snapshot layout, 32 bits, bottom-up).
std::shared_ptr<const ByteBuffer> SelectionOf(const QImage& image);

// The paths of the requests, in order.
std::vector<std::string> RequestPaths(const std::vector<testsupport::RecordedRequest>& requests);

// A real main window on the offscreen platform with its settings file in a temporary folder,
// pointed at a fake service of its own.
class RecognitionWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }
    void TearDown() override;

    std::filesystem::path iniPath() const { return m_dir.path() / "ZOzoz.ini"; }
    std::filesystem::path keyFile() const { return m_dir.path() / "secret.key"; }
    testsupport::FakeServiceProcess& fake() { return *m_fake; }
    AppState& state() { return *m_state; }
    MainWindow& window() { return *m_window; }

    // Starts the fake service; the test keys and the stored token are always accepted.
    void StartFake(std::vector<std::string> arguments = {});
    // Writes ZOzoz.ini with [endpoints] (both services at `baseUrl`, the fake's by default), the
    // keys saved as "保存配置" saves them and, when given, a stored token.
    void WriteSettings(const std::string& apiKey = kApiKey,
                       const std::string& secretKey = kSecretKey,
                       const std::string& accessToken = {}, std::string baseUrl = {});
    // Builds and shows the window, which loads the settings file.
    MainWindow& ShowWindow();

    // Completes a selection as the capture window reports one.
    void Select(std::shared_ptr<const ByteBuffer> image);
    void SelectPattern(int width = 64, int height = 24, int seed = 0);
    // Frames a region of the real (offscreen) screen through the capture window.
    void CaptureRegion(QPoint from, QPoint to);

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    bool ButtonsEnabled() const;
    bool ButtonsDisabled() const;
    // Waits, handling events, until the run is over (all three recognition buttons enabled).
    // The worker thread may still be winding down then.
    bool WaitForIdle() { return WaitForIdle(m_waitMs); }
    bool WaitForIdle(int timeoutMs);
    // Clicks and waits for the run to end.
    void Run(QPushButton* button);

    QString ResultText() const { return m_window->resultBox()->toPlainText(); }
    // What the user sees in the result box: the text of each line, the last one included.
    QStringList ResultLines() const;

    // The one open message box of the program, waiting for it to appear.
    QMessageBox* WaitForMessageBox() const { return WaitForMessageBox(m_waitMs); }
    QMessageBox* WaitForMessageBox(int timeoutMs) const;
    static QMessageBox* OpenMessageBox();

    // "AT" of the settings file, unprotected as the next start reads it.
    AnsiText StoredAccessToken() const;
    // The raw "AT=..." line of the settings file, empty when there is none.
    std::string StoredAccessTokenLine() const;

    // Threads of this process outside Qt's pool; a run's worker is one more than before its
    // click.
    static int ThreadCount();
    // Waits until every worker started since the window was shown has ended, so that none
    // outlives the test and still holds what it was given.
    bool WaitForWorkersToEnd(int timeoutMs);

    TempDir m_dir;
    // How long WaitForIdle and WaitForMessageBox wait when not told.
    int m_waitMs = 20000;
    int m_threadsBeforeRuns = 0;
    std::unique_ptr<testsupport::FakeServiceProcess> m_fake;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace quillorn::test
