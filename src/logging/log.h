#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace quillorn {

enum class LogCategory { kNet, kCapture, kSettings, kRecognition, kDesktop };
enum class LogLevel { kDebug, kInfo, kWarning, kError };

// "quillorn.net", "quillorn.capture", ...: the category names the programs filter by.
std::string_view LogCategoryName(LogCategory category);

// Where log lines go. A program installs its own (the Qt program forwards to its logging
// categories); until then lines of warning level and above go to standard error. Messages never
// hold a key, secret, token, cookie value or image byte: callers log what happened, not the data.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogCategory category, LogLevel level, std::string_view message) = 0;
};

// Replaces the sink for every thread; null restores the default. Safe to call while other
// threads log.
void SetLogSink(std::shared_ptr<LogSink> sink);

void Log(LogCategory category, LogLevel level, std::string_view message);

// A sink that appends every line of info level and above to a log file (the Windows program keeps
// one beside its settings file when asked to), and hands warnings and errors on to the platform's
// default place as well. Lines that cannot be written are dropped; logging never fails a caller.
std::shared_ptr<LogSink> MakeFileLogSink(const std::filesystem::path& file);

}  // namespace quillorn
