#pragma once

#include <filesystem>

namespace quillorn {

// The folder of the running executable (never the working directory).
std::filesystem::path ProgramDirectory();
// $XDG_CONFIG_HOME/quillorn, or ~/.config/quillorn.
std::filesystem::path UserConfigDirectory();
// programDir/ZOzoz.ini; when programDir is not writable and holds no ZOzoz.ini, the file of the
// same name in userConfigDir (created 0700), so that saving on an installed copy is not lost.
std::filesystem::path SettingsPath(const std::filesystem::path& programDir,
                                   const std::filesystem::path& userConfigDir);
// The file of the per-user sealing key, in userConfigDir.
std::filesystem::path SecretKeyPath(const std::filesystem::path& userConfigDir);

}  // namespace quillorn
