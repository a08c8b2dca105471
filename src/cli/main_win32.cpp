#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ocr_tool.h"
#include "codec/wide_text_win32.h"

namespace {

// The arguments as the user typed them: the narrow argv holds them in the ANSI code page, where
// a file name outside it (Chinese on a Western system, say) would turn into question marks.
std::vector<std::string> WideArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(quillorn::Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace

int main() {
    // A picture on standard input is bytes, not text: a text-mode read would drop CR bytes and
    // stop at the first 0x1A. The output streams carry the same bytes as on every other system,
    // lines ending in LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::vector<std::string> owned = WideArguments();
    const std::vector<std::string_view> arguments(owned.begin(), owned.end());
    return quillorn::RunOcrTool(arguments, std::cout, std::cerr);
}
