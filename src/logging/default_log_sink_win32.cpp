// Windows programs have no standard error to speak of: lines go to the debugger's output.
#include <windows.h>

#include <string>

#include "logging/detail/default_log_sink.h"

namespace quillorn {

void WriteDefaultLog(LogCategory category, LogLevel level, std::string_view message) {
    std::string line(LogCategoryName(category));
    line += level == LogLevel::kError ? ": error: " : ": warning: ";
    line += message;
    line += '\n';
    // Messages are UTF-8 or ASCII; the wide form shows them right whatever the system code page.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    if (length <= 0) {
        return;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                        length);
    OutputDebugStringW(wide.c_str());
}

}  // namespace quillorn
