#include "settings/program_paths.h"

#include <system_error>

#include "settings/detail/settings_file_io.h"

namespace quillorn {

std::filesystem::path SettingsPath(const std::filesystem::path& programDir,
                                   const std::filesystem::path& userConfigDir) {
    constexpr const char* kFileName = "ZOzoz.ini";
    std::filesystem::path besideProgram;
    if (!programDir.empty()) {
        besideProgram = programDir / kFileName;
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(besideProgram, error)) ||
            IsWritableDirectory(programDir)) {
            return besideProgram;
        }
    }
    // An installed copy usually sits in a folder the user cannot write: keep the file in the
    // user's own config folder there, or "保存配置" would lose the keys without a word.
    if (userConfigDir.empty() || !CreatePrivateDirectories(userConfigDir)) {
        return besideProgram;
    }
    return userConfigDir / kFileName;
}

std::filesystem::path SecretKeyPath(const std::filesystem::path& userConfigDir) {
    return userConfigDir.empty() ? std::filesystem::path() : userConfigDir / "secret.key";
}

}  // namespace quillorn
