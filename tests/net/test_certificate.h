#pragma once

#include <string>

namespace quillorn::test {

// A self-signed certificate for the address 127.0.0.1 (and no host name), made for one test run.
struct TestCertificate {
    std::string certificatePath;  // PEM
    std::string privateKeyPath;   // PEM
};

// Writes a fresh key and certificate into `directory`; throws when OpenSSL fails.
TestCertificate MakeTestCertificate(const std::string& directory);

}  // namespace quillorn::test
