#include "settings/detail/posix_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quillorn {

bool FileDescriptor::Close() {
    if (m_fd < 0) {
        return true;
    }
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return closed;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, std::string& out, std::size_t limit) {
    const std::size_t start = out.size();
    std::vector<char> chunk(std::min<std::size_t>(limit, std::size_t{64} * 1024));
    while (out.size() - start < limit) {
        const std::size_t want = std::min(chunk.size(), limit - (out.size() - start));
        const ssize_t got = ::read(fd, chunk.data(), want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            out.resize(start);
            return false;
        }
        if (got == 0) {
            break;
        }
        out.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace quillorn
