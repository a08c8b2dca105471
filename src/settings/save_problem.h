#pragma once

#include <filesystem>
#include <string>

namespace quillorn {

// What stands in the way of saving the settings file, so that the user can be told what to fix.
enum class SaveProblem {
    kUnknown,         // nothing on the file system explains it (a full disk, for example)
    kFolderMissing,   // the folder the file belongs in does not exist
    kFolderReadOnly,  // no new file can be made there, and a save always writes a new one
    kFileReadOnly,    // the file itself may not be written
    kNotAFile,        // a folder, device or pipe stands where the file should be
};

// Looks at the file system after a save of `path` has failed. Opens nothing for writing that
// could change or block: the file is only opened when it is a regular file, and then to append
// nothing.
SaveProblem FindSaveProblem(const std::filesystem::path& path);

// What the user is told about `problem` (UTF-8), naming the file or its folder:
// "配置文件是只读的（...）".
std::string SaveProblemText(SaveProblem problem, const std::filesystem::path& path);

}  // namespace quillorn
