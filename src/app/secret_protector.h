#pragma once

#include <memory>
#include <optional>
#include <string>

#include "codec/byte_buffer.h"

namespace quillorn {

// Per-user protection of the stored secrets: only the same user on the same machine reads them
// back. Protected text is printable ASCII with a recognisable prefix, so it can stand in an INI line.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // Empty text protects to empty text.
    virtual AnsiText Protect(const AnsiText& plain) const = 0;
    // A value without the prefix is returned as it is (files holding plain values still read);
    // a prefixed value that does not open gives empty text.
    virtual AnsiText Unprotect(const AnsiText& stored) const = 0;
};

// The platform's protector; keyFile is where a per-user key is kept when the platform needs one.
std::shared_ptr<const SecretProtector> MakeSecretProtector(const std::string& keyFile);

}  // namespace quillorn
