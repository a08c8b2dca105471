#pragma once

#include <string>
#include <vector>

#include "support/process.h"

namespace quillorn::testsupport {

// A private X server for one test: Xvfb picks a free display number itself (-displayfd), so
// tests run in parallel without clashing, and it never listens on TCP.
class XvfbDisplay {
public:
    // One monitor, in pixels of the X screen.
    struct Monitor {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    XvfbDisplay(int width, int height, const std::string& logFile);
    // A screen that is the bounding box of the monitors from the origin, shown to clients as
    // those monitors (RandR 1.5 monitors, which the toolkit takes for its screens); the first one
    // is the primary. Not ok when the monitors could not be set.
    XvfbDisplay(const std::vector<Monitor>& monitors, const std::string& logFile);
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return !m_name.empty(); }
    // ":N", for DISPLAY.
    const std::string& name() const { return m_name; }

private:
    void Start(int width, int height, const std::string& logFile);

    ChildProcess m_server;
    std::string m_name;
};

}  // namespace quillorn::testsupport
