#include "fault_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QThreadPool>

#include <fstream>
#include <sstream>

#include "app/secret_protector.h"
#include "app/settings.h"
#include "capture/capture_window.h"
#include "capture/screen_capture.h"
#include "capture/snapshot_bitmap.h"

namespace quillorn::test {
namespace {

int EntriesIn(const char* folder) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

std::size_t StatusKilobytes(const std::string& status, const std::string& field) {
    const std::size_t at = status.find("\n" + field + ":");
    if (at == std::string::npos) {
        return 0;
    }
    return std::stoull(status.substr(at + field.size() + 2)) * 1024;
}

}  // namespace

ProcessCensus TakeCensus() {
    std::ifstream file("/proc/self/status");
    std::stringstream text;
    text << file.rdbuf();
    const std::string status = "\n" + text.str();
    ProcessCensus census;
    census.residentBytes = StatusKilobytes(status, "VmRSS");
    census.peakResidentBytes = StatusKilobytes(status, "VmHWM");
    census.threads = EntriesIn("/proc/self/task");
    // The iterator's own descriptor is counted too; it is open in every count alike.
    census.openFiles = EntriesIn("/proc/self/fd");
    return census;
}

int WaitForThreadsAtMost(int threads, int timeoutMs) {
    int now = TakeCensus().threads;
    const bool settled = QTest::qWaitFor(
        [&] {
            now = TakeCensus().threads;
            return now <= threads;
        },
        timeoutMs);
    return settled ? now : TakeCensus().threads;
}

ProcessCensus SettledCensus() {
    QThreadPool::globalInstance()->waitForDone(10000);
    return TakeCensus();
}

std::vector<pid_t> ChildrenNamed(const std::string& program) {
    std::vector<pid_t> children;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(it->path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": comm may hold spaces, so it ends at the last ")".
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == program) {
            children.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return children;
}

void FaultWindowTest::SetUp() {
    ASSERT_FALSE(m_dir.path().empty());
}

void FaultWindowTest::TearDown() {
    while (QMessageBox* box = OpenMessageBox()) {
        box->done(QMessageBox::Ok);
        QApplication::processEvents();
    }
    if (m_window && !RecognitionButtonsEnabled()) {
        WaitForIdle(60000);
    }
    m_window.reset();
    QApplication::processEvents();
}

void FaultWindowTest::StartFake(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"--api-key", kApiKey, "--secret-key", kSecretKey, "--token", kStoredToken});
    m_fake = std::make_unique<testsupport::FakeServiceProcess>(std::move(arguments));
    ASSERT_TRUE(m_fake->IsRunning()) << "the fake service did not start";
}

void FaultWindowTest::KillFake() {
    const std::vector<pid_t> children = ChildrenNamed("fake-ocr-servic");
    ASSERT_EQ(children.size(), 1u) << "expected exactly one fake service";
    ASSERT_EQ(::kill(children.front(), SIGKILL), 0);
}

void FaultWindowTest::WriteSettings(const std::string& accessToken) {
    const std::string base = m_fake ? m_fake->BaseUrl() : std::string("http://127.0.0.1:9");
    WriteBytes(iniPath(), "[endpoints]\r\nbaidu=" + base + "\r\npaddle=" + base + "\r\n");
    Settings settings(iniPath(), MakeSecretProtector(keyFile().string()));
    settings.LoadSettings();
    ASSERT_TRUE(settings.SaveSettings(kApiKey, kSecretKey));
    if (!accessToken.empty()) {
        ASSERT_TRUE(settings.SaveAccessToken(accessToken));
    }
}

MainWindow& FaultWindowTest::ShowWindow() {
    auto settings = std::make_shared<Settings>(iniPath(), MakeSecretProtector(keyFile().string()));
    m_state = std::make_unique<AppState>(settings);
    m_window = std::make_unique<MainWindow>(*m_state, MakeScreenCapture());
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    return *m_window;
}

void FaultWindowTest::Select(std::shared_ptr<const ByteBuffer> image) {
    emit m_window->captureWindow()->selectionCompleted(std::move(image));
}

void FaultWindowTest::SelectPattern(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb((x * 7 + seed) & 0xFF, (y * 13 + seed) & 0xFF, (x ^ y) & 0xFF));
        }
    }
    Select(std::make_shared<const ByteBuffer>(SnapshotFromImage(image)));
}

void FaultWindowTest::Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

bool FaultWindowTest::RecognitionButtonsEnabled() const {
    return m_window->baiduButton()->isEnabled() && m_window->paddleButton()->isEnabled() &&
           m_window->localButton()->isEnabled();
}

bool FaultWindowTest::RecognitionButtonsDisabled() const {
    return !m_window->baiduButton()->isEnabled() && !m_window->paddleButton()->isEnabled() &&
           !m_window->localButton()->isEnabled();
}

bool FaultWindowTest::WaitForIdle(int timeoutMs) {
    return QTest::qWaitFor([this] { return RecognitionButtonsEnabled(); }, timeoutMs);
}

QString FaultWindowTest::ResultText() const {
    return m_window->resultBox()->toPlainText();
}

QMessageBox* FaultWindowTest::OpenMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

QMessageBox* FaultWindowTest::WaitForMessageBox(int timeoutMs) const {
    QMessageBox* found = nullptr;
    return QTest::qWaitFor([&] { return (found = OpenMessageBox()) != nullptr; }, timeoutMs)
               ? found
               : nullptr;
}

}  // namespace quillorn::test
