#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <system_error>

#include "settings/program_paths.h"

namespace quillorn {

std::filesystem::path ProgramDirectory() {
    // The kernel's link to the running image names the executable wherever it was started from
    // and whatever the working directory is.
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.is_absolute()) {
        return {};
    }
    return executable.parent_path();
}

std::filesystem::path UserConfigDirectory() {
    // Relative values of XDG_CONFIG_HOME are to be ignored, as the base directory rules say.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && std::filesystem::path(configHome).is_absolute()) {
        return std::filesystem::path(configHome) / "quillorn";
    }
    const char* home = std::getenv("HOME");
    std::array<char, 4096> passwdBuffer{};
    if (home == nullptr || *home == '\0') {
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r, unlike getpwuid, leaves no shared buffer behind for another thread to see.
        if (::getpwuid_r(::getuid(), &entry, passwdBuffer.data(), passwdBuffer.size(), &found) ==
                0 &&
            found != nullptr) {
            home = found->pw_dir;
        }
    }
    if (home == nullptr || *home == '\0') {
        return {};
    }
    return std::filesystem::path(home) / ".config" / "quillorn";
}

}  // namespace quillorn
