// The Baidu button end to end: the real window, its worker thread and the fake service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>

#include "recognition_window.h"
#include "support/closed_port.h"

namespace quillorn::test {
namespace {

using ::testing::ElementsAre;
using testsupport::RecordedRequest;

QString Started() {
    return QStringLiteral("开始识别……");
}

std::string TokenOf(const RecordedRequest& request) {
    return FormValue(request.query, "access_token").value_or("<none>");
}

class BaiduRecognitionTest : public RecognitionWindowTest {};

TEST_F(BaiduRecognitionTest, SendsTheCurrentImageAndShowsEachLineFollowedByALineBreak) {
    StartFake();
    ASSERT_TRUE(fake().Configure(R"({"lines":["a","b","c"]})"));
    WriteSettings();
    ShowWindow();
    // Pixel values chosen so that the Base64 text holds "+", "/" and "=", which a form body must
    // escape.
    SelectPattern(61, 23, 250);
    Click(window().baiduButton());
    EXPECT_EQ(ResultText(), Started());
    EXPECT_TRUE(ButtonsDisabled());
    ASSERT_TRUE(WaitForIdle());

    // The text set was "a\r\nb\r\nc\r\n": three lines and the empty line after the last break.
    EXPECT_THAT(ResultLines(), ElementsAre("a", "b", "c", ""));
    EXPECT_EQ(ResultText(), QStringLiteral("a\nb\nc\n"));

    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kTokenPath, kGeneralPath));
    const RecordedRequest& recognition = requests[1];
    const std::string expected(state().currentImage()->begin(), state().currentImage()->end());
    const std::optional<std::string> sent = UploadedImage(recognition);
    ASSERT_TRUE(sent.has_value()) << recognition.body.substr(0, 200);
    EXPECT_TRUE(*sent == expected) << "the uploaded bytes differ from the selection";
    EXPECT_EQ(recognition.body.rfind("image=", 0), 0u);
    EXPECT_EQ(recognition.body.find('&'), std::string::npos);
    const std::string base64 = FormDecode(recognition.body.substr(6));
    EXPECT_NE(base64.find_first_of("+/="), std::string::npos) << "the pattern tests no escapes";
    // The token the service issued is the one the recognition used, and it was kept.
    EXPECT_EQ(TokenOf(recognition), state().settings().accessToken());
    EXPECT_EQ(StoredAccessToken(), state().settings().accessToken());
}

TEST_F(BaiduRecognitionTest, ChineseLinesArriveAsTheServiceSentThem) {
    StartFake();
    ASSERT_TRUE(fake().Configure(R"({"lines":["第一行：中文识别","English, 2 行"]})"));
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern();
    Run(window().baiduButton());
    EXPECT_THAT(ResultLines(), ElementsAre(QStringLiteral("第一行：中文识别"),
                                           QStringLiteral("English, 2 行"), ""));
}

TEST_F(BaiduRecognitionTest, AnEmptyListOfLinesSaysNoTextWasFound) {
    StartFake();
    ASSERT_TRUE(fake().Configure(R"({"lines":[]})"));
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern();
    window().resultBox()->setPlainText(QStringLiteral("old text"));
    Run(window().baiduButton());
    EXPECT_EQ(ResultText(), QStringLiteral("未识别到文字"));
}

TEST_F(BaiduRecognitionTest, TokenIsFetchedOnceAndReused) {
    StartFake();
    WriteSettings();
    ShowWindow();
    SelectPattern();
    Run(window().baiduButton());
    const std::string storedLine = StoredAccessTokenLine();
    Run(window().baiduButton());

    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kTokenPath, kGeneralPath, kGeneralPath));
    EXPECT_EQ(TokenOf(requests[1]), TokenOf(requests[2]));
    EXPECT_EQ(StoredAccessToken(), TokenOf(requests[1]));
    EXPECT_EQ(StoredAccessTokenLine(), storedLine);
    // The token is stored protected, never in the clear.
    EXPECT_FALSE(storedLine.empty());
    EXPECT_EQ(ReadBytes(iniPath()).find(TokenOf(requests[1])), std::string::npos);
    EXPECT_THAT(ResultLines(),
                ElementsAre(QStringLiteral("第一行文字"), QStringLiteral("Second line 2"), ""));
}

