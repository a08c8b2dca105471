#include "app/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace quillorn {

void DesktopNotifier::Notify(const QString& summary, const QString& body) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body is markup to some services: the recognised text must show as it is.
    QString plainBody = body.toHtmlEscaped();
    call << QStringLiteral("Quillorn") << 0U << QStringLiteral("quillorn") << summary << plainBody
         << QStringList() << QVariantMap() << -1;
    // Asynchronous and unanswered: a missing service costs nothing but the bus's own error.
    bus.asyncCall(call);
}

}  // namespace quillorn
