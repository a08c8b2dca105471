#pragma once

#include <string_view>

#include "logging/log.h"

namespace quillorn {

// The platform's place for log lines when no program has installed a sink.
void WriteDefaultLog(LogCategory category, LogLevel level, std::string_view message);

}  // namespace quillorn
