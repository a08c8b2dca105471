// Start-up and saves with settings files that are missing, read-only, garbage or oddly written,
// and with no folder to fall back on: the window always comes up, and a save changes the bytes of
// the keys it writes and nothing else.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <optional>
#include <string>

#include "capture/screen_capture.h"
#include "fault_fixture.h"
#include "settings/program_paths.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/random_bytes.h"

namespace quillorn::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTypedApiKey = "typed-api-key";
constexpr const char* kTypedSecret = "typed-secret";

// Ten megabytes of noise: every byte value, line breaks at random, no "{" so that it cannot be
// taken for a placeholder of the expected file below.
std::string BinaryGarbage() {
    std::string bytes = testsupport::RandomText(10 * 1024 * 1024, 20240601);
    for (char& c : bytes) {
        if (c == '{') {
            c = '(';
        }
    }
    bytes.back() = 'x';
    return bytes;
}

// Matches a file against a template in which "{AK}" stands for the typed API key and "{SK}" or
// "{AT}" for a sealed value (one line's worth of text). Returns the sealed values found, in order,
// or nothing when any other byte differs.
std::optional<std::vector<std::string>> MatchTemplate(const std::string& file,
                                                      const std::string& pattern) {
    std::vector<std::string> sealed;
    std::size_t at = 0;
    std::size_t from = 0;
    while (from < pattern.size()) {
        const std::size_t mark = pattern.find('{', from);
        const std::string literal = pattern.substr(from, mark - from);
        if (file.compare(at, literal.size(), literal) != 0) {
            return std::nullopt;
        }
        at += literal.size();
        if (mark == std::string::npos) {
            break;
        }
        const std::string name = pattern.substr(mark, 4);
        if (name == "{AK}") {
            const std::string key = kTypedApiKey;
            if (file.compare(at, key.size(), key) != 0) {
                return std::nullopt;
            }
            at += key.size();
        } else {
            const std::size_t end = file.find_first_of("\r\n", at);
            sealed.push_back(file.substr(at, end - at));
            at = end == std::string::npos ? file.size() : end;
        }
        from = mark + 4;
    }
    if (at != file.size()) {
        return std::nullopt;
    }
    return sealed;
}

struct StartupCase {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    bool readOnly;
    const char* shownApiKey;
    const char* shownSecretKey;
    // The file after "保存配置" with the typed keys; nothing: unchanged.
    std::optional<std::string> after;
};

std::vector<StartupCase> StartupCases() {
    const std::string garbage = BinaryGarbage();
    return {
        {"Missing", std::nullopt, false, "", "", "[ocr]\r\nAK={AK}\r\nSK={SK}\r\n"},
        {"BinaryGarbage", garbage, false, "", "", garbage + "\r\n[ocr]\r\nAK={AK}\r\nSK={SK}\r\n"},
        {"ValueWithoutEquals",
         "[ocr]\r\nAK=old-api\r\nSK\r\njust words, no equals sign\r\n\r\n[endpoints]\r\n"
         "baidu=http://127.0.0.1:9\r\n",
         false, "old-api", "",
         "[ocr]\r\nAK={AK}\r\nSK\r\njust words, no equals sign\r\nSK={SK}\r\n\r\n[endpoints]\r\n"
         "baidu=http://127.0.0.1:9\r\n"},
        // Only the first copy of a section is read, so the key of the later one is new to it.
        {"DuplicatedSectionsAndKeys",
         "; kept as it is\r\n[ocr]\r\nAK=first\r\nak=second\r\n[other]\r\nAK=other-section\r\n"
         "[OCR]\r\nSK=plain-secret\r\nSK=later\r\n[ocr]\r\nAT=third-section\r\n",
         false, "first", "",
         "; kept as it is\r\n[ocr]\r\nAK={AK}\r\nak=second\r\nSK={SK}\r\n[other]\r\n"
         "AK=other-section\r\n[OCR]\r\nSK=plain-secret\r\nSK=later\r\n[ocr]\r\nAT=third-"
         "section\r\n"},
        {"ReadOnly", "[ocr]\r\nAK=kept-api\r\nSK=kept-secret\r\n", true, "kept-api", "kept-secret",
         std::nullopt},
    };
}

