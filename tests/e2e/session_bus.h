#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace quillorn::e2e {

// A private D-Bus session bus for one test, with the fake notification service on it. The bus
// starts no service on demand, so nothing of the machine's own desktop can answer on it.
class SessionBus {
public:
    explicit SessionBus(const std::filesystem::path& folder);
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool ok() const { return m_ready; }
    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return m_address; }

    // The Notify calls the service has received, oldest first, as its JSON lines.
    std::vector<std::string> Notifications() const;
    // Waits until at least `count` notifications have arrived.
    std::vector<std::string> WaitForNotifications(std::size_t count,
                                                  std::chrono::milliseconds timeout) const;

private:
    std::filesystem::path m_folder;
    std::string m_address;
    testsupport::ChildProcess m_daemon;
    testsupport::ChildProcess m_service;
    bool m_ready = false;
};

}  // namespace quillorn::e2e
