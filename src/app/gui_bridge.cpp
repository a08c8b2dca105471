#include "app/gui_bridge.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace quillorn {

GuiBridge::GuiBridge(QObject* guiContext) : m_context(guiContext) {}

bool GuiBridge::Call(const std::function<void()>& call) {
    if (m_closed.load()) {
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
    if (QThread::currentThread() == m_context->thread()) {
        run();
    } else {
        QMetaObject::invokeMethod(m_context, run, Qt::BlockingQueuedConnection);
    }
    return ran;
}

void GuiBridge::Close() {
    m_closed.store(true);
}

}  // namespace quillorn
