#pragma once

#include <string>

#include "support/process.h"

namespace quillorn::testsupport {

// A private X server for one test: Xvfb picks a free display number itself (-displayfd), so
// tests run in parallel without clashing, and it never listens on TCP.
class XvfbDisplay {
public:
    XvfbDisplay(int width, int height, const std::string& logFile);
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return !m_name.empty(); }
    // ":N", for DISPLAY.
    const std::string& name() const { return m_name; }

private:
    ChildProcess m_server;
    std::string m_name;
};

}  // namespace quillorn::testsupport
