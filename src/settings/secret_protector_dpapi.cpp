// Secrets sealed with the Windows data protection API: only the same user on the same machine
// opens them, and Windows keeps the key.
#include <windows.h>
// windows.h first: the API headers build on its types.
#include <dpapi.h>

#include <string_view>
#include <vector>

#include "codec/base64.h"
#include "settings/secret_protector.h"

namespace quillorn {
namespace {

// The same mark as the other platforms' sealed values: a value sealed elsewhere is then known as
// sealed here too, fails to open and reads as empty, rather than passing for a plain value.
constexpr std::string_view kPrefix = "quillorn-sealed:v1:";
// Keeps these blobs apart from any other program's data protected for the same user.
constexpr std::string_view kEntropy = "quillorn settings secret v1";

DATA_BLOB BlobOf(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Strict Base64 (the alphabet, padding only at the end, length a multiple of four).
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        for (std::size_t j = 0; j < 4; ++j) {
            int v = 0;
            if (j < digits) {
                v = value(text[i + j]);
                if (v < 0) {
                    return false;
                }
            }
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (digits > 2)
            out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (digits > 3)
            out.push_back(static_cast<std::uint8_t>(group));
    }
    return true;
}

class DpapiSecretProtector final : public SecretProtector {
public:
    std::optional<AnsiText> Protect(const AnsiText& plain) const override {
        if (plain.empty()) {
            return AnsiText();
        }
        DATA_BLOB in = BlobOf(plain);
        DATA_BLOB entropy = BlobOf(kEntropy);
        DATA_BLOB out{};
        // No prompt may ever appear: a worker thread saves the token with no window to own it.
        if (!CryptProtectData(&in, L"Quillorn", &entropy, nullptr, nullptr,
                              CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            return std::nullopt;
        }
        AnsiText sealed(kPrefix);
        sealed += Base64Encode(std::span<const std::uint8_t>(out.pbData, out.cbData));
        LocalFree(out.pbData);
        return sealed;
    }

    AnsiText Unprotect(const AnsiText& stored) const override {
        if (!std::string_view(stored).starts_with(kPrefix)) {
            return stored;
        }
        std::vector<std::uint8_t> blob;
        if (!DecodeBase64(std::string_view(stored).substr(kPrefix.size()), blob) || blob.empty()) {
            return {};
        }
        DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
        DATA_BLOB entropy = BlobOf(kEntropy);
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                                &out)) {
            return {};
        }
        AnsiText plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }
};

}  // namespace

std::shared_ptr<const SecretProtector> MakeSecretProtector(const std::string& /*keyFile*/,
                                                           const std::string& /*machineIdFile*/) {
    // Windows binds the key to the user and the machine itself: no key file, no machine id.
    return std::make_shared<DpapiSecretProtector>();
}

}  // namespace quillorn
