#include <windows.h>

#include <cstdlib>
#include <initializer_list>

#include "net_test_environment.h"

namespace quillorn::test {

void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        _putenv_s(name, "");
    }
}

namespace {

// Wine's ntdll exports its version; Windows' does not.
bool RunsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool ClientSeesCutHeaderBlocks() {
    return !RunsUnderWine();
}

bool ClientEndsAWaitingCallOnStop() {
    return !RunsUnderWine();
}

}  // namespace quillorn::test
