#pragma once

#include <cstdlib>

namespace quillorn::test {

// libcurl honours the proxy variables of the environment; the loopback servers of these tests
// must be reached directly whatever the machine's settings.
inline void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        unsetenv(name);
    }
}

}  // namespace quillorn::test
