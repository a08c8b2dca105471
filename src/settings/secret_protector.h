#pragma once

#include <memory>
#include <optional>
#include <string>

#include "codec/byte_buffer.h"

namespace quillorn {

// Per-user protection of the stored secrets: only the same user on the same machine reads them
// back. Protected text is printable ASCII with a recognisable prefix, so it can stand in an INI
// line.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // Empty text protects to empty text. Nothing when the text could not be protected (no key
    // could be made or read): the caller must then not store anything in place of the secret.
    virtual std::optional<AnsiText> Protect(const AnsiText& plain) const = 0;
    // A value without the prefix is returned as it is (files holding plain values still read);
    // a prefixed value that does not open gives empty text.
    virtual AnsiText Unprotect(const AnsiText& stored) const = 0;
};

// The platform's protector; keyFile is where a per-user key is kept when the platform needs one
// (its folder is created 0700, the file 0600, on the first Protect). machineIdFile names the file
// that binds the key to this machine; empty means the platform's own.
std::shared_ptr<const SecretProtector> MakeSecretProtector(const std::string& keyFile,
                                                           const std::string& machineIdFile = {});

}  // namespace quillorn
