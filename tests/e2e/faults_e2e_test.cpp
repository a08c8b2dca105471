// The real program meeting faults: a service killed in the middle of a run, and a settings file of
// pure noise. The program must keep running, give the buttons back and end cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "e2e_test.h"
#include "support/fake_service_process.h"
#include "support/random_bytes.h"

namespace quillorn::e2e {
namespace {

using namespace std::chrono_literals;

constexpr QRect kCaptureButton(306, 240, 39, 27);
constexpr QRect kPaddleButton(354, 255, 240, 15);
constexpr const char* kPaddlePath =
    "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile";

QImage Stripes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, ((x / 7 + y / 5) % 2) ? qRgb(20, 20, 20) : qRgb(240, 240, 230));
        }
    }
    return image;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int RequestsOn(const testsupport::FakeServiceProcess& fake, const std::string& path) {
    int count = 0;
    for (const auto& request : fake.Requests()) {
        count += request.path == path;
    }
    return count;
}

// The child of this process that runs the fake service.
pid_t FakeServicePid() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(fake-ocr-servic)") == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return -1;
}

class FaultE2eTest : public E2eTest {};

// A run whose service dies mid-request ends, and the PaddleHub button works again: a click on it
// reaches the service that was started again on the same port.
TEST_F(FaultE2eTest, ServiceKilledMidRequestLeavesTheProgramUsable) {
    auto fake = std::make_unique<testsupport::FakeServiceProcess>(
        std::vector<std::string>{"--mode", "slow", "--delay-ms", "60000"});
    ASSERT_TRUE(fake->IsRunning());
    const int port = fake->Port();
    const std::string base = fake->BaseUrl();
    ASSERT_TRUE(desktop().SetRootPicture(Stripes(kScreenWidth, kScreenHeight)));
    ASSERT_TRUE(program().Start("[endpoints]\r\nbaidu=" + base + "\r\npaddle=" + base + "\r\n"));
    auto main = program().WaitForMainWindow(desktop(), 30s);
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";

    ASSERT_TRUE(desktop().Click(ControlOnScreen(main->geometry, kCaptureButton).center()));
    ASSERT_TRUE(WaitForFrozenScreen().has_value()) << "the capture window did not appear";
    ASSERT_TRUE(desktop().Drag(QPoint(700, 100), QPoint(900, 180)));
    main = program().WaitForMainWindow(desktop(), 10s);
    ASSERT_TRUE(main.has_value()) << "the main window did not come back";

    const QPoint paddle = ControlOnScreen(main->geometry, kPaddleButton).center();
    ASSERT_TRUE(desktop().Click(paddle));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (RequestsOn(*fake, kPaddlePath) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(RequestsOn(*fake, kPaddlePath), 1) << "the click sent no request";
    const pid_t pid = FakeServicePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    fake.reset();

    // The service comes back where the program expects it, answering at once.
    fake = std::make_unique<testsupport::FakeServiceProcess>(
        std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(fake->IsRunning());
    ASSERT_EQ(fake->Port(), port);
    // The failed run gives the button back; until it has, clicks on the disabled button are lost.
    const auto retryUntil = std::chrono::steady_clock::now() + 30s;
    while (RequestsOn(*fake, kPaddlePath) == 0 && std::chrono::steady_clock::now() < retryUntil) {
        ASSERT_TRUE(program().running()) << "the program ended";
        ASSERT_TRUE(desktop().Click(paddle));
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_GE(RequestsOn(*fake, kPaddlePath), 1) << "the PaddleHub button never came back";

    main = program().WaitForMainWindow(desktop(), 10s);
    ASSERT_TRUE(main.has_value());
    const std::optional<int> exitCode = program().Close(desktop(), main->id, 5s);
    ASSERT_TRUE(exitCode.has_value()) << "the program is still running";
    EXPECT_EQ(*exitCode, 0);
}

// Ten megabytes of noise where the settings should be: the window comes up, and closing it
// leaves the file exactly as it was.
TEST_F(FaultE2eTest, SettingsFileOfNoiseStillStartsAndIsLeftAlone) {
    const std::string noise = testsupport::RandomText(10 * 1024 * 1024, 7);
    ASSERT_TRUE(program().Start(noise));
    const auto main = program().WaitForMainWindow(desktop(), 60s);
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    const std::optional<int> exitCode = program().Close(desktop(), main->id, 5s);
    ASSERT_TRUE(exitCode.has_value()) << "the program is still running";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(ReadFile(program().settingsFile()) == noise) << "the settings file changed";
}

}  // namespace
}  // namespace quillorn::e2e
