#include <cstdlib>
#include <initializer_list>

#include "net_test_environment.h"

namespace quillorn::test {

void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        unsetenv(name);
    }
}

bool ClientSeesCutHeaderBlocks() {
    return true;
}

bool ClientEndsAWaitingCallOnStop() {
    return true;
}

}  // namespace quillorn::test
