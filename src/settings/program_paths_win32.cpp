#include <windows.h>
// windows.h first: the API headers build on its types.
#include <shlobj.h>

#include <string>

#include "settings/program_paths.h"

namespace quillorn {

std::filesystem::path ProgramDirectory() {
    // The module's own file name names the executable wherever it was started from and whatever
    // the working directory is. Paths can be longer than MAX_PATH, so the buffer grows until the
    // name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        if (name.size() >= 32768) {
            return {};
        }
        name.resize(name.size() * 2);
    }
    const std::filesystem::path executable(name);
    return executable.is_absolute() ? executable.parent_path() : std::filesystem::path();
}

std::filesystem::path UserConfigDirectory() {
    PWSTR roaming = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(
            SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming))) {
        folder = std::filesystem::path(roaming) / L"Quillorn";
    }
    CoTaskMemFree(roaming);
    return folder;
}

}  // namespace quillorn