TEST_F(BaiduRecognitionTest, StoredTokenIsUsedWithoutATokenRequest) {
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern();
    Run(window().baiduButton());
    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kGeneralPath));
    EXPECT_EQ(TokenOf(requests[0]), kStoredToken);
    EXPECT_EQ(ResultLines().size(), 3);
}

TEST_F(BaiduRecognitionTest, RenewBoxFetchesATokenEveryRunAndRewritesTheStoredOne) {
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern();
    window().renewTokenCheck()->setChecked(true);
    const std::string before = StoredAccessTokenLine();
    Run(window().baiduButton());
    const std::string afterFirst = StoredAccessTokenLine();
    Run(window().baiduButton());

    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests),
                ElementsAre(kTokenPath, kGeneralPath, kTokenPath, kGeneralPath));
    EXPECT_NE(TokenOf(requests[1]), kStoredToken);
    EXPECT_NE(TokenOf(requests[1]), TokenOf(requests[3]));
    EXPECT_NE(afterFirst, before);
    EXPECT_NE(StoredAccessTokenLine(), afterFirst);
    EXPECT_EQ(StoredAccessToken(), TokenOf(requests[3]));
    EXPECT_EQ(ReadBytes(iniPath()).find(TokenOf(requests[3])), std::string::npos);
    EXPECT_TRUE(window().renewTokenCheck()->isChecked());
}

struct WrongKeyCase {
    const char* name;
    const char* apiKey;
    const char* secretKey;
    const char* description;
};

void PrintTo(const WrongKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class WrongKeyTest : public RecognitionWindowTest,
                     public ::testing::WithParamInterface<WrongKeyCase> {};

// The service answers, but with no token: the box tells why, the window stays usable, the token
// in memory is gone and the file keeps its last good one.
TEST_P(WrongKeyTest, MessageBoxNamesTheReasonAndTheNextRunAsksAgain) {
    StartFake();
    WriteSettings(GetParam().apiKey, GetParam().secretKey, kStoredToken);
    ShowWindow();
    SelectPattern();
    window().renewTokenCheck()->setChecked(true);
    const std::string storedLine = StoredAccessTokenLine();
    Click(window().baiduButton());

    QMessageBox* box = WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "no message box; result box: " << ResultText().toStdString();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("信息"));
    EXPECT_EQ(box->text(),
              QStringLiteral("获取AccessToken失败\n") + QString::fromUtf8(GetParam().description));
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Buttons come back before the box is shown; the result box says why in its place.
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_EQ(ResultText(),
              QStringLiteral("获取AccessToken失败\n") + QString::fromUtf8(GetParam().description));
    EXPECT_TRUE(state().settings().accessToken().empty());
    EXPECT_EQ(StoredAccessTokenLine(), storedLine);

    // The main window takes input while the box is open.
    EXPECT_TRUE(window().isEnabled());
    window().apiKeyEdit()->clear();
    QTest::keyClicks(window().apiKeyEdit(), QString::fromUtf8(kApiKey));
    EXPECT_EQ(window().apiKeyEdit()->text(), QString::fromUtf8(kApiKey));
    window().secretKeyEdit()->setText(QString::fromUtf8(kSecretKey));

    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return OpenMessageBox() == nullptr; }, 5000));

    // No token in memory: the next run asks for one although the box is unticked, with the keys
    // the edits hold now.
    window().renewTokenCheck()->setChecked(false);
    Run(window().baiduButton());
    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kTokenPath, kTokenPath, kGeneralPath));
    EXPECT_EQ(FormValue(requests[1].query, "client_id"), kApiKey);
    EXPECT_EQ(ResultLines().size(), 3);
    EXPECT_EQ(StoredAccessToken(), TokenOf(requests[2]));
}

