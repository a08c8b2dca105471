// Files as the Windows profile-string functions read and write them: our reader must agree with
// every read case and our writer must give the same bytes for every write case.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "settings/detail/ini_document.h"
#include "settings/detail/settings_file_io.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

std::string DecodeBase64(const std::string& text) {
    std::string bytes(text.size(), '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        ADD_FAILURE() << "bad Base64 in the fixture: " << text;
        return {};
    }
    bytes.resize(size);
    return bytes;
}

std::optional<std::string> DecodeOptional(const nlohmann::json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return DecodeBase64(value.get<std::string>());
}

nlohmann::json LoadFixture() {
    std::ifstream in(QUILLORN_SOURCE_DIR "/tests/settings/data/ini_profile_cases.json");
    return nlohmann::json::parse(in, nullptr, false);
}

// The reference rewrites the whole file on every save and so drops the blank line that parted the
// two sections; we leave lines that a write does not concern as they were.
const std::map<std::string, std::string> kKeptUntouchedLines = {
    {"append-to-section-before-next", "[ocr]\r\nAK=a\r\nSK=s\r\n\r\n[other]\r\nk=v\r\n"},
};

std::optional<std::string> ReadValue(const std::filesystem::path& path, const std::string& section,
                                     const std::string& key) {
    FileReadResult file = ReadWholeFile(path);
    EXPECT_NE(file.status, FileReadStatus::kFailed);
    return IniDocument(std::move(file.bytes)).Get(section, key);
}

TEST(IniProfileFixtureTest, ReadCasesAgree) {
    const nlohmann::json fixture = LoadFixture();
    ASSERT_TRUE(fixture.contains("read")) << "fixture missing or not JSON";
    ASSERT_FALSE(fixture["read"].empty());
    for (const nlohmann::json& c : fixture["read"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        test::TempDir dir;
        const std::filesystem::path path = dir.path() / "ZOzoz.ini";
        if (const std::optional<std::string> file = DecodeOptional(c["file_b64"])) {
            test::WriteBytes(path, *file);
        }
        // The profile functions give the default, empty text, for a missing file, section or key.
        const std::string value = ReadValue(path, c["section"], c["key"]).value_or(std::string());
        EXPECT_EQ(value, DecodeBase64(c["value_b64"]));
    }
}

TEST(IniProfileFixtureTest, WriteCasesGiveSameBytes) {
    const nlohmann::json fixture = LoadFixture();
    ASSERT_TRUE(fixture.contains("write")) << "fixture missing or not JSON";
    ASSERT_FALSE(fixture["write"].empty());
    std::size_t keptCases = 0;
    for (const nlohmann::json& c : fixture["write"]) {
        const std::string name = c["name"];
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::filesystem::path path = dir.path() / "ZOzoz.ini";
        if (const std::optional<std::string> before = DecodeOptional(c["before_b64"])) {
            test::WriteBytes(path, *before);
        }
        for (const nlohmann::json& write : c["writes"]) {
            FileReadResult file = ReadWholeFile(path);
            ASSERT_NE(file.status, FileReadStatus::kFailed);
            IniDocument document(std::move(file.bytes));
            ASSERT_TRUE(document.Set(write[0].get<std::string>(), write[1].get<std::string>(),
                                     DecodeBase64(write[2])));
            ASSERT_TRUE(WriteFileAtomically(path, document.bytes()));
        }
        const std::string reference = DecodeBase64(c["after_b64"]);
        const auto kept = kKeptUntouchedLines.find(name);
        keptCases += kept != kKeptUntouchedLines.end();
        EXPECT_EQ(test::ReadBytes(path),
                  kept != kKeptUntouchedLines.end() ? kept->second : reference);

        // Whatever we keep beyond the reference, both files must read the same.
        const std::filesystem::path referencePath = dir.path() / "reference.ini";
        test::WriteBytes(referencePath, reference);
        for (const nlohmann::json& write : c["writes"]) {
            EXPECT_EQ(ReadValue(path, write[0], write[1]),
                      ReadValue(referencePath, write[0], write[1]));
        }
    }
    EXPECT_EQ(keptCases, kKeptUntouchedLines.size()) << "a kept-lines case is not in the fixture";
}

}  // namespace
}  // namespace quillorn
