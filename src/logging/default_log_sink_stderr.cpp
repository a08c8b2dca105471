#include <cstdio>
#include <string>

#include "logging/detail/default_log_sink.h"

namespace quillorn {

void WriteDefaultLog(LogCategory category, LogLevel level, std::string_view message) {
    std::string line(LogCategoryName(category));
    line += level == LogLevel::kError ? ": error: " : ": warning: ";
    line += message;
    line += '\n';
    // One write per line, so lines of two threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quillorn
