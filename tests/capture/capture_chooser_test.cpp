#include "capture/detail/capture_chooser.h"
#include "capture/detail/grab_window_capture.h"
#include "capture/screen_capture.h"
#include "logging/log.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace quillorn {
namespace {

class RecordingSink final : public LogSink {
public:
    void Write(LogCategory category, LogLevel level, std::string_view message) override {
        const std::lock_guard lock(m_mutex);
        m_lines.push_back({category, level, std::string(message)});
    }
    struct Line {
        LogCategory category;
        LogLevel level;
        std::string text;
    };
    std::vector<Line> lines() {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<Line> m_lines;
};

std::unique_ptr<ScreenCapture> RefuseNoServer(std::string* refusal) {
    *refusal = "没有服务器";
    return nullptr;
}

std::unique_ptr<ScreenCapture> RefuseNoExtension(std::string* refusal) {
    *refusal = "没有扩展";
    return nullptr;
}

class CaptureChooserTest : public ::testing::Test {
protected:
    CaptureChooserTest() : m_sink(std::make_shared<RecordingSink>()) { SetLogSink(m_sink); }
    ~CaptureChooserTest() override { SetLogSink(nullptr); }

    std::vector<std::string> CaptureLog() {
        std::vector<std::string> texts;
        for (const auto& line : m_sink->lines()) {
            EXPECT_EQ(line.category, LogCategory::kCapture) << line.text;
            texts.push_back(line.text);
        }
        return texts;
    }

    std::shared_ptr<RecordingSink> m_sink;
};

TEST_F(CaptureChooserTest, TakesTheFirstBackEndThatServesAndLogsEachRefusalBeforeIt) {
    const CaptureCandidate candidates[] = {
        {"first", RefuseNoServer},
        {"grab", MakeGrabWindowCapture},
        {"never asked", RefuseNoExtension},
    };
    const std::unique_ptr<ScreenCapture> capture = ChooseScreenCapture(candidates);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->name(), "toolkit grab");
    EXPECT_EQ(CaptureLog(), (std::vector<std::string>{"screen capture: first refused: 没有服务器",
                                                      "screen capture: using grab"}));
}

TEST_F(CaptureChooserTest, NoBackEndGivesTheNullOneWithTheFirstReason) {
    const CaptureCandidate candidates[] = {
        {"preferred", RefuseNoServer},
        {"fallback", RefuseNoExtension},
    };
    const std::unique_ptr<ScreenCapture> capture = ChooseScreenCapture(candidates);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->name(), "none");
    EXPECT_EQ(CaptureLog(),
              (std::vector<std::string>{"screen capture: preferred refused: 没有服务器",
                                        "screen capture: fallback refused: 没有扩展",
                                        "screen capture: none available: 没有服务器"}));
    EXPECT_EQ(m_sink->lines().back().level, LogLevel::kWarning);

    // Every request fails at once with that reason and leaves no stale snapshot behind.
    EXPECT_TRUE(capture->CaptureScreen().empty());
    QSignalSpy finished(capture.get(), &ScreenCapture::snapshotFinished);
    ByteBuffer snapshot(100, 7);
    capture->RequestSnapshot(snapshot);
    ASSERT_EQ(finished.count(), 1);
    const auto result = finished.at(0).at(0).value<SnapshotResult>();
    EXPECT_EQ(result.status, SnapshotResult::Status::kFailed);
    EXPECT_EQ(result.reason, "没有服务器");
    EXPECT_TRUE(snapshot.empty());
}

TEST_F(CaptureChooserTest, ProgramChooserLogsItsChoiceForThisSession) {
    // The tests run on the offscreen platform, where only the toolkit's grab reads the screen.
    const std::unique_ptr<ScreenCapture> capture = MakeScreenCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->name(), "toolkit grab");
    EXPECT_EQ(CaptureLog().back(), "screen capture: using toolkit grab");

    QSignalSpy finished(capture.get(), &ScreenCapture::snapshotFinished);
    ByteBuffer snapshot;
    capture->RequestSnapshot(snapshot);
    ASSERT_EQ(finished.count(), 1);
    const auto result = finished.at(0).at(0).value<SnapshotResult>();
    EXPECT_EQ(result.status, SnapshotResult::Status::kTaken);
    ASSERT_EQ(result.screens.size(), 1U);
    EXPECT_EQ(result.screens[0].screen, QGuiApplication::primaryScreen());
    const QSize device = QGuiApplication::primaryScreen()->geometry().size() *
                         QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(result.screens[0].pixels, QRect(QPoint(0, 0), device));
}

}  // namespace
}  // namespace quillorn
