// A stand-in for the XDG desktop portal's Screenshot call on a private session bus, for the
// portal client's tests: it answers as the real portal does (the method reply with the request
// handle, then the Response signal on that handle), or misbehaves in one chosen way.
//
//   fake-portal --mode MODE [--picture FILE] [--dir DIR]
//
// Modes: success (answer 0 with the picture, written to DIR/out.png every time, as a real portal
// may), cancel (answer 1), fail (answer 2), silent (a handle, then no answer), no-screenshot (own
// the name but offer no Screenshot interface), other-handle (answer on a handle other than the
// one the caller predicted), impostor (a second bus client answers first with another picture).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <cstdio>

namespace {

const QString kRequestPrefix = QStringLiteral("/org/freedesktop/portal/desktop/request/");

struct Options {
    QString mode;
    QString picture;
    QString dir;
};

class ScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    explicit ScreenshotPortal(Options options) : m_options(std::move(options)) {}

public slots:
    QDBusObjectPath Screenshot(const QString& parentWindow, const QVariantMap& options,
                               const QDBusMessage& call);

private:
    void Answer(QDBusConnection bus, const QString& handle, uint response, const QString& file);

    Options m_options;
    int m_requests = 0;
};

QDBusObjectPath ScreenshotPortal::Screenshot(const QString& /*parentWindow*/,
                                             const QVariantMap& options, const QDBusMessage& call) {
    ++m_requests;
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString handle = kRequestPrefix + sender + QLatin1Char('/') +
                     options.value(QStringLiteral("handle_token")).toString();
    if (m_options.mode == QLatin1String("other-handle")) {
        handle = kRequestPrefix + QStringLiteral("legacy/r%1").arg(m_requests);
    }
    // The reply goes out first, the answer after it, as from a real portal.
    call.setDelayedReply(true);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(handle))));

    const QString out = m_options.dir + QStringLiteral("/out.png");
    if (m_options.mode == QLatin1String("silent")) {
        return {};
    }
    if (m_options.mode == QLatin1String("cancel")) {
        Answer(bus, handle, 1, {});
    } else if (m_options.mode == QLatin1String("fail")) {
        Answer(bus, handle, 2, {});
    } else if (m_options.mode == QLatin1String("impostor")) {
        // Any client may send a signal with the portal's path and interface; only the sender
        // tells them apart.
        const QString forged = m_options.dir + QStringLiteral("/forged.png");
        QImage(16, 16, QImage::Format_RGB32).save(forged);
        Answer(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor")),
            handle, 0, forged);
        QTimer::singleShot(200, this, [this, bus, handle, out] {
            QFile::remove(out);
            QFile::copy(m_options.picture, out);
            Answer(bus, handle, 0, out);
        });
    } else if (m_options.mode == QLatin1String("other-handle")) {
        // A caller can listen on a handle it did not predict only once it has the reply, so such
        // portals answer later (after their dialog).
        QTimer::singleShot(200, this, [this, bus, handle, out] {
            QFile::remove(out);
            QFile::copy(m_options.picture, out);
            Answer(bus, handle, 0, out);
        });
    } else {
        QFile::remove(out);
        QFile::copy(m_options.picture, out);
        Answer(bus, handle, 0, out);
    }
    return {};
}

void ScreenshotPortal::Answer(QDBusConnection bus, const QString& handle, uint response,
                              const QString& file) {
    QDBusMessage signal = QDBusMessage::createSignal(
        handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    QVariantMap results;
    if (!file.isEmpty()) {
        results.insert(QStringLiteral("uri"), QStringLiteral("file://") + file);
    }
    signal << response << results;
    bus.send(signal);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--mode")) {
            options.mode = args[i + 1];
        } else if (args[i] == QLatin1String("--picture")) {
            options.picture = args[i + 1];
        } else if (args[i] == QLatin1String("--dir")) {
            options.dir = args[i + 1];
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    ScreenshotPortal screenshot(options);
    if (options.mode != QLatin1String("no-screenshot") &&
        !bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &screenshot,
                            QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "fake-portal: cannot export the Screenshot object\n");
        return 1;
    }
    if (!bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake-portal: cannot own the portal's name\n");
        return 1;
    }
    return QCoreApplication::exec();
}

#include "main.moc"
