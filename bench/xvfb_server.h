#pragma once

// An X server of the benchmark's own: Xvfb on a display number it picks itself, so that runs never
// meet the user's desktop or each other.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace quillorn::bench {

class XvfbServer {
public:
    // size is "<width>x<height>"; running() tells whether the server came up.
    explicit XvfbServer(const std::string& size) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = size + "x24";
        std::vector<const char*> args = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                                         screen.c_str(), "-nolisten",  "tcp",      nullptr};
        const int spawned = posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr,
                                         const_cast<char**>(args.data()), environ);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            m_pid = -1;
            return;
        }
        // The server writes its display number once it accepts connections.
        char buffer[32] = {};
        const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        if (n <= 0) {
            Stop();
            return;
        }
        m_display.assign(1, ':');
        m_display.append(buffer, static_cast<std::size_t>(n - (buffer[n - 1] == '\n')));
    }
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }

private:
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        m_display.clear();
    }

    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace quillorn::bench
