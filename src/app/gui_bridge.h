#pragma once

#include <atomic>
#include <functional>

#include <QPointer>

namespace quillorn {

// Carries a worker thread's calls over to the GUI thread and waits for each to finish. Once the
// main window has closed every call is refused, so a late worker never touches a widget or shows
// a result. Calls run on a context object of the GUI thread that belongs to the application,
// not to the window, so a late call never reaches a destroyed window.
class GuiBridge {
public:
    // Made on the GUI thread, after the application object.
    GuiBridge();
    ~GuiBridge();
    GuiBridge(const GuiBridge&) = delete;
    GuiBridge& operator=(const GuiBridge&) = delete;

    // Runs `call` on the GUI thread; false when it was refused.
    bool Call(const std::function<void()>& call);
    // GUI thread: refuse every later call.
    void Close();
    bool isClosed() const { return m_closed.load(); }

private:
    QPointer<QObject> m_context;
    std::atomic<bool> m_closed{false};
};

}  // namespace quillorn
