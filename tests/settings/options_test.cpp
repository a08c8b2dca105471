#include "settings/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/utf16_text.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

class OptionsFileTest : public testing::Test {
protected:
    std::filesystem::path IniPath() const { return m_dir.path() / "ZOzoz.ini"; }
    TempDir m_dir;
};

TEST_F(OptionsFileTest, MissingFileOrSectionGivesDefaults) {
    for (const char* bytes : {static_cast<const char*>(nullptr), "[ocr]\r\nAK=abc\r\n"}) {
        if (bytes != nullptr) {
            WriteBytes(IniPath(), bytes);
        }
        OptionsFile file(IniPath());
        const Options options = file.Load();
        EXPECT_EQ(options.engine, OcrEngine::kLocal);
        EXPECT_EQ(options.hotkey, "Ctrl+Alt+Q");
        EXPECT_TRUE(options.copyToClipboard);
        EXPECT_TRUE(options.notify);
    }
    EXPECT_EQ(ReadBytes(IniPath()), "[ocr]\r\nAK=abc\r\n");
}

TEST_F(OptionsFileTest, ReadsEveryKeyAndIgnoresBadValues) {
    struct Case {
        const char* section;
        OcrEngine engine;
        const char* hotkey;
        bool copy;
        bool notify;
    };
    const std::vector<Case> cases = {
        {"[options]\nEngine=paddle\nHotkey=Ctrl+Shift+F9\nCopyToClipboard=0\nNotify=0\n",
         OcrEngine::kPaddle, "Ctrl+Shift+F9", false, false},
        // Names compare without case, values are trimmed of blanks and one pair of quotes.
        {"[OPTIONS]\r\nengine = \"baidu\"\r\nhotkey=\r\n", OcrEngine::kBaidu, "", true, true},
        // Values that mean nothing fall back to the default one by one.
        {"[options]\nEngine=Paddle\nCopyToClipboard=yes\nNotify=2\nHotkey=Meta+P\n",
         OcrEngine::kLocal, "Meta+P", true, true},
        {"[options]\nEngine=\nCopyToClipboard=\nNotify=0\n", OcrEngine::kLocal, "Ctrl+Alt+Q", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        WriteBytes(IniPath(), c.section);
        OptionsFile file(IniPath());
        const Options options = file.Load();
        EXPECT_EQ(options.engine, c.engine);
        EXPECT_EQ(options.hotkey, c.hotkey);
        EXPECT_EQ(options.copyToClipboard, c.copy);
        EXPECT_EQ(options.notify, c.notify);
    }
}

TEST_F(OptionsFileTest, EngineInEffectIsNotWritten) {
    // A file of the original format, without [options]: choosing the engine already in effect
    // must leave every byte as it was, and must not create a missing file either.
    const std::string original = "[ocr]\r\nAK=abc\r\nSK=\r\n; a comment\r\n";
    WriteBytes(IniPath(), original);
    OptionsFile file(IniPath());
    file.Load();
    EXPECT_TRUE(file.SetEngine(OcrEngine::kLocal));
    EXPECT_EQ(ReadBytes(IniPath()), original);

    std::filesystem::remove(IniPath());
    OptionsFile missing(IniPath());
    missing.Load();
    EXPECT_TRUE(missing.SetEngine(OcrEngine::kLocal));
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(OptionsFileTest, NewEngineIsWrittenBesideUnknownKeys) {
    WriteBytes(IniPath(), "[ocr]\r\nAK=abc\r\n[options]\r\nFuture=7\r\nEngine=baidu\r\n");
    OptionsFile file(IniPath());
    file.Load();
    EXPECT_TRUE(file.SetEngine(OcrEngine::kPaddle));
    EXPECT_EQ(ReadBytes(IniPath()),
              "[ocr]\r\nAK=abc\r\n[options]\r\nFuture=7\r\nEngine=paddle\r\n");
    // Once stored, the same choice again writes nothing.
    WriteBytes(IniPath(), "edited by hand");
    EXPECT_TRUE(file.SetEngine(OcrEngine::kPaddle));
    EXPECT_EQ(ReadBytes(IniPath()), "edited by hand");

    OptionsFile reread(IniPath());
    WriteBytes(IniPath(), "[ocr]\r\nAK=abc\r\n");
    reread.Load();
    EXPECT_TRUE(reread.SetEngine(OcrEngine::kBaidu));
    EXPECT_EQ(OptionsFile(IniPath()).Load().engine, OcrEngine::kBaidu);
    EXPECT_EQ(ReadBytes(IniPath()).rfind("[ocr]\r\nAK=abc\r\n", 0), 0U);
}

// A settings file a Windows editor saved as UTF-16LE is read as such and stays UTF-16LE when the
// engine is stored, as the keys' saves keep it.
TEST_F(OptionsFileTest, Utf16FileIsReadAndKeptInUtf16) {
    const std::string mark = "\xFF\xFE";
    WriteBytes(IniPath(), mark + Utf8ToUtf16Le("[options]\r\nEngine=baidu\r\nHotkey=\r\n"));
    OptionsFile file(IniPath());
    const Options options = file.Load();
    EXPECT_EQ(options.engine, OcrEngine::kBaidu);
    EXPECT_EQ(options.hotkey, "");
    EXPECT_TRUE(file.SetEngine(OcrEngine::kPaddle));
    const std::string after = ReadBytes(IniPath());
    ASSERT_EQ(after.rfind(mark, 0), 0U) << after;
    EXPECT_EQ(Utf16LeToUtf8(std::string_view(after).substr(2)),
              "[options]\r\nEngine=paddle\r\nHotkey=\r\n");
}

TEST_F(OptionsFileTest, UnreadableFileIsNeverReplaced) {
    // A folder where the file should be: it exists but cannot be read as a file.
    std::filesystem::create_directory(IniPath());
    OptionsFile file(IniPath());
    file.Load();
    EXPECT_FALSE(file.SetEngine(OcrEngine::kPaddle));
    EXPECT_TRUE(std::filesystem::is_directory(IniPath()));
}

TEST(OcrEngineNames, RoundTripAndRejectOthers) {
    for (OcrEngine engine : {OcrEngine::kLocal, OcrEngine::kBaidu, OcrEngine::kPaddle}) {
        EXPECT_EQ(OcrEngineFromName(OcrEngineName(engine)), engine);
    }
    for (const char* name : {"", "LOCAL", "tesseract", "paddle "}) {
        EXPECT_FALSE(OcrEngineFromName(name).has_value()) << name;
    }
}

}  // namespace
}  // namespace quillorn