class SettingsStartupFaultTest : public FaultWindowTest,
                                 public ::testing::WithParamInterface<StartupCase> {};

TEST_P(SettingsStartupFaultTest, WindowComesUpAndSaveKeepsEveryOtherByte) {
    const StartupCase& c = GetParam();
    if (c.before) {
        WriteBytes(iniPath(), *c.before);
    }
    if (c.readOnly) {
        fs::permissions(iniPath(), fs::perms(0444));
        GiveUpFileOverrides();
    }

    MainWindow& main = ShowWindow();
    ASSERT_TRUE(main.isVisible());
    EXPECT_EQ(main.apiKeyEdit()->text(), QString::fromUtf8(c.shownApiKey));
    EXPECT_EQ(main.secretKeyEdit()->text(), QString::fromUtf8(c.shownSecretKey));
    EXPECT_TRUE(main.resultBox()->toPlainText().isEmpty());
    EXPECT_TRUE(ButtonsEnabled());
    // Reading never writes.
    EXPECT_EQ(fs::exists(iniPath()), c.before.has_value());
    if (c.before) {
        EXPECT_TRUE(ReadBytes(iniPath()) == *c.before) << "start-up changed the file";
    }

    main.apiKeyEdit()->setText(QString::fromUtf8(kTypedApiKey));
    main.secretKeyEdit()->setText(QString::fromUtf8(kTypedSecret));
    Click(main.saveButton());
    ASSERT_TRUE(main.isVisible());

    const std::string file = ReadBytes(iniPath());
    // The save says whether it happened, and why not.
    EXPECT_EQ(main.resultBox()->toPlainText(),
              c.after ? QStringLiteral("配置已保存")
                      : QStringLiteral("配置未能保存：配置文件是只读的（%1）")
                            .arg(QString::fromStdString(iniPath().string())));
    if (!c.after) {
        EXPECT_TRUE(file == *c.before) << "the save changed a file it may not write";
        // Nor was a temporary file left behind.
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".ZOzoz.ini"), std::string::npos)
                << entry.path();
        }
        return;
    }
    const auto sealed = MatchTemplate(file, *c.after);
    ASSERT_TRUE(sealed.has_value())
        << "bytes the save did not concern changed; file starts " << file.substr(0, 200);
    ASSERT_EQ(sealed->size(), 1u);
    EXPECT_NE(sealed->front(), kTypedSecret) << "the Secret Key was written in the clear";
    EXPECT_EQ(MakeSecretProtector(keyFile().string())->Unprotect(sealed->front()), kTypedSecret);

    // The next start reads back what was saved.
    m_window.reset();
    MainWindow& again = ShowWindow();
    EXPECT_EQ(again.apiKeyEdit()->text(), QString::fromUtf8(kTypedApiKey));
    EXPECT_EQ(again.secretKeyEdit()->text(), QString::fromUtf8(kTypedSecret));
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsStartupFaultTest, ::testing::ValuesIn(StartupCases()),
                         [](const ::testing::TestParamInfo<StartupCase>& info) {
                             return std::string(info.param.name);
                         });

// An installed copy in a folder the user cannot write, and no way to make the private folder
// (a file stands where it would go): the window still comes up, and saving fails quietly without
// creating anything anywhere.
TEST_F(FaultWindowTest, NoFolderForTheFallbackStillStartsAndSavesNothing) {
    const fs::path program = m_dir.path() / "program";
    const fs::path blocker = m_dir.path() / "blocker";
    fs::create_directory(program);
    WriteBytes(blocker, "a file where a folder should be");
    const fs::path config = blocker / "quillorn";
    fs::permissions(program, fs::perms(0555));
    GiveUpFileOverrides();

    const fs::path path = SettingsPath(program, config);
    EXPECT_EQ(path, program / "ZOzoz.ini");
    auto settings =
        std::make_shared<Settings>(path, MakeSecretProtector((config / "secret.key").string()));
    m_state = std::make_unique<AppState>(settings);
    m_window = std::make_unique<MainWindow>(*m_state, MakeScreenCapture());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    EXPECT_TRUE(m_window->apiKeyEdit()->text().isEmpty());

    m_window->apiKeyEdit()->setText(QString::fromUtf8(kTypedApiKey));
    m_window->secretKeyEdit()->setText(QString::fromUtf8(kTypedSecret));
    Click(m_window->saveButton());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(fs::is_empty(program));
    EXPECT_TRUE(fs::is_regular_file(blocker));
    EXPECT_EQ(ReadBytes(blocker), "a file where a folder should be");
    // The typed keys are still there to use.
    EXPECT_EQ(m_window->apiKeyEdit()->text(), QString::fromUtf8(kTypedApiKey));
}

