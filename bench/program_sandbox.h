#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace quillorn::bench {

// A folder tree under the system's temporary folder for one program under measurement: its own
// home, config and (private) runtime folders, and a copy of the program, so that nothing of the
// user's desktop or settings takes part. Removed at the end.
class ProgramSandbox {
public:
    ProgramSandbox(const char* prefix, const std::filesystem::path& program) {
        namespace fs = std::filesystem;
        std::string pattern =
            (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_root = pattern;
        for (const char* folder : {"home", "config", "runtime", "program"}) {
            fs::create_directory(m_root / folder);
        }
        // The runtime folder must be private to its user.
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
        fs::copy_file(program, m_root / "program" / program.filename());
        fs::permissions(m_root / "program" / program.filename(), fs::perms::owner_all);
    }
    ~ProgramSandbox() {
        if (!m_root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
        }
    }
    ProgramSandbox(const ProgramSandbox&) = delete;
    ProgramSandbox& operator=(const ProgramSandbox&) = delete;

    bool ready() const { return !m_root.empty(); }
    std::filesystem::path operator/(const char* name) const { return m_root / name; }

private:
    std::filesystem::path m_root;
};

}  // namespace quillorn::bench
