#include "capture/detail/portal_capture.h"
#include "capture/detail/portal_screen_capture.h"

#include "capture/detail/snapshot_bitmap.h"
#include "capture/detail/window_session.h"
#include "logging/log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

namespace quillorn {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Why a call to the portal failed, in words for the user; the names of what was missing stay as
// they are, so the log says which interface the bus lacks.
std::string CallFailure(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
            return "会话总线上没有桌面门户（" + kPortalService.toStdString() + "）";
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
            return "桌面门户不提供截图接口（" + kScreenshotInterface.toStdString() + "）";
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            return "桌面门户没有应答";
        default:
            return "桌面门户出错（" + error.name().toStdString() + "）";
    }
}

// Where each screen lies in a picture of the whole desktop. The portal gives one picture of the
// bounding box of every screen, scaled as the compositor renders it, so the box is mapped onto
// the picture and each screen's share taken from it.
std::vector<SnapshotScreen> ScreensOf(QSize picture) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect desktop;
    for (QScreen* screen : screens) {
        desktop |= screen->geometry();
    }
    if (desktop.isEmpty()) {
        return {};
    }
    const double sx = static_cast<double>(picture.width()) / desktop.width();
    const double sy = static_cast<double>(picture.height()) / desktop.height();
    std::vector<SnapshotScreen> result;
    for (QScreen* screen : screens) {
        const QRect g = screen->geometry().translated(-desktop.topLeft());
        const QPoint topLeft(qRound(g.x() * sx), qRound(g.y() * sy));
        const QPoint end(qRound((g.x() + g.width()) * sx), qRound((g.y() + g.height()) * sy));
        result.push_back({screen, QRect(topLeft, end - QPoint(1, 1))});
    }
    return result;
}

}  // namespace

PortalCapture::PortalCapture(QDBusConnection bus, std::chrono::milliseconds timeout)
    : m_bus(std::move(bus)) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        Finish({SnapshotResult::Status::kFailed, "桌面门户没有应答", {}});
    });
}

void PortalCapture::RequestSnapshot(ByteBuffer& snapshot) {
    if (m_target != nullptr) {
        return;
    }
    m_target = &snapshot;
    ByteBuffer().swap(snapshot);
    // The portal names the request object after our unique name and the token, so its answer can
    // be awaited before the call returns: a fast portal may answer before the method reply.
    const QString token = QStringLiteral("quillorn_%1")
                              .arg(QRandomGenerator::global()->generate64(), 16, 16, QChar('0'));
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    Listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kScreenshotInterface, QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false},
                        {QStringLiteral("modal"), false}};
    m_call = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeout.interval()), this);
    connect(m_call, &QDBusPendingCallWatcher::finished, this, &PortalCapture::OnCallFinished);
    m_timeout.start();
}

void PortalCapture::Listen(const QString& requestPath) {
    m_requestPath = requestPath;
    // Only the portal's own answers count: the service name restricts the match to the signals
    // of the name's owner, so another client of the bus cannot hand us a picture.
    m_bus.connect(kPortalService, requestPath, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(OnResponse(uint, QVariantMap)));
}

void PortalCapture::StopListening() {
    if (!m_requestPath.isEmpty()) {
        m_bus.disconnect(kPortalService, m_requestPath, kRequestInterface,
                         QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
        m_requestPath.clear();
    }
}

void PortalCapture::OnCallFinished(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    // The reply to a request given up on has nothing to say about the one now pending.
    if (watcher != m_call) {
        return;
    }
    m_call = nullptr;
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        Finish({SnapshotResult::Status::kFailed, CallFailure(reply.error()), {}});
        return;
    }
    // Older portals do not follow the naming rule; their handle is the one to watch.
    const QString handle = reply.value().path();
    if (handle != m_requestPath) {
        StopListening();
        Listen(handle);
    }
}

void PortalCapture::OnResponse(uint response, const QVariantMap& results) {
    if (m_target == nullptr) {
        return;
    }
    switch (response) {
        case 0:
            Finish(ReadPicture(results));
            return;
        case 1:
            Finish({SnapshotResult::Status::kCancelled, {}, {}});
            return;
        default:
            Finish({SnapshotResult::Status::kFailed, "桌面门户未能截取屏幕", {}});
            return;
    }
}

SnapshotResult PortalCapture::ReadPicture(const QVariantMap& results) {
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        return {SnapshotResult::Status::kFailed, "桌面门户没有给出截图文件", {}};
    }
    // Read at once: a portal may write every picture to the same path.
    QFile file(uri.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return {SnapshotResult::Status::kFailed, "无法读取桌面门户的截图文件", {}};
    }
    const QImage picture = QImage::fromData(file.readAll());
    if (picture.isNull()) {
        return {SnapshotResult::Status::kFailed, "桌面门户的截图文件无法解码", {}};
    }
    *m_target = SnapshotFromImage(picture);
    return {SnapshotResult::Status::kTaken, {}, ScreensOf(picture.size())};
}

void PortalCapture::Finish(const SnapshotResult& result) {
    m_timeout.stop();
    m_call = nullptr;
    StopListening();
    m_target = nullptr;
    emit snapshotFinished(result);
}

std::unique_ptr<ScreenCapture> MakePortalCaptureOnSessionBus(std::chrono::milliseconds timeout) {
    return std::make_unique<PortalCapture>(QDBusConnection::sessionBus(), timeout);
}

std::unique_ptr<ScreenCapture> MakePortalCapture(std::string* refusal) {
    if (!IsWaylandSession()) {
        *refusal = "不是 Wayland 会话";
        return nullptr;
    }
    // Whether a portal runs is not asked beforehand: the bus may start one on demand, and the
    // call's error says what is missing.
    if (!QDBusConnection::sessionBus().isConnected()) {
        *refusal = "没有 D-Bus 会话总线";
        return nullptr;
    }
    return MakePortalCaptureOnSessionBus(kPortalAnswerTimeout);
}

}  // namespace quillorn
