#include "session_bus.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#ifndef QUILLORN_FAKE_NOTIFICATION_SERVICE
#error "QUILLORN_FAKE_NOTIFICATION_SERVICE must name the fake notification service"
#endif

namespace quillorn::e2e {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

SessionBus::SessionBus(const std::filesystem::path& folder) : m_folder(folder) {
    const std::filesystem::path socket = m_folder / "bus.socket";
    m_address = "unix:path=" + socket.string();
    {
        std::ofstream config(m_folder / "bus.conf");
        config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                  "1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n  <type>session</type>\n  <listen>"
               << m_address
               << "</listen>\n  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                  "  </policy>\n</busconfig>\n";
    }
    if (!m_daemon.Start(
            {"dbus-daemon", "--nofork", "--config-file=" + (m_folder / "bus.conf").string()}, {},
            (m_folder / "dbus-daemon.log").string()) ||
        !WaitUntil([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10))) {
        return;
    }
    const std::filesystem::path ready = m_folder / "notifications.out";
    m_service.Start(
        {QUILLORN_FAKE_NOTIFICATION_SERVICE, "--log", (m_folder / "notifications.jsonl").string()},
        {{"DBUS_SESSION_BUS_ADDRESS", m_address}}, ready.string());
    m_ready = WaitUntil([&] { return ReadFile(ready).find("ready") != std::string::npos; },
                        std::chrono::seconds(10));
}

std::vector<std::string> SessionBus::Notifications() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(m_folder / "notifications.jsonl"));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SessionBus::WaitForNotifications(std::size_t count,
                                                          std::chrono::milliseconds timeout) const {
    std::vector<std::string> lines;
    WaitUntil(
        [&] {
            lines = Notifications();
            return lines.size() >= count;
        },
        timeout);
    return lines;
}

}  // namespace quillorn::e2e
