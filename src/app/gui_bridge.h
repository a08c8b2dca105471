#pragma once

#include <atomic>
#include <functional>

class QObject;

namespace quillorn {

// Carries a worker thread's calls over to the GUI thread and waits for each to finish. Once the
// main window has closed every call is refused, so a late worker never touches a widget or shows
// a result. The context object belongs to the GUI thread and lives until the process ends.
class GuiBridge {
public:
    explicit GuiBridge(QObject* guiContext);

    // Runs `call` on the GUI thread; false when it was refused.
    bool Call(const std::function<void()>& call);
    // GUI thread: refuse every later call.
    void Close();
    bool isClosed() const { return m_closed.load(); }

private:
    QObject* m_context;
    std::atomic<bool> m_closed{false};
};

}  // namespace quillorn