INSTANTIATE_TEST_SUITE_P(Keys, WrongKeyTest,
                         ::testing::Values(WrongKeyCase{"WrongApiKey", "no-such-key", kSecretKey,
                                                        "unknown client id"},
                                           WrongKeyCase{"WrongSecretKey", kApiKey, "no-such-secret",
                                                        "Client authentication failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A service that sends no JSON back, or none that listens at all.
struct DeadServiceCase {
    const char* name;
    const char* mode;    // the fake's mode, or nullptr for a closed port
    const char* reason;  // how the result box starts its line of reason
};

void PrintTo(const DeadServiceCase& c, std::ostream* os) {
    *os << c.name;
}

const auto kDeadServiceCases = ::testing::Values(
    DeadServiceCase{"NotJson", "non_json", "服务器的回复无法读取（the reply is not JSON）"},
    DeadServiceCase{"Http500", "http500", "服务器返回了错误（HTTP 500）"},
    DeadServiceCase{"ConnectionCut", "cut", "服务器的回复不完整（"},
    DeadServiceCase{"ClosedPort", nullptr, "无法连接到服务器（"});

// The two lines a failed run leaves: its fixed text, then the reason.
void ExpectFailureWithReason(const QString& shown, const char* first, const char* reason) {
    const QStringList lines = shown.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << shown.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(first));
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8(reason))) << shown.toStdString();
}

