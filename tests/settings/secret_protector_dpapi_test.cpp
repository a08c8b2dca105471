// Sealing with the Windows data protection API: values open again for the same user, stand in an
// INI line, and anything that is not this user's sealed value opens to nothing.
#include <gtest/gtest.h>

#include <string>

#include "settings/detail/ini_document.h"
#include "settings/secret_protector.h"

namespace quillorn {
namespace {

constexpr std::string_view kPrefix = "quillorn-sealed:v1:";

TEST(DpapiSecretProtectorTest, SealedValuesOpenAgainAndHideThePlainText) {
    const auto protector = MakeSecretProtector({});
    const std::string secrets[] = {"sk-0123456789abcdef", "\xD6\xD0\xCE\xC4 key",
                                   std::string(4096, 'k'), std::string("a\0b", 3)};
    for (const std::string& plain : secrets) {
        SCOPED_TRACE(plain.size());
        const std::optional<AnsiText> sealed = protector->Protect(plain);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_TRUE(sealed->starts_with(kPrefix));
        EXPECT_EQ(sealed->find(plain), std::string::npos);
        for (const char c : *sealed) {
            EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << "not printable ASCII: " << int(c);
        }
        // It must survive a trip through the settings file.
        IniDocument file;
        ASSERT_TRUE(file.Set("ocr", "SK", *sealed));
        EXPECT_EQ(protector->Unprotect(IniDocument(file.bytes()).Get("ocr", "SK").value()), plain);
    }
}

TEST(DpapiSecretProtectorTest, EmptyStaysEmptyAndPlainValuesReadAsTheyAre) {
    const auto protector = MakeSecretProtector({});
    EXPECT_EQ(protector->Protect(""), AnsiText());
    EXPECT_EQ(protector->Unprotect(""), "");
    EXPECT_EQ(protector->Unprotect("plain-old-key"), "plain-old-key");
}

TEST(DpapiSecretProtectorTest, ValuesThatDoNotOpenGiveEmptyText) {
    const auto protector = MakeSecretProtector({});
    const AnsiText sealed = protector->Protect("the secret").value();
    AnsiText tampered = sealed;
    tampered[tampered.size() - 6] = tampered[tampered.size() - 6] == 'A' ? 'B' : 'A';
    const AnsiText cases[] = {
        tampered,
        sealed.substr(0, sealed.size() - 8),
        AnsiText(kPrefix),
        AnsiText(kPrefix) + "not*base64",
        AnsiText(kPrefix) + "QUJD",
        // A value sealed on another system (here the layout of the libsodium protector).
        AnsiText(kPrefix) + "bm9uY2Vub25jZW5vbmNlbm9uY2Vub25jZW1hY21hY21hY21hYw==",
    };
    for (const AnsiText& stored : cases) {
        EXPECT_EQ(protector->Unprotect(stored), "") << stored;
    }
}

}  // namespace
}  // namespace quillorn
