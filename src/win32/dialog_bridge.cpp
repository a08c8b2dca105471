#include "win32/dialog_bridge.h"

namespace quillorn {

bool DialogBridge::Call(const std::function<void()>& call) {
    if (m_closed.load()) {
        return false;
    }
    if (GetWindowThreadProcessId(m_dialog, nullptr) == GetCurrentThreadId()) {
        return Run(reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&call)) != 0;
    }
    // A dialog destroyed meanwhile answers nothing: SendMessage gives 0 at once.
    return SendMessageW(m_dialog, kBridgeCallMessage, reinterpret_cast<WPARAM>(this),
                        reinterpret_cast<LPARAM>(&call)) != 0;
}

LRESULT DialogBridge::Run(WPARAM wParam, LPARAM lParam) {
    auto* bridge = reinterpret_cast<DialogBridge*>(wParam);
    const auto* call = reinterpret_cast<const std::function<void()>*>(lParam);
    if (bridge == nullptr || call == nullptr || bridge->m_closed.load()) {
        return 0;
    }
    (*call)();
    return 1;
}

}  // namespace quillorn
