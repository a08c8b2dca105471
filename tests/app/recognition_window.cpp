#include "recognition_window.h"

#include <QCheckBox>
#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>

#include "capture/detail/capture_canvas.h"

namespace quillorn::test {

std::optional<std::string> UploadedImage(const testsupport::RecordedRequest& request) {
    if (request.path == kPaddlePath) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("image") || !body["image"].is_string()) {
            return std::nullopt;
        }
        return DecodeBase64(body["image"].get<std::string>());
    }
    const std::optional<std::string> image = FormValue(request.body, "image");
    return image ? DecodeBase64(*image) : std::nullopt;
}

QImage PatternImage(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb((x * 7 + seed) & 0xFF, (y * 13 + seed * 3) & 0xFF,
                                (x * y + seed * 5 + (x >> 8) * 0x35) & 0xFF));
        }
    }
    return image;
}

std::shared_ptr<const ByteBuffer> SelectionOf(const QImage& image) {
    return std::make_shared<const ByteBuffer>(SnapshotFromImage(image));
}

std::vector<std::string> RequestPaths(const std::vector<testsupport::RecordedRequest>& requests) {
    std::vector<std::string> paths;
    for (const auto& request : requests) {
        paths.push_back(request.path);
    }
    return paths;
}

void RecognitionWindowTest::TearDown() {
    // A run still under way ends before the window and the fake service go, so that no worker
    // outlives the test.
    while (QMessageBox* box = OpenMessageBox()) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->close();
        }
        QApplication::processEvents();
    }
    if (m_window && m_window->isVisible() && !ButtonsEnabled()) {
        WaitForIdle(60000);
    }
    EXPECT_TRUE(WaitForWorkersToEnd(60000)) << "a worker thread is still running";
    m_window.reset();
    QApplication::processEvents();
}

void RecognitionWindowTest::StartFake(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"--api-key", kApiKey, "--secret-key", kSecretKey, "--token", kStoredToken});
    m_fake = std::make_unique<testsupport::FakeServiceProcess>(std::move(arguments));
    ASSERT_TRUE(m_fake->IsRunning()) << "the fake service did not start";
}

void RecognitionWindowTest::WriteSettings(const std::string& apiKey, const std::string& secretKey,
                                          const std::string& accessToken, std::string baseUrl) {
    if (baseUrl.empty() && m_fake) {
        baseUrl = m_fake->BaseUrl();
    }
    WriteBytes(iniPath(), "[endpoints]\r\nbaidu=" + baseUrl + "\r\npaddle=" + baseUrl + "\r\n");
    Settings settings(iniPath(), MakeSecretProtector(keyFile().string()));
    settings.LoadSettings();
    ASSERT_TRUE(settings.SaveSettings(apiKey, secretKey));
    if (!accessToken.empty()) {
        ASSERT_TRUE(settings.SaveAccessToken(accessToken));
    }
}

MainWindow& RecognitionWindowTest::ShowWindow() {
    auto settings = std::make_shared<Settings>(iniPath(), MakeSecretProtector(keyFile().string()));
    m_state = std::make_unique<AppState>(settings);
    m_window = std::make_unique<MainWindow>(*m_state, MakeScreenCapture());
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QApplication::processEvents();
    m_threadsBeforeRuns = ThreadCount();
    return *m_window;
}

void RecognitionWindowTest::Select(std::shared_ptr<const ByteBuffer> image) {
    emit m_window->captureWindow()->selectionCompleted(std::move(image));
}

void RecognitionWindowTest::SelectPattern(int width, int height, int seed) {
    Select(SelectionOf(PatternImage(width, height, seed)));
}

void RecognitionWindowTest::CaptureRegion(QPoint from, QPoint to) {
    CaptureWindow* capture = m_window->captureWindow();
    QSignalSpy shown(capture, &CaptureWindow::captureShown);
    Click(m_window->captureButton());
    ASSERT_TRUE(shown.wait(5000)) << "the capture window did not show the snapshot";
    CaptureCanvas* canvas = capture->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QApplication::processEvents();
    ASSERT_TRUE(m_window->isVisible());
}

namespace {

// A thread may end while it is looked at: then it counts as no pool thread.
bool IsPoolThread(const std::filesystem::path& task) {
    const int fd = ::open((task / "comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char name[32] = {};
    const ssize_t length = ::read(fd, name, sizeof(name) - 1);
    ::close(fd);
    return length > 0 &&
           std::string_view(name, static_cast<std::size_t>(length)).starts_with("Thread (pooled)");
}

}  // namespace

int RecognitionWindowTest::ThreadCount() {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // Qt's global pool keeps its idle threads for half a minute; they are no workers.
        count += !IsPoolThread(it->path());
    }
    return count;
}

bool RecognitionWindowTest::WaitForWorkersToEnd(int timeoutMs) {
    return m_threadsBeforeRuns == 0 ||
           QTest::qWaitFor([this] { return ThreadCount() <= m_threadsBeforeRuns; }, timeoutMs);
}

bool RecognitionWindowTest::ButtonsEnabled() const {
    return m_window->baiduButton()->isEnabled() && m_window->paddleButton()->isEnabled() &&
           m_window->localButton()->isEnabled();
}

bool RecognitionWindowTest::ButtonsDisabled() const {
    return !m_window->baiduButton()->isEnabled() && !m_window->paddleButton()->isEnabled() &&
           !m_window->localButton()->isEnabled();
}

bool RecognitionWindowTest::WaitForIdle(int timeoutMs) {
    return QTest::qWaitFor([this] { return ButtonsEnabled(); }, timeoutMs);
}

void RecognitionWindowTest::Run(QPushButton* button) {
    Click(button);
    ASSERT_TRUE(WaitForIdle()) << "the run did not end; result box: " << ResultText().toStdString();
}

QStringList RecognitionWindowTest::ResultLines() const {
    QStringList lines;
    for (QTextBlock block = m_window->resultBox()->document()->begin(); block.isValid();
         block = block.next()) {
        lines << block.text();
    }
    return lines;
}

QMessageBox* RecognitionWindowTest::OpenMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

QMessageBox* RecognitionWindowTest::WaitForMessageBox(int timeoutMs) const {
    QMessageBox* found = nullptr;
    return QTest::qWaitFor([&] { return (found = OpenMessageBox()) != nullptr; }, timeoutMs)
               ? found
               : nullptr;
}

AnsiText RecognitionWindowTest::StoredAccessToken() const {
    Settings settings(iniPath(), MakeSecretProtector(keyFile().string()));
    settings.LoadSettings();
    return settings.accessToken();
}

std::string RecognitionWindowTest::StoredAccessTokenLine() const {
    const std::string file = ReadBytes(iniPath());
    const std::size_t at = file.find("\r\nAT=");
    return at == std::string::npos ? std::string()
                                   : file.substr(at + 2, file.find("\r\n", at + 2) - at - 2);
}

}  // namespace quillorn::test