// The token a Baidu run fetches is written into files of every shape the same way: its own line
// only, or nothing at all when the file may not be written; the recognition itself goes on.
struct TokenCase {
    const char* name;
    std::string before;  // "{URL}" stands for the fake service's address
    bool readOnly;
    std::optional<std::string> after;  // "{AT}" the sealed token; nothing: unchanged
};

class TokenSaveFaultTest : public FaultWindowTest,
                           public ::testing::WithParamInterface<TokenCase> {};

std::string WithUrl(std::string text, const std::string& url) {
    for (std::size_t at = text.find("{URL}"); at != std::string::npos; at = text.find("{URL}")) {
        text.replace(at, 5, url);
    }
    return text;
}

TEST_P(TokenSaveFaultTest, TokenLineIsTheOnlyChange) {
    const TokenCase& c = GetParam();
    StartFake();
    const std::string before = WithUrl(c.before, fake().BaseUrl());
    WriteBytes(iniPath(), before);
    if (c.readOnly) {
        fs::permissions(iniPath(), fs::perms(0444));
        GiveUpFileOverrides();
    }
    ShowWindow();
    SelectPattern(40, 20);
    Click(window().baiduButton());
    ASSERT_TRUE(WaitForIdle()) << ResultText().toStdString();
    // A token that could not be stored is still used, and the user is told under the result.
    const QString notice =
        c.readOnly ? QStringLiteral("AccessToken 未能保存到配置文件，下次启动后将重新获取")
                   : QString();
    EXPECT_EQ(ResultText(), QStringLiteral("第一行文字\nSecond line 2\n") + notice);
    const AnsiText token = state().settings().accessToken();
    ASSERT_FALSE(token.empty());

    const std::string file = ReadBytes(iniPath());
    if (!c.after) {
        EXPECT_TRUE(file == before) << file;
        return;
    }
    const auto sealed = MatchTemplate(file, WithUrl(*c.after, fake().BaseUrl()));
    ASSERT_TRUE(sealed.has_value()) << file;
    ASSERT_EQ(sealed->size(), 1u);
    EXPECT_EQ(MakeSecretProtector(keyFile().string())->Unprotect(sealed->front()), token);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TokenSaveFaultTest,
    ::testing::Values(
        // The token of a later copy of the section is not read, and the new one goes to the first.
        TokenCase{"DuplicatedSectionsAndKeys",
                  "[ocr]\r\nAK=test-api\r\nak=shadowed\r\nSK=test-secret\r\nno equals here\r\n"
                  "\r\n[endpoints]\r\nbaidu={URL}\r\npaddle={URL}\r\n[OCR]\r\nSK=shadowed\r\n"
                  "AT=shadowed\r\n",
                  false,
                  "[ocr]\r\nAK=test-api\r\nak=shadowed\r\nSK=test-secret\r\nno equals here\r\n"
                  "AT={AT}\r\n\r\n[endpoints]\r\nbaidu={URL}\r\npaddle={URL}\r\n[OCR]\r\n"
                  "SK=shadowed\r\nAT=shadowed\r\n"},
        TokenCase{"StaleTokenReplacedInPlace",
                  "[endpoints]\nbaidu={URL}\n[ocr]\nAK=test-api\nSK=test-secret\nAT=\"\"\n"
                  "AT=second",
                  false,
                  "[endpoints]\nbaidu={URL}\n[ocr]\nAK=test-api\nSK=test-secret\nAT={AT}\n"
                  "AT=second"},
        TokenCase{"ReadOnly",
                  "[ocr]\r\nAK=test-api\r\nSK=test-secret\r\n[endpoints]\r\nbaidu={URL}\r\n", true,
                  std::nullopt}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn::test
