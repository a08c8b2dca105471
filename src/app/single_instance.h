#pragma once

#include <QObject>

#include <filesystem>
#include <string>
#include <vector>

#include "app/instance_socket.h"

class QLocalServer;
class QLocalSocket;

namespace quillorn {

// The running instance's end of the instance socket: takes the requests of later starts and
// hands each on as the arguments that start gave.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // lock must be held: whatever socket file lies at socketPath is then stale and is replaced.
    SingleInstance(std::filesystem::path socketPath, InstanceLock lock, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts listening; false (and logged) when the socket could not be made.
    bool Listen();

signals:
    void requestReceived(const std::vector<std::string>& arguments);

private:
    void OnNewConnection();
    void OnReadable(QLocalSocket* socket);

    std::filesystem::path m_socketPath;
    InstanceLock m_lock;
    QLocalServer* m_server;
};

}  // namespace quillorn
