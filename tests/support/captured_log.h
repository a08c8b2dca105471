#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "logging/log.h"

namespace quillorn::testsupport {

// A log sink that keeps every line, "category: message", for a test to read back; workers may
// write while the test reads.
class CapturedLog final : public LogSink {
public:
    void Write(LogCategory category, LogLevel, std::string_view message) override {
        const std::lock_guard lock(m_mutex);
        m_text += LogCategoryName(category);
        m_text += ": ";
        m_text += message;
        m_text += '\n';
    }
    std::string text() const {
        const std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

}  // namespace quillorn::testsupport
