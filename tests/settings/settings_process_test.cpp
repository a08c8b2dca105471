// Saves of the settings file from two real processes at once.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/file_overrides.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quillorn {
namespace {

namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

int ExitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// One process saves the keys while another saves the token, many times over: every save of
// either must survive the other's, as each process checks before its next save.
TEST(SettingsProcessTest, TwoProcessesSavingAtOnceLoseNothing) {
    test::TempDir dir;
    const fs::path ini = dir.path() / "ZOzoz.ini";
    const fs::path keyFile = dir.path() / "config" / "secret.key";
    const fs::path machineId = dir.path() / "machine-id";
    test::WriteBytes(machineId, "00112233445566778899aabbccddeeff\n");
    constexpr int kSaves = 150;
    const std::string count = std::to_string(kSaves);

    const pid_t keys =
        Spawn({SETTINGS_SAVER, ini.string(), keyFile.string(), machineId.string(), "keys", count});
    const pid_t token =
        Spawn({SETTINGS_SAVER, ini.string(), keyFile.string(), machineId.string(), "token", count});
    ASSERT_GT(keys, 0);
    ASSERT_GT(token, 0);
    EXPECT_EQ(ExitCodeOf(keys), 0);
    EXPECT_EQ(ExitCodeOf(token), 0);

    Settings reloaded(ini, MakeSecretProtector(keyFile.string(), machineId.string()));
    reloaded.LoadSettings();
    EXPECT_EQ(reloaded.apiKey(), count);
    EXPECT_EQ(reloaded.secretKey(), "sk-" + count);
    EXPECT_EQ(reloaded.accessToken(), count);
    // Nothing of the saves is left lying about but the file and its lock file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{".ZOzoz.ini.lock", "ZOzoz.ini", "config", "machine-id"}));
}

}  // namespace
}  // namespace quillorn
