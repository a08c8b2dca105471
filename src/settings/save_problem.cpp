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

namespace {
std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
}  // namespace

std::string SaveProblemText(SaveProblem problem, const std::filesystem::path& path) {
    const std::string file = Utf8Path(path);
    const std::string folder = Utf8Path(path.parent_path());
    switch (problem) {
        case SaveProblem::kFolderMissing:
            return "文件夹不存在（" + folder + "）";
        case SaveProblem::kFolderReadOnly:
            return "文件夹不可写入（" + folder + "）";
        case SaveProblem::kFileReadOnly:
            return "配置文件是只读的（" + file + "）";
        case SaveProblem::kNotAFile:
            return "配置文件不是普通文件（" + file + "）";
        case SaveProblem::kUnknown:
            break;
    }
    return "无法写入配置文件（" + file + "）";
}

}  // namespace quillorn
