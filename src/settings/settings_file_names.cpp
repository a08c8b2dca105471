#include "settings/detail/settings_file_names.h"

#include <system_error>

namespace quillorn {

std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
        std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

std::filesystem::path HiddenName(const std::filesystem::path& target, std::string_view suffix) {
    // Appended piece by piece: GCC 12 warns falsely on a concatenation that starts with a literal.
    std::filesystem::path name = ".";
    name += target.filename();
    name += suffix;
    return name;
}

}  // namespace quillorn
