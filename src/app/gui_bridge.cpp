#include "app/gui_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace quillorn {

GuiBridge::GuiBridge() : m_context(new QObject(QCoreApplication::instance())) {}

GuiBridge::~GuiBridge() {
    // The last owner may be a worker thread; the context is deleted on its own thread.
    if (m_context) {
        m_context->deleteLater();
    }
}

bool GuiBridge::Call(const std::function<void()>& call) {
    QObject* context = m_context;
    if (m_closed.load() || context == nullptr) {
        return false;
    }
    bool ran = false;
    // The flag is read again on the GUI thread, where Close() writes it, so a call queued just
    // before the window closed is dropped rather than run against a closed window.
    auto run = [&] {
        if (!m_closed.load()) {
            call();
            ran = true;
        }
    };
    if (QThread::currentThread() == context->thread()) {
        run();
    } else {
        QMetaObject::invokeMethod(context, run, Qt::BlockingQueuedConnection);
    }
    return ran;
}

void GuiBridge::Close() {
    m_closed.store(true);
}

}  // namespace quillorn