class DeadServiceTest : public RecognitionWindowTest,
                        public ::testing::WithParamInterface<DeadServiceCase> {
protected:
    // The window with a stored token and a selection, both services at the dead one.
    void ShowWindowAtDeadService() {
        StartFake();
        if (GetParam().mode != nullptr) {
            ASSERT_TRUE(fake().Configure(std::string(R"({"mode":")") + GetParam().mode + "\"}"));
            WriteSettings(kApiKey, kSecretKey, kStoredToken);
        } else {
            WriteSettings(kApiKey, kSecretKey, kStoredToken,
                          "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()));
        }
        ShowWindow();
        SelectPattern();
    }
};

class DeadTokenServiceTest : public DeadServiceTest {};

// No JSON came back from the token request: the result box says why while the box is open, the
// buttons wait for it to close and the token in memory stays.
TEST_P(DeadTokenServiceTest, MessageBoxHoldsTheButtonsAndKeepsTheToken) {
    ASSERT_NO_FATAL_FAILURE(ShowWindowAtDeadService());
    window().renewTokenCheck()->setChecked(true);
    const std::string storedLine = StoredAccessTokenLine();
    Click(window().baiduButton());

    QMessageBox* box = WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "no message box; result box: " << ResultText().toStdString();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("信息"));
    EXPECT_EQ(box->text(), QStringLiteral("获取AccessToken失败"));
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_TRUE(ButtonsDisabled());
    ExpectFailureWithReason(ResultText(), "获取AccessToken失败", GetParam().reason);
    EXPECT_TRUE(window().isEnabled());
    EXPECT_TRUE(window().captureButton()->isEnabled());
    EXPECT_TRUE(window().saveButton()->isEnabled());

    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(WaitForIdle(5000));
    ExpectFailureWithReason(ResultText(), "获取AccessToken失败", GetParam().reason);
    EXPECT_EQ(state().settings().accessToken(), kStoredToken);
    EXPECT_EQ(StoredAccessTokenLine(), storedLine);
    if (GetParam().mode != nullptr) {
        EXPECT_THAT(RequestPaths(fake().Requests()), ElementsAre(kTokenPath));
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, DeadTokenServiceTest, kDeadServiceCases,
                         [](const auto& info) { return std::string(info.param.name); });

struct RejectedTokenCase {
    const char* name;
    const char* storedToken;
    const char* config;  // sent to the fake before the run
};

void PrintTo(const RejectedTokenCase& c, std::ostream* os) {
    *os << c.name;
}

class RejectedTokenTest : public RecognitionWindowTest,
                          public ::testing::WithParamInterface<RejectedTokenCase> {};

// A stored token the service no longer takes is renewed once and the image sent again.
TEST_P(RejectedTokenTest, IsRenewedOnceAndTheImageSentAgain) {
    StartFake();
    ASSERT_TRUE(fake().Configure(GetParam().config));
    WriteSettings(kApiKey, kSecretKey, GetParam().storedToken);
    ShowWindow();
    SelectPattern();
    Run(window().baiduButton());

    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kGeneralPath, kTokenPath, kGeneralPath));
    EXPECT_EQ(TokenOf(requests[0]), GetParam().storedToken);
    EXPECT_NE(TokenOf(requests[2]), GetParam().storedToken);
    EXPECT_EQ(requests[0].body, requests[2].body);
    EXPECT_THAT(ResultLines(),
                ElementsAre(QStringLiteral("第一行文字"), QStringLiteral("Second line 2"), ""));
    EXPECT_EQ(StoredAccessToken(), TokenOf(requests[2]));
    EXPECT_EQ(state().settings().accessToken(), TokenOf(requests[2]));
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, RejectedTokenTest,
    ::testing::Values(
        RejectedTokenCase{
            "Expired", kStoredToken,
            R"({"expire_token":"24.00112233445566778899aabbccddeeff.2592000.1700000000.282335-42"})"},
        RejectedTokenCase{"Unknown", "24.ffffffffffffffffffffffffffffffff.2592000.1.282335-9",
                          R"({"mode":"normal"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaiduRecognitionTest, TokenStillRejectedAfterTheRenewalIsShownAsTheServiceError) {
    StartFake();
    ASSERT_TRUE(fake().Configure(R"({"expire_tokens":true})"));
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern();
    Run(window().baiduButton());
    EXPECT_THAT(RequestPaths(fake().Requests()),
                ElementsAre(kGeneralPath, kTokenPath, kGeneralPath));
    EXPECT_EQ(ResultText(), QStringLiteral("识别失败：Access token expired（错误码 111）"));

    // A token this run has just fetched is not renewed again.
    window().renewTokenCheck()->setChecked(true);
    Run(window().baiduButton());
    EXPECT_THAT(RequestPaths(fake().Requests()),
                ElementsAre(kGeneralPath, kTokenPath, kGeneralPath, kTokenPath, kGeneralPath));
    EXPECT_EQ(ResultText(), QStringLiteral("识别失败：Access token expired（错误码 111）"));
}

TEST_F(BaiduRecognitionTest, RenewalAfterARejectedTokenFailingShowsTheTokenMessage) {
    StartFake();
    ASSERT_TRUE(fake().Configure(R"({"expire_tokens":true})"));
    WriteSettings("no-such-key", kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern();
    Click(window().baiduButton());
    QMessageBox* box = WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "result box: " << ResultText().toStdString();
    EXPECT_EQ(box->text(), QStringLiteral("获取AccessToken失败\nunknown client id"));
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_THAT(RequestPaths(fake().Requests()), ElementsAre(kGeneralPath, kTokenPath));
    EXPECT_TRUE(state().settings().accessToken().empty());
}

TEST_F(BaiduRecognitionTest, ErrorReplyShowsTheServiceMessageAndCode) {
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    const std::string notAPicture = "this is no picture at all";
    Select(std::make_shared<const ByteBuffer>(notAPicture.begin(), notAPicture.end()));
    Run(window().baiduButton());
    EXPECT_EQ(ResultText(), QStringLiteral("识别失败：image format error（错误码 216201）"));
    EXPECT_THAT(RequestPaths(fake().Requests()), ElementsAre(kGeneralPath));
}

class DeadRecognitionTest : public DeadServiceTest {};

// A recognition reply that is not JSON, or none at all, asks the user to try again and says why.
TEST_P(DeadRecognitionTest, BothServicesAskToTryAgain) {
    ASSERT_NO_FATAL_FAILURE(ShowWindowAtDeadService());
    for (QPushButton* button : {window().baiduButton(), window().paddleButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        window().resultBox()->setPlainText(QStringLiteral("old text"));
        Run(button);
        ExpectFailureWithReason(ResultText(), "失败，请重试。", GetParam().reason);
        EXPECT_TRUE(ButtonsEnabled());
    }
    EXPECT_EQ(state().settings().accessToken(), kStoredToken);
    if (GetParam().mode != nullptr) {
        EXPECT_THAT(RequestPaths(fake().Requests()), ElementsAre(kGeneralPath, kPaddlePath));
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, DeadRecognitionTest, kDeadServiceCases,
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn::test
