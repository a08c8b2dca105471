#include "ocrlocal/detail/ppocr_models.h"

#include <cstdlib>
#include <system_error>

#include "ocrlocal/local_recognizer.h"

namespace quillorn {

std::vector<std::filesystem::path> DefaultPpocrDirectories() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path bin = executable.parent_path();
        folders.push_back(bin / "models");
        folders.push_back(bin.parent_path() / "share" / "quillorn" / "models");
    }
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is no base folder at all and is ignored, as desktops do.
    if (dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
        folders.push_back(std::filesystem::path(dataHome) / "quillorn" / "models");
    } else if (home != nullptr && *home != '\0') {
        folders.push_back(std::filesystem::path(home) / ".local" / "share" / "quillorn" / "models");
    }
    return folders;
}

namespace detail {

std::optional<PpocrModelFiles> FindPpocrModels(const std::vector<std::filesystem::path>& folders) {
    for (const std::filesystem::path& folder : folders) {
        PpocrModelFiles files{folder / kPpocrDetectorFile, folder / kPpocrRecognizerFile,
                              folder / kPpocrKeysFile};
        std::error_code error;
        if (std::filesystem::is_regular_file(files.detector, error) &&
            std::filesystem::is_regular_file(files.recognizer, error) &&
            std::filesystem::is_regular_file(files.keys, error)) {
            return files;
        }
    }
    return std::nullopt;
}

}  // namespace detail
}  // namespace quillorn
