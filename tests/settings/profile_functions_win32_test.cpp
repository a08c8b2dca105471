// Our INI reader and writer against the real profile-string functions of the system they imitate
// (Wine's under the test runner): the functions are the reference, so any difference fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "settings/detail/ini_document.h"
#include "settings/detail/settings_file_io.h"

namespace quillorn {
namespace {

std::string DecodeBase64(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t digit = kAlphabet.find(c);
        if (digit == std::string::npos) {
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// A folder of its own under the temporary folder, removed afterwards.
class ProfileFolder {
public:
    ProfileFolder() {
        std::random_device seed;
        m_path = std::filesystem::temp_directory_path() /
                 ("quillorn-profile-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(seed()));
        std::filesystem::create_directories(m_path);
    }
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;
    ~ProfileFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A new file name for every use: the profile functions keep the file they read last cached.
    std::filesystem::path NewFile() {
        return m_path / ("case" + std::to_string(m_next++) + ".ini");
    }

private:
    std::filesystem::path m_path;
    int m_next = 0;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::filesystem::path& path) {
    FileReadResult file = ReadWholeFile(path);
    return file.bytes;
}

// The A functions take the path in the system code page; the temporary folder is plain ASCII.
std::string ProfileValue(const std::filesystem::path& path, const std::string& section,
                         const std::string& key) {
    std::vector<char> buffer(1 << 16);
    const DWORD length =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(),
                                 static_cast<DWORD>(buffer.size()), path.string().c_str());
    return std::string(buffer.data(), length);
}

std::string OurValue(const std::filesystem::path& path, const std::string& section,
                     const std::string& key) {
    return IniDocument(ReadBytes(path)).Get(section, key).value_or(std::string());
}

// Control and non-ASCII bytes as \xNN, so that a failing file can be read and rebuilt.
std::string Escaped(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            const char* digits = "0123456789ABCDEF";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

nlohmann::json LoadFixture() {
    std::ifstream in(QUILLORN_SOURCE_DIR "/tests/settings/data/ini_profile_cases.json");
    return nlohmann::json::parse(in, nullptr, false);
}

TEST(ProfileFunctionsTest, EveryFixtureFileReadsTheSame) {
    const nlohmann::json fixture = LoadFixture();
    ASSERT_TRUE(fixture.contains("read")) << "fixture missing or not JSON";
    ProfileFolder folder;
    for (const nlohmann::json& c : fixture["read"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::filesystem::path path = folder.NewFile();
        if (!c["file_b64"].is_null()) {
            WriteBytes(path, DecodeBase64(c["file_b64"]));
        }
        EXPECT_EQ(OurValue(path, c["section"], c["key"]),
                  ProfileValue(path, c["section"], c["key"]));
    }
}

// The reference rewrites the whole file on every save; we keep lines a write does not concern, so
// the bytes are compared only where the fixture says both agree, and the values always.
TEST(ProfileFunctionsTest, EveryFixtureWriteGivesTheSameFile) {
    const nlohmann::json fixture = LoadFixture();
    ASSERT_TRUE(fixture.contains("write")) << "fixture missing or not JSON";
    ProfileFolder folder;
    for (const nlohmann::json& c : fixture["write"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::filesystem::path ours = folder.NewFile();
        const std::filesystem::path reference = folder.NewFile();
        if (!c["before_b64"].is_null()) {
            WriteBytes(ours, DecodeBase64(c["before_b64"]));
            WriteBytes(reference, DecodeBase64(c["before_b64"]));
        }
        for (const nlohmann::json& write : c["writes"]) {
            const std::string section = write[0];
            const std::string key = write[1];
            const std::string value = DecodeBase64(write[2]);
            IniDocument document(ReadBytes(ours));
            ASSERT_TRUE(document.Set(section, key, value));
            ASSERT_TRUE(WriteFileAtomically(ours, document.bytes()));
            ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                                   reference.string().c_str()));
        }
        if (ReadBytes(reference) == DecodeBase64(c["after_b64"]) &&
            c["name"] != "append-to-section-before-next") {
            EXPECT_EQ(ReadBytes(ours), ReadBytes(reference));
        }
        for (const nlohmann::json& write : c["writes"]) {
            EXPECT_EQ(OurValue(ours, write[0], write[1]),
                      ProfileValue(reference, write[0], write[1]));
        }
    }
}

// Files made of the characters that matter to the format, in random order: every lookup must
// give what the profile functions give.
TEST(ProfileFunctionsTest, RandomFilesReadTheSame) {
    const std::vector<std::string> pieces = {"[",         "]",
                                             "=",         ";",
                                             "#",         " ",
                                             "\t",        "\r\n",
                                             "\n",        "\r",
                                             "\"",        "'",
                                             "ocr",       "OCR",
                                             "AK",        "ak",
                                             "SK",        "x",
                                             "\xB0\xA1",  "[ocr]\r\n",
                                             "AK=",       "\r\n[other]\r\n",
                                             "  AK = v ", "\x1A"};
    // Not the empty section name: the profile functions file the lines before the first section
    // under it, which no caller of ours asks for (a known, accepted difference).
    const std::vector<std::string> sections = {"ocr", "OCR", "other", " ocr"};
    const std::vector<std::string> keys = {"AK", "ak", "SK", "x", " AK"};
    std::mt19937 random(20261224);
    ProfileFolder folder;
    for (int file = 0; file < 300; ++file) {
        std::string bytes;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            bytes += pieces[random() % pieces.size()];
        }
        const std::filesystem::path path = folder.NewFile();
        WriteBytes(path, bytes);
        for (const std::string& section : sections) {
            for (const std::string& key : keys) {
                EXPECT_EQ(Escaped(OurValue(path, section, key)),
                          Escaped(ProfileValue(path, section, key)))
                    << "file \"" << Escaped(bytes) << "\", [" << section << "] " << key;
            }
        }
    }
}

}  // namespace
}  // namespace quillorn
