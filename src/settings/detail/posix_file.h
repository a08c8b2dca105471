#pragma once

#include <cstddef>
#include <string>

namespace quillorn {

// Owns a file descriptor and closes it once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // False when close reported an error, which for a written file means lost data.
    bool Close();

private:
    int m_fd;
};

// Writes every byte, retrying after signals and short writes.
bool WriteAll(int fd, const void* data, std::size_t size);

// Appends what the descriptor holds, up to `limit` bytes, to `out`. False on a read error, with
// `out` as it was.
bool ReadAll(int fd, std::string& out, std::size_t limit);

}  // namespace quillorn
