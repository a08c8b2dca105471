#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The notification service's object: each Notify call becomes a line of the log file.
class NotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationRecorder(QString logFile);

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QString m_logFile;
    uint m_lastId = 0;
};
