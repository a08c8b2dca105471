#pragma once

#include <memory>

namespace quillorn {

// A request handle the caller owns and can reuse for several requests, so that they share its
// open connections. Each request on it starts from fresh options; only connections and the name
// cache carry over. Not for two threads at once.
class WebRequestHandle {
public:
    WebRequestHandle();
    ~WebRequestHandle();
    WebRequestHandle(const WebRequestHandle&) = delete;
    WebRequestHandle& operator=(const WebRequestHandle&) = delete;

    // False when the HTTP client could not make its handle; a request on it then fails at once.
    bool IsValid() const;

    // The HTTP client's own state, defined by the platform file that performs the exchange.
    struct Native;
    Native& GetNative() { return *m_native; }

private:
    std::unique_ptr<Native> m_native;
};

}  // namespace quillorn
