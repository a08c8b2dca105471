#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/ocr_tool.h"

int main(int argc, char** argv) {
    // A picture on standard input is bytes, not text: a text-mode read would drop CR bytes and
    // stop at the first 0x1A. The output streams carry the same bytes as on every other system,
    // lines ending in LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return quillorn::RunOcrTool(arguments, std::cout, std::cerr);
}
