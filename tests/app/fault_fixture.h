#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "codec/byte_buffer.h"
#include "file_overrides.h"
#include "support/fake_service_process.h"
#include "temp_dir.h"

namespace quillorn::test {

// What the kernel says about this process right now.
struct ProcessCensus {
    std::size_t residentBytes = 0;      // VmRSS
    std::size_t peakResidentBytes = 0;  // VmHWM
    int threads = 0;                    // entries of /proc/self/task
    int openFiles = 0;                  // entries of /proc/self/fd
};
ProcessCensus TakeCensus();

// Waits, handling events, until the process has no more threads than `threads` (the detached
// workers of finished runs need a moment to go); the count seen last.
int WaitForThreadsAtMost(int threads, int timeoutMs = 10000);

// The census once the toolkit's shared thread pool has let its idle threads go. The pool starts
// threads for its own work (image conversions among them) and keeps each for half a minute, up to
// one per core; left alone, they would pass for threads that a run leaked.
ProcessCensus SettledCensus();

// Root passes every permission check, so a read-only file would not stop its own saves: the
// calling thread (and the threads it starts later) gives up the capabilities that override file
// permissions, as any other user lacks them. Does nothing for other users.

// The children of this process running `program` (the kernel's 15-character name).
std::vector<pid_t> ChildrenNamed(const std::string& program);

// A real main window on the offscreen platform with its settings file in a temporary folder and
// both services pointed at a fake service of its own.
class FaultWindowTest : public ::testing::Test {
protected:
    static constexpr const char* kApiKey = "fault-api";
    static constexpr const char* kSecretKey = "fault-secret";
    // A token the fake service accepts without a token request.
    static constexpr const char* kStoredToken = "24.faultfaultfaultfault.2592000.1700000000.1-1";

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path iniPath() const { return m_dir.path() / "ZOzoz.ini"; }
    std::filesystem::path keyFile() const { return m_dir.path() / "secret.key"; }
    testsupport::FakeServiceProcess& fake() { return *m_fake; }
    MainWindow& window() { return *m_window; }
    AppState& state() { return *m_state; }

    void StartFake(std::vector<std::string> arguments = {});
    // Ends the fake service with SIGKILL: no reply, no orderly close, just a dead peer.
    void KillFake();
    // ZOzoz.ini with [endpoints] at the fake and the keys saved as "保存配置" saves them; a token
    // when given.
    void WriteSettings(const std::string& accessToken = {});
    MainWindow& ShowWindow();

    void Select(std::shared_ptr<const ByteBuffer> image);
    // A selection of width x height pixels whose neighbours all differ.
    void SelectPattern(int width, int height, int seed = 0);

    void Click(QPushButton* button);
    bool RecognitionButtonsEnabled() const;
    bool RecognitionButtonsDisabled() const;
    bool WaitForIdle(int timeoutMs = 30000);

    QString ResultText() const;
    static QMessageBox* OpenMessageBox();
    QMessageBox* WaitForMessageBox(int timeoutMs = 30000) const;

    TempDir m_dir;
    std::unique_ptr<testsupport::FakeServiceProcess> m_fake;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace quillorn::test
