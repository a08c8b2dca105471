#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "logging/detail/default_log_sink.h"
#include "logging/log.h"

namespace quillorn {
namespace {

std::string_view LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::kDebug:
            return "debug";
        case LogLevel::kInfo:
            return "info";
        case LogLevel::kWarning:
            return "warning";
        case LogLevel::kError:
            break;
    }
    return "error";
}

// "2026-12-24T07:30:00Z ": UTC, so that lines of runs on different machines still sort.
std::string UtcStamp() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    std::array<char, 32> stamp{};
    std::snprintf(stamp.data(), stamp.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return stamp.data();
}

class FileLogSink final : public LogSink {
public:
    explicit FileLogSink(const std::filesystem::path& file)
        : m_file(file, std::ios::binary | std::ios::app) {}

    void Write(LogCategory category, LogLevel level, std::string_view message) override {
        if (level >= LogLevel::kWarning) {
            WriteDefaultLog(category, level, message);
        }
        if (level < LogLevel::kInfo) {
            return;
        }
        std::string line = UtcStamp();
        line += LogCategoryName(category);
        line += ": ";
        line += LevelName(level);
        line += ": ";
        line += message;
        line += "\r\n";
        // One write and flush per line: lines of two threads never interleave, and a crash
        // loses none that were logged before it.
        const std::lock_guard lock(m_mutex);
        m_file.write(line.data(), static_cast<std::streamsize>(line.size()));
        m_file.flush();
    }

private:
    std::mutex m_mutex;
    std::ofstream m_file;
};

}  // namespace

std::shared_ptr<LogSink> MakeFileLogSink(const std::filesystem::path& file) {
    return std::make_shared<FileLogSink>(file);
}

}  // namespace quillorn
