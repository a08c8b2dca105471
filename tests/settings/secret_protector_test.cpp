#include "settings/secret_protector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "settings/detail/ini_document.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

namespace fs = std::filesystem;
using test::PermissionBits;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

class SecretProtectorTest : public testing::Test {
protected:
    SecretProtectorTest() {
        WriteBytes(m_dir.path() / "machine-id", "0123456789abcdef0123456789abcdef\n");
    }

    std::shared_ptr<const SecretProtector> Make(const std::string& keyName = "config/secret.key",
                                                const std::string& machineId = "machine-id") {
        return MakeSecretProtector((m_dir.path() / keyName).string(),
                                   (m_dir.path() / machineId).string());
    }

    fs::path KeyFile() const { return m_dir.path() / "config" / "secret.key"; }

    TempDir m_dir;
};

TEST_F(SecretProtectorTest, RoundTripsAndHidesThePlainText) {
    const auto protector = Make();
    const std::vector<AnsiText> texts = {"x",
                                         "24.abcdef.2592000.1700000000.282335-1234567",
                                         "\xd6\xd0\xce\xc4 key",
                                         std::string(5000, 's'),
                                         std::string("nul\0and\xff", 8),
                                         "a=b==\"q\""};
    for (const AnsiText& plain : texts) {
        const std::optional<AnsiText> sealed = protector->Protect(plain);
        ASSERT_TRUE(sealed.has_value());
        if (plain.size() >= 8) {
            EXPECT_EQ(sealed->find(plain), std::string::npos);
        }
        for (const char c : *sealed) {
            EXPECT_TRUE(c > ' ' && c < 0x7f) << "not printable: " << static_cast<int>(c);
        }
        EXPECT_EQ(protector->Unprotect(*sealed), plain);
        // A fresh protector over the same files reads it back: the key lives in the key file.
        EXPECT_EQ(Make()->Unprotect(*sealed), plain);
    }
}

TEST_F(SecretProtectorTest, SealedValueSurvivesAnIniLine) {
    const auto protector = Make();
    for (const AnsiText& plain : {AnsiText("a"), AnsiText("ab"), AnsiText("abc")}) {
        const AnsiText sealed = protector->Protect(plain).value_or("");
        IniDocument document;
        ASSERT_TRUE(document.Set("ocr", "SK", sealed));
        EXPECT_EQ(document.Get("ocr", "SK"), sealed);
        EXPECT_EQ(protector->Unprotect(*document.Get("ocr", "SK")), plain);
    }
}

TEST_F(SecretProtectorTest, SameTextSealsDifferentlyEachTime) {
    const auto protector = Make();
    EXPECT_NE(protector->Protect("same"), protector->Protect("same"));
}

TEST_F(SecretProtectorTest, EmptyTextIsEmptyValueAndMakesNoKey) {
    const auto protector = Make();
    EXPECT_EQ(protector->Protect(""), AnsiText());
    EXPECT_EQ(protector->Unprotect(""), AnsiText());
    EXPECT_FALSE(fs::exists(KeyFile()));
}

TEST_F(SecretProtectorTest, PlainValuesReadAsThemselves) {
    const auto protector = Make();
    for (const AnsiText& stored : {AnsiText("plain-secret"), AnsiText("\xd6\xd0\xce\xc4"),
                                   AnsiText("quillorn"), AnsiText("dGV4dA==")}) {
        EXPECT_EQ(protector->Unprotect(stored), stored);
    }
    EXPECT_FALSE(fs::exists(KeyFile()));
}

TEST_F(SecretProtectorTest, ValueSealedUnderAnotherKeyReadsEmpty) {
    const AnsiText sealed = Make()->Protect("secret").value_or("");
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(Make("other-user/secret.key")->Unprotect(sealed), AnsiText());
}

TEST_F(SecretProtectorTest, ValueSealedOnAnotherMachineReadsEmpty) {
    const AnsiText sealed = Make()->Protect("secret").value_or("");
    ASSERT_FALSE(sealed.empty());
    WriteBytes(m_dir.path() / "other-machine-id", "fedcba9876543210fedcba9876543210\n");
    EXPECT_EQ(Make("config/secret.key", "other-machine-id")->Unprotect(sealed), AnsiText());
}

TEST_F(SecretProtectorTest, TamperedValuesReadEmpty) {
    const auto protector = Make();
    const AnsiText sealed = protector->Protect("secret value").value_or("");
    const std::size_t payload = sealed.rfind(':') + 1;
    ASSERT_GT(payload, 1u);
    ASSERT_LT(payload + 8, sealed.size());

    AnsiText flipped = sealed;
    flipped[payload + 4] = flipped[payload + 4] == 'A' ? 'B' : 'A';
    const std::vector<AnsiText> tampered = {
        flipped,
        sealed.substr(0, sealed.size() - 4),
        sealed.substr(0, payload),
        sealed.substr(0, payload) + "!!not base64!!",
        sealed.substr(0, payload) + "AAAA",
        sealed + "AAAA",
    };
    for (const AnsiText& value : tampered) {
        EXPECT_EQ(protector->Unprotect(value), AnsiText()) << value;
    }
}

TEST_F(SecretProtectorTest, KeyFileIsPrivateInPrivateFolder) {
    ASSERT_TRUE(Make()->Protect("secret").has_value());
    ASSERT_TRUE(fs::is_regular_file(KeyFile()));
    EXPECT_EQ(PermissionBits(KeyFile()), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(PermissionBits(KeyFile().parent_path()), fs::perms::owner_all);
    EXPECT_EQ(fs::file_size(KeyFile()), 32u);
    EXPECT_EQ(std::distance(fs::directory_iterator(KeyFile().parent_path()), {}), 1);
}

TEST_F(SecretProtectorTest, OpeningWithoutKeyFileMakesNone) {
    const AnsiText sealed = Make()->Protect("secret").value_or("");
    fs::remove(KeyFile());
    EXPECT_EQ(Make()->Unprotect(sealed), AnsiText());
    EXPECT_FALSE(fs::exists(KeyFile()));
}

// Several processes starting at once must settle on one key, or all but one would write values
// that nobody can read back.
TEST_F(SecretProtectorTest, ConcurrentFirstUseAgreesOnOneKey) {
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<const SecretProtector>> protectors;
    for (int i = 0; i < kThreads; ++i) {
        protectors.push_back(Make());
    }
    std::vector<AnsiText> sealed(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            sealed[i] = protectors[i]->Protect("text " + std::to_string(i)).value_or("");
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const auto reader = Make();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(reader->Unprotect(sealed[i]), "text " + std::to_string(i));
    }
}

TEST_F(SecretProtectorTest, UnusableKeyFileRefusesToProtect) {
    fs::create_directories(KeyFile().parent_path());
    WriteBytes(KeyFile(), "short");
    EXPECT_EQ(Make()->Protect("secret"), std::nullopt);
    EXPECT_EQ(ReadBytes(KeyFile()), "short");

    WriteBytes(m_dir.path() / "file", "x");
    EXPECT_EQ(Make("file/secret.key")->Protect("secret"), std::nullopt);
}

}  // namespace
}  // namespace quillorn
