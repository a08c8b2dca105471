#pragma once

#include <memory>

#include "logging/log.h"

namespace quillorn {

// Forwards the modules' log lines to the Qt logging categories quillorn.net, quillorn.capture,
// quillorn.settings and quillorn.recognition, so QT_LOGGING_RULES and a message handler see them.
std::shared_ptr<LogSink> MakeQtLogSink();

}  // namespace quillorn
