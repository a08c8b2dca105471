#pragma once

// COM ownership for the Windows Imaging Component files of the modules (Windows only): the upload's
// PNG encoder and the command line's picture decoder.
#include <windows.h>
// windows.h first: the API headers build on its types.
#include <objbase.h>

namespace quillorn {

// Releases a COM interface pointer when it goes out of scope.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (m_pointer != nullptr) {
            m_pointer->Release();
        }
    }
    T* operator->() const { return m_pointer; }
    T* get() const { return m_pointer; }
    T** put() { return &m_pointer; }

private:
    T* m_pointer = nullptr;
};

// COM for the calling thread, which may be a worker that never used it: initialised here when it
// is not yet, and undone on the way out. A thread already in another apartment keeps it.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }
    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

}  // namespace quillorn
