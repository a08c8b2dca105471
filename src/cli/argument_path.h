#pragma once

#include <filesystem>
#include <string>

namespace quillorn {

// A file name from the command line. The arguments are UTF-8 on Windows (read as wide
// characters, so no name is lost to the ANSI code page) and the file system's own bytes
// elsewhere; std::filesystem takes a char8_t name as UTF-8 on Windows and byte for byte on POSIX.
inline std::filesystem::path ArgumentPath(const std::string& argument) {
    return {std::u8string(argument.begin(), argument.end())};
}

}  // namespace quillorn
