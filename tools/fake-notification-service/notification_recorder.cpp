#include "notification_recorder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

NotificationRecorder::NotificationRecorder(QString logFile) : m_logFile(std::move(logFile)) {}

uint NotificationRecorder::Notify(const QString& app, uint replaces, const QString& icon,
                                  const QString& summary, const QString& body,
                                  const QStringList& actions, const QVariantMap& /*hints*/,
                                  int timeout) {
    const QJsonObject line{{"app", app},        {"replaces", static_cast<qint64>(replaces)},
                           {"icon", icon},      {"summary", summary},
                           {"body", body},      {"actions", QJsonArray::fromStringList(actions)},
                           {"timeout", timeout}};
    QFile log(m_logFile);
    if (log.open(QIODevice::Append)) {
        log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
    return ++m_lastId;
}

QStringList NotificationRecorder::GetCapabilities() {
    return {QStringLiteral("body")};
}

QString NotificationRecorder::GetServerInformation(QString& vendor, QString& version,
                                                   QString& specVersion) {
    vendor = QStringLiteral("Quillorn tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-service");
}
