// One of two processes that save the same settings file at once, for the concurrent-save test.
// Role "keys" saves AK (and SK) with the values 1..count, role "token" saves AT likewise. Before
// each save the process reads the file back and checks that its own key still holds the value it
// saved last: a save of the other process made from a stale read would have put an older one back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/secret_protector.h"
#include "settings/settings.h"

int main(int argc, char* argv[]) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: settings_saver INI KEYFILE MACHINEID keys|token COUNT\n");
        return 2;
    }
    const std::string role = argv[4];
    const int count = std::atoi(argv[5]);
    quillorn::Settings settings(argv[1], quillorn::MakeSecretProtector(argv[2], argv[3]));
    for (int i = 1; i <= count; ++i) {
        settings.LoadSettings();
        const std::string expected = i == 1 ? std::string() : std::to_string(i - 1);
        const std::string found = role == "keys" ? settings.apiKey() : settings.accessToken();
        if (found != expected) {
            std::fprintf(stderr, "%s: save %d found \"%s\" where \"%s\" was saved\n", role.c_str(),
                         i, found.c_str(), expected.c_str());
            return 1;
        }
        const std::string value = std::to_string(i);
        const bool saved = role == "keys" ? settings.SaveSettings(value, "sk-" + value)
                                          : settings.SaveAccessToken(value);
        if (!saved) {
            std::fprintf(stderr, "%s: save %d failed\n", role.c_str(), i);
            return 1;
        }
    }
    return 0;
}
