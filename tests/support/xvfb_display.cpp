#include "support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace quillorn::testsupport {

XvfbDisplay::XvfbDisplay(int width, int height, const std::string& logFile) {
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
