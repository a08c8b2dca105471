// The log file: lines of info level and above, each whole and in order, from every thread, and
// nothing below info.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "logging/log.h"

namespace quillorn {
namespace {

class FileLogSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        m_folder = std::filesystem::temp_directory_path() /
                   ("quillorn-log-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        SetLogSink(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::vector<std::string> Lines() const {
        std::ifstream in(m_folder / "quillorn.log", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        EXPECT_EQ(start, text.size()) << "a line without its CR LF";
        return lines;
    }

    std::filesystem::path m_folder;
};

TEST_F(FileLogSinkTest, WritesInfoAndAboveWithTimeCategoryAndLevel) {
    SetLogSink(MakeFileLogSink(m_folder / "quillorn.log"));
    Log(LogCategory::kNet, LogLevel::kDebug, "not kept");
    Log(LogCategory::kNet, LogLevel::kInfo, "request sent");
    Log(LogCategory::kSettings, LogLevel::kWarning, "\xE4\xB8\xAD save failed");
    Log(LogCategory::kRecognition, LogLevel::kError, "no reply");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string expected[] = {"quillorn.net: info: request sent",
                                    "quillorn.settings: warning: \xE4\xB8\xAD save failed",
                                    "quillorn.recognition: error: no reply"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // "2026-12-24T07:30:00Z " before the text.
        ASSERT_GE(lines[i].size(), 21u);
        EXPECT_EQ(lines[i][10], 'T') << lines[i];
        EXPECT_EQ(lines[i].substr(19, 2), "Z ") << lines[i];
        EXPECT_EQ(lines[i].substr(21), expected[i]);
    }
}

TEST_F(FileLogSinkTest, AppendsToTheFileOfAnEarlierRun) {
    SetLogSink(MakeFileLogSink(m_folder / "quillorn.log"));
    Log(LogCategory::kNet, LogLevel::kInfo, "first run");
    SetLogSink(MakeFileLogSink(m_folder / "quillorn.log"));
    Log(LogCategory::kNet, LogLevel::kInfo, "second run");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("first run"));
    EXPECT_TRUE(lines[1].ends_with("second run"));
}

TEST_F(FileLogSinkTest, LinesOfManyThreadsStayWhole) {
    SetLogSink(MakeFileLogSink(m_folder / "quillorn.log"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                Log(LogCategory::kNet, LogLevel::kInfo,
                    "thread " + std::to_string(t) + " line " + std::to_string(i) +
                        std::string(100, 'x'));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 800u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.ends_with(std::string(100, 'x'))) << line;
    }
}

TEST_F(FileLogSinkTest, AFileThatCannotBeOpenedDropsLinesQuietly) {
    SetLogSink(MakeFileLogSink(m_folder / "missing" / "quillorn.log"));
    Log(LogCategory::kNet, LogLevel::kError, "nowhere to go");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
}

}  // namespace
}  // namespace quillorn
