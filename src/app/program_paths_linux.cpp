#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "app/settings.h"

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
    if (home == nullptr || *home == '\0') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') {
        return {};
    }
    return std::filesystem::path(home) / ".config" / "quillorn";
}

}  // namespace quillorn
