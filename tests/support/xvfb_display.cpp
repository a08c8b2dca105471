#include "support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace quillorn::testsupport {

XvfbDisplay::XvfbDisplay(int width, int height, const std::string& logFile) {
    Start(width, height, logFile);
}

XvfbDisplay::XvfbDisplay(const std::vector<Monitor>& monitors, const std::string& logFile) {
    int width = 0;
    int height = 0;
    for (const Monitor& m : monitors) {
        width = std::max(width, m.x + m.width);
        height = std::max(height, m.y + m.height);
    }
    Start(width, height, logFile);
    // The server's one output has a monitor of its own, the whole screen: the first monitor takes
    // that output, which replaces it, and is the primary one ('*'); the others have none. The
    // physical sizes (millimetres, 96 dots an inch) only need to be there.
    for (std::size_t i = 0; i < monitors.size() && ok(); ++i) {
        const Monitor& m = monitors[i];
        const std::string geometry =
            std::to_string(m.width) + "/" + std::to_string(m.width * 254 / 960) + "x" +
            std::to_string(m.height) + "/" + std::to_string(m.height * 254 / 960) + "+" +
            std::to_string(m.x) + "+" + std::to_string(m.y);
        const CommandResult set = RunCommand(
            {"xrandr", "--setmonitor", (i == 0 ? "*monitor-" : "monitor-") + std::to_string(i + 1),
             geometry, i == 0 ? "screen" : "none"},
            {{"DISPLAY", m_name}});
        if (set.exitCode != 0) {
            m_name.clear();
        }
    }
}

void XvfbDisplay::Start(int width, int height, const std::string& logFile) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const bool started = m_server.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                         "0", screen, "-nolisten", "tcp", "-noreset"},
                                        {}, logFile, fds[1]);
    ::close(fds[1]);
    std::string number;
    // The server writes the display number and a newline once it accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (started && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{fds[0], POLLIN, 0};
        if (::poll(&fd, 1, 200) <= 0) {
            continue;
        }
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number.push_back(c);
    }
    ::close(fds[0]);
    if (!number.empty()) {
        m_name = ":" + number;
    }
}

}  // namespace quillorn::testsupport
