#pragma once

#include "capture/screen_capture.h"

#include <QDBusConnection>
#include <QTimer>
#include <QVariantMap>

#include <chrono>

class QDBusPendingCallWatcher;

namespace quillorn {

// The desktop portal back end (see portal_capture.h): one request at a time, answered by the
// portal's Response signal on the request's object path, or by the time-out.
class PortalCapture final : public ScreenCapture {
    Q_OBJECT

public:
    PortalCapture(QDBusConnection bus, std::chrono::milliseconds timeout);

    std::string_view name() const override { return "desktop portal"; }
    ByteBuffer CaptureScreen() override { return {}; }
    void RequestSnapshot(ByteBuffer& snapshot) override;

private slots:
    // Named for the bus's string-based signal connection.
    void OnResponse(uint response, const QVariantMap& results);

private:
    void Listen(const QString& requestPath);
    void StopListening();
    void OnCallFinished(QDBusPendingCallWatcher* watcher);
    SnapshotResult ReadPicture(const QVariantMap& results);
    void Finish(const SnapshotResult& result);

    QDBusConnection m_bus;
    QTimer m_timeout;
    ByteBuffer* m_target = nullptr;
    QDBusPendingCallWatcher* m_call = nullptr;
    QString m_requestPath;
};

}  // namespace quillorn
