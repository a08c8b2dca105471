#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

namespace quillorn {

// The message the main dialog answers by running a bridged call: lParam points at the
// std::function, wParam at the bridge that sent it.
inline constexpr UINT kBridgeCallMessage = WM_APP + 1;

// Carries a worker thread's calls over to the GUI thread with SendMessage, which returns when the
// dialog has run the call, so the worker sees its effect before it goes on. Once closed (the run
// was cancelled, or the main dialog has closed) every call is refused, so a late worker never
// touches a control or shows a result.
class DialogBridge {
public:
    explicit DialogBridge(HWND dialog) : m_dialog(dialog) {}
    DialogBridge(const DialogBridge&) = delete;
    DialogBridge& operator=(const DialogBridge&) = delete;

    // Runs `call` on the GUI thread; false when it was refused.
    bool Call(const std::function<void()>& call);
    // GUI thread: refuse every later call.
    void Close() { m_closed.store(true); }
    bool isClosed() const { return m_closed.load(); }

    // The dialog procedure's side of kBridgeCallMessage, on the GUI thread. The flag is read
    // again here, where Close() writes it, so a call sent just before the close is dropped.
    static LRESULT Run(WPARAM wParam, LPARAM lParam);

private:
    HWND m_dialog;
    std::atomic<bool> m_closed{false};
};

}  // namespace quillorn
