#include "app/single_instance.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "logging/log.h"

namespace quillorn {
namespace {

// A peer that has not sent its whole request by then is dropped.
constexpr int kRequestTimeoutMs = 3000;
constexpr qsizetype kLengthSize = 4;

std::uint32_t MessageLength(const QByteArray& bytes) {
    std::uint32_t length = 0;
    for (int i = 0; i < kLengthSize; ++i) {
        length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
    }
    return length;
}

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path socketPath, InstanceLock lock, QObject* parent)
    : QObject(parent),
      m_socketPath(std::move(socketPath)),
      m_lock(std::move(lock)),
      m_server(new QLocalServer(this)) {
    // Owner-only on the socket itself as well as on its folder.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

SingleInstance::~SingleInstance() {
    m_server->close();
}

bool SingleInstance::Listen() {
    const QString name = QString::fromStdString(m_socketPath.string());
    // Holding the lock, any socket file there was left by an instance that is gone.
    QLocalServer::removeServer(name);
    if (m_server->listen(name)) {
        return true;
    }
    Log(LogCategory::kDesktop, LogLevel::kWarning,
        "single instance: could not listen on " + m_socketPath.string() + ": " +
            m_server->errorString().toStdString());
    return false;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!IsPeerSameUser(static_cast<int>(socket->socketDescriptor()))) {
            Log(LogCategory::kDesktop, LogLevel::kWarning,
                "single instance: refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timeout->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        OnReadable(socket);
    }
}

void SingleInstance::OnReadable(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kLengthSize) {
        return;
    }
    const std::uint32_t length = MessageLength(socket->peek(kLengthSize));
    if (length > kInstanceMessageLimit) {
        Log(LogCategory::kDesktop, LogLevel::kWarning,
            "single instance: refused an oversized request");
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kLengthSize + static_cast<qsizetype>(length)) {
        return;
    }
    socket->read(kLengthSize);
    const QByteArray body = socket->read(length);
    // Only one request per connection; the receipt tells the sender it may exit.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(&kInstanceReceipt, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit requestReceived(DecodeInstanceMessage(
        std::string_view(body.constData(), static_cast<std::size_t>(body.size()))));
}

}  // namespace quillorn
