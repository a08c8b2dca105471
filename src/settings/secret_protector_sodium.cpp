#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "codec/base64.h"
#include "settings/detail/posix_file.h"
#include "settings/detail/settings_file_io.h"
#include "settings/secret_protector.h"

namespace quillorn {
namespace {

// Marks a stored value as sealed by this protector; "v1" names the key derivation and layout
// (Base64 of the secretbox nonce followed by the ciphertext), so a later form can sit beside it.
constexpr std::string_view kPrefix = "quillorn-sealed:v1:";
// Separates the derived key from any other use of the same per-user key.
constexpr std::string_view kKeyContext = "quillorn settings secret v1";

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;
static_assert(crypto_generichash_KEYBYTES_MAX >= crypto_secretbox_KEYBYTES);

std::string ReadSmallFile(const std::string& path, std::size_t limit) {
    std::string bytes;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (file.valid() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        // One byte past the limit, so that a caller can tell a file that is too long.
        ReadAll(file.get(), bytes, limit + 1);
    }
    return bytes;
}

std::string MachineId(const std::string& machineIdFile) {
    std::string id;
    if (!machineIdFile.empty()) {
        id = ReadSmallFile(machineIdFile, 4096);
    } else {
        id = ReadSmallFile("/etc/machine-id", 4096);
        if (id.empty()) {
            id = ReadSmallFile("/var/lib/dbus/machine-id", 4096);
        }
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) {
        id.pop_back();
    }
    return id;
}

bool WriteKeyBytes(int fd, const Key& key) {
    return WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
}

// Publishes a fresh random key under keyFile unless one is there already. The key is written to a
// private temporary file and hard-linked into place, so a second process starting at the same
// moment either wins the link or reads the complete key of the one that did.
void CreateKeyFile(const std::filesystem::path& keyFile) {
    const std::filesystem::path folder = keyFile.parent_path();
    if (!folder.empty() && !CreatePrivateDirectories(folder)) {
        return;
    }
    Key key{};
    randombytes_buf(key.data(), key.size());
    std::string temporary = keyFile.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd >= 0) {
        const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteKeyBytes(fd, key);
        const bool closed = ::close(fd) == 0;
        const bool linked = written && closed && ::link(temporary.c_str(), keyFile.c_str()) == 0;
        const int linkError = errno;
        ::unlink(temporary.c_str());
        if (linked || linkError == EEXIST) {
            sodium_memzero(key.data(), key.size());
            return;
        }
    }
    // A file system without hard links: an exclusive create still lets only one process win.
    const int direct =
        ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (direct >= 0) {
        if (!WriteKeyBytes(direct, key)) {
            ::unlink(keyFile.c_str());
        }
        ::close(direct);
    }
    sodium_memzero(key.data(), key.size());
}

class SodiumSecretProtector final : public SecretProtector {
public:
    SodiumSecretProtector(std::string keyFile, std::string machineIdFile)
        : m_keyFile(std::move(keyFile)), m_machineIdFile(std::move(machineIdFile)) {}

    ~SodiumSecretProtector() override { sodium_memzero(m_key.data(), m_key.size()); }

    std::optional<AnsiText> Protect(const AnsiText& plain) const override {
        if (plain.empty()) {
            return AnsiText();
        }
        Key key{};
        if (!SealingKey(true, key)) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                         plain.size());
        randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                              sealed.data(), key.data());
        sodium_memzero(key.data(), key.size());
        return AnsiText(kPrefix) + Base64Encode(sealed);
    }

    AnsiText Unprotect(const AnsiText& stored) const override {
        if (!std::string_view(stored).starts_with(kPrefix)) {
            return stored;
        }
        const std::string_view text = std::string_view(stored).substr(kPrefix.size());
        std::vector<unsigned char> sealed(text.size() / 4 * 3 + 3);
        std::size_t sealedSize = 0;
        const char* end = nullptr;
        if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr,
                              &sealedSize, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
            end != text.data() + text.size() ||
            sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
            return {};
        }
        Key key{};
        if (!SealingKey(false, key)) {
            return {};
        }
        const std::size_t cipherSize = sealedSize - crypto_secretbox_NONCEBYTES;
        AnsiText plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
        const int opened = crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()),
            sealed.data() + crypto_secretbox_NONCEBYTES, cipherSize, sealed.data(), key.data());
        sodium_memzero(key.data(), key.size());
        if (opened != 0) {
            return {};
        }
        return plain;
    }

private:
    // The secretbox key: the per-user random key, bound to this machine by hashing the machine's
    // id under it. The per-user key is read (and, when create is set, made) once.
    bool SealingKey(bool create, Key& out) const {
        std::lock_guard lock(m_mutex);
        if (!m_loaded) {
            if (sodium_init() < 0) {
                return false;
            }
            std::string userKey = ReadSmallFile(m_keyFile, crypto_secretbox_KEYBYTES);
            if (userKey.empty() && create) {
                CreateKeyFile(m_keyFile);
                userKey = ReadSmallFile(m_keyFile, crypto_secretbox_KEYBYTES);
            }
            if (userKey.size() != crypto_secretbox_KEYBYTES) {
                sodium_memzero(userKey.data(), userKey.size());
                return false;
            }
            std::string input(kKeyContext);
            input.push_back('\0');
            input += MachineId(m_machineIdFile);
            crypto_generichash(m_key.data(), m_key.size(),
                               reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                               reinterpret_cast<const unsigned char*>(userKey.data()),
                               userKey.size());
            sodium_memzero(userKey.data(), userKey.size());
            m_loaded = true;
        }
        out = m_key;
        return true;
    }

    std::string m_keyFile;
    std::string m_machineIdFile;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable Key m_key{};
};

}  // namespace

std::shared_ptr<const SecretProtector> MakeSecretProtector(const std::string& keyFile,
                                                           const std::string& machineIdFile) {
    return std::make_shared<SodiumSecretProtector>(keyFile, machineIdFile);
}

}  // namespace quillorn
