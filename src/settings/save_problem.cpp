#include "settings/save_problem.h"

#include <fstream>
#include <system_error>

#include "settings/detail/settings_file_io.h"

namespace quillorn {

SaveProblem FindSaveProblem(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, error)) {
        return SaveProblem::kFolderMissing;
    }
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status)) {
            return SaveProblem::kNotAFile;
        }
        if (!std::ofstream(path, std::ios::binary | std::ios::app)) {
            return SaveProblem::kFileReadOnly;
        }
    }
    if (!IsWritableDirectory(folder)) {
        return SaveProblem::kFolderReadOnly;
    }
    return SaveProblem::kUnknown;
}

}  // namespace quillorn
