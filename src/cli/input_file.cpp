#include "cli/input_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cli/argument_path.h"

namespace quillorn {
namespace {

std::string KindOf(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory:
            return "is a directory";
        case std::filesystem::file_type::fifo:
            return "is a FIFO, not a picture file";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "is a device, not a picture file";
        case std::filesystem::file_type::socket:
            return "is a socket, not a picture file";
        default:
            return "is not a regular file";
    }
}

// No picture an engine takes comes near this; a larger input (an endless pipe on standard input,
// say) is refused before it is held in memory.
constexpr std::size_t kMaxInputBytes = std::size_t{256} * 1024 * 1024;

InputBytes Failed(std::string error) {
    InputBytes input;
    input.error = std::move(error);
    return input;
}

InputBytes TooLarge() {
    return Failed("larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB");
}

InputBytes ReadStandardInput() {
    InputBytes input;
    char buffer[64 * 1024];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        input.bytes.insert(input.bytes.end(), buffer, buffer + count);
        if (input.bytes.size() > kMaxInputBytes) {
            return TooLarge();
        }
    }
    if (std::ferror(stdin)) {
        return Failed("standard input could not be read");
    }
    if (input.bytes.empty()) {
        return Failed("nothing on standard input");
    }
    input.ok = true;
    return input;
}

}  // namespace

InputBytes ReadInputFile(const std::string& name) {
    if (name == kStandardInputName) {
        return ReadStandardInput();
    }
    const std::filesystem::path path = ArgumentPath(name);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        return Failed(error.message());
    }
    if (!std::filesystem::is_regular_file(status)) {
        return Failed(KindOf(status.type()));
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Failed(std::error_code(errno, std::generic_category()).message());
    }
    InputBytes input;
    char buffer[64 * 1024];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        input.bytes.insert(input.bytes.end(), buffer, buffer + file.gcount());
        if (input.bytes.size() > kMaxInputBytes) {
            return TooLarge();
        }
    }
    if (file.bad()) {
        return Failed("read error");
    }
    input.ok = true;
    return input;
}

}  // namespace quillorn
