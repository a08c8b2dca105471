#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QStringList>

#include <unistd.h>

#include <cstdio>

#include "notification_recorder.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype logAt = arguments.indexOf(QStringLiteral("--log"));
    if (logAt < 0 || logAt + 1 >= arguments.size()) {
        std::fputs("usage: fake-notification-service --log FILE [--exit-on-stdin-eof]\n", stderr);
        return 2;
    }
    NotificationRecorder recorder(arguments.at(logAt + 1));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fputs("fake-notification-service: could not own the service name\n", stderr);
        return 1;
    }
    // With --exit-on-stdin-eof a parent that dies (closing the pipe) takes the service along.
    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    stdinWatch.setEnabled(arguments.contains(QStringLiteral("--exit-on-stdin-eof")));
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &application, [] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            QCoreApplication::quit();
        }
    });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
