#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillorn {

// The name on the command line that stands for standard input.
inline constexpr const char* kStandardInputName = "-";

struct InputBytes {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::string error;  // why nothing was read, when !ok
};

// The whole of a picture file, or of standard input for "-". Only regular files are opened: a
// folder has no bytes to give, and a FIFO or device could block the tool or never end.
InputBytes ReadInputFile(const std::string& name);

}  // namespace quillorn
