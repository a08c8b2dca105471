#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dialog_units.h"
#include "capture/bitmap_crop.h"
#include "capture/capture_window.h"
#include "capture/detail/capture_canvas.h"
#include "capture/load_picture.h"
#include "capture/screen_capture.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/file_overrides.h"
#include "support/temp_dir.h"

namespace quillorn {

// Stands in for the user's browser: records the addresses the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }

    std::filesystem::path iniPath() const { return m_dir.path() / "ZOzoz.ini"; }
    std::filesystem::path keyFile() const { return m_dir.path() / "secret.key"; }

    MainWindow& MakeWindow() {
        auto settings =
            std::make_shared<Settings>(iniPath(), MakeSecretProtector(keyFile().string()));
        m_state = std::make_unique<AppState>(settings);
        m_window = std::make_unique<MainWindow>(*m_state, MakeScreenCapture());
        return *m_window;
    }

    MainWindow& ShowWindow() {
        MainWindow& window = MakeWindow();
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    static QRect Pixels(const QRect& dialogUnits) {
        return MapDialogRect(dialogUnits, BaseUnitsOf(DialogFont()));
    }

    test::TempDir m_dir;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowTest, ControlsSitAtTheirTemplatePlacesWithTheirTexts) {
    MainWindow& window = MakeWindow();
    struct Control {
        const char* name;
        QWidget* widget;
        QRect dialogUnits;
        QString text;
    };
    const Control controls[] = {
        {"pictureBox", window.pictureBox(), QRect(6, 3, 288, 219), QString()},
        {"resultBox", window.resultBox(), QRect(306, 3, 288, 219), QString()},
        {"helpLink", window.helpLink(), QRect(36, 225, 178, 12),
         QStringLiteral("点击这里查看：如何获取 API Key 和 Secret Key")},
        {"secretKeyEdit", window.secretKeyEdit(), QRect(54, 240, 198, 12), QString()},
        {"apiKeyEdit", window.apiKeyEdit(), QRect(54, 255, 198, 12), QString()},
        {"saveButton", window.saveButton(), QRect(255, 240, 39, 27), QStringLiteral("保存配置")},
        {"captureButton", window.captureButton(), QRect(306, 240, 39, 27), QStringLiteral("截图")},
        {"baiduButton", window.baiduButton(), QRect(354, 237, 240, 15),
         QStringLiteral("百度在线识别（需要填写API Key 和 Secret Key）")},
        {"paddleButton", window.paddleButton(), QRect(354, 255, 240, 15),
         QStringLiteral("免费飞桨识别（识别率低，有点慢）")},
        {"renewTokenCheck", window.renewTokenCheck(), QRect(357, 225, 228, 9),
         QStringLiteral("重新获取百度AccessToken（鉴权认证，每个月获取一次即可）")},
        {"localButton", window.localButton(), QRect(354, 273, 240, 15),
         QStringLiteral("本地识别（离线，无需密钥）")},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->geometry(), Pixels(c.dialogUnits));
        EXPECT_EQ(c.widget->parentWidget(), &window);
    }
    EXPECT_TRUE(window.pictureBox()->pixmap().isNull());
    EXPECT_TRUE(window.resultBox()->toPlainText().isEmpty());
    EXPECT_EQ(window.helpLink()->text().count(QStringLiteral("<a ")), 1);
    QTextDocument linkText;
    linkText.setHtml(window.helpLink()->text());
    EXPECT_EQ(linkText.toPlainText(), controls[2].text);
    for (const Control* c :
         {&controls[5], &controls[6], &controls[7], &controls[8], &controls[10]}) {
        EXPECT_EQ(static_cast<QPushButton*>(c->widget)->text(), c->text);
    }
    EXPECT_EQ(window.renewTokenCheck()->text(), controls[9].text);
    EXPECT_FALSE(window.renewTokenCheck()->isChecked());

    // The two labels are not bound: they keep the dialog font and are right-aligned, centred.
    const QList<QLabel*> labels =
        window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<QLabel*> textLabels;
    for (QLabel* label : labels) {
        if (label != window.pictureBox() && label != window.helpLink()) {
            textLabels.push_back(label);
        }
    }
    ASSERT_EQ(textLabels.size(), 2u);
    const std::pair<QString, QRect> expectedLabels[] = {
        {QStringLiteral("Secret Key:"), QRect(3, 241, 45, 12)},
        {QStringLiteral("API Key:"), QRect(3, 256, 45, 12)}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(textLabels[i]->text(), expectedLabels[i].first);
        EXPECT_EQ(textLabels[i]->geometry(), Pixels(expectedLabels[i].second));
        EXPECT_EQ(textLabels[i]->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        EXPECT_EQ(textLabels[i]->font().families(), DialogFont().families());
        EXPECT_EQ(textLabels[i]->font().pointSize(), 9);
    }
}

TEST_F(MainWindowTest, WindowIsFixedSizeMinimisableNotMaximisable) {
    MainWindow& window = MakeWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillorn"));
    const QSize client = Pixels(QRect(0, 0, 600, 292)).size();
    EXPECT_EQ(window.size(), client);
    EXPECT_EQ(window.minimumSize(), client);
    EXPECT_EQ(window.maximumSize(), client);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(32, 32)));
}

TEST_F(MainWindowTest, FontsAndColours) {
    MainWindow& window = MakeWindow();
    const QFont guiFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (QWidget* bound :
         {static_cast<QWidget*>(window.resultBox()), static_cast<QWidget*>(window.helpLink()),
          static_cast<QWidget*>(window.secretKeyEdit()), static_cast<QWidget*>(window.apiKeyEdit()),
          static_cast<QWidget*>(window.saveButton()), static_cast<QWidget*>(window.captureButton()),
          static_cast<QWidget*>(window.baiduButton()), static_cast<QWidget*>(window.paddleButton()),
          static_cast<QWidget*>(window.localButton()),
          static_cast<QWidget*>(window.renewTokenCheck())}) {
        EXPECT_EQ(bound->font().families(), guiFont.families()) << bound->metaObject()->className();
        EXPECT_EQ(bound->font().pointSizeF(), guiFont.pointSizeF())
            << bound->metaObject()->className();
    }
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    for (QWidget* face :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.pictureBox()),
          static_cast<QWidget*>(window.renewTokenCheck())}) {
        EXPECT_EQ(face->palette().color(QPalette::Window), buttonFace);
        EXPECT_TRUE(face->autoFillBackground());
    }
    for (QWidget* edit :
         {static_cast<QWidget*>(window.resultBox()), static_cast<QWidget*>(window.secretKeyEdit()),
          static_cast<QWidget*>(window.apiKeyEdit())}) {
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
    }
    EXPECT_EQ(window.pictureBox()->frameShape(), QFrame::Box);
    EXPECT_EQ(window.pictureBox()->lineWidth(), 1);
    EXPECT_EQ(window.secretKeyEdit()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(window.apiKeyEdit()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(window.resultBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(window.resultBox()->isReadOnly());
    for (QPushButton* button : {window.saveButton(), window.captureButton(), window.baiduButton(),
                                window.paddleButton(), window.localButton()}) {
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
    }
}

TEST_F(MainWindowTest, TabVisitsTheControlsInTemplateOrderSkippingTheLink) {
    MainWindow& window = ShowWindow();
    window.resultBox()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), window.resultBox());
    const QWidget* expected[] = {
        window.secretKeyEdit(),   window.apiKeyEdit(),  window.saveButton(),
        window.captureButton(),   window.baiduButton(), window.paddleButton(),
        window.renewTokenCheck(), window.localButton(), window.resultBox()};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    EXPECT_EQ(window.helpLink()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.pictureBox()->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTest, SecretKeyIsMaskedAndCannotBeCopiedOut) {
    MainWindow& window = ShowWindow();
    QClipboard* clipboard = QApplication::clipboard();
    const struct {
        QLineEdit* edit;
        QString typed;
        bool copies;
    } cases[] = {{window.secretKeyEdit(), QStringLiteral("s3cret-key"), false},
                 {window.apiKeyEdit(), QStringLiteral("api-key-1"), true}};
    for (const auto& c : cases) {
        clipboard->setText(QStringLiteral("before"));
        c.edit->setFocus();
        QTest::keyClicks(c.edit, c.typed);
        ASSERT_EQ(c.edit->text(), c.typed);
        QTest::keyClick(c.edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(c.edit, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), c.copies ? c.typed : QStringLiteral("before"));
        clipboard->setText(QStringLiteral("before"));
        QTest::keyClick(c.edit, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), c.copies ? c.typed : QStringLiteral("before"));
    }
    QLineEdit* secret = window.secretKeyEdit();
    secret->setText(QStringLiteral("s3cret-key"));
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secret->displayText().size(), secret->text().size());
    EXPECT_EQ(secret->displayText().count(secret->displayText().front()),
              secret->displayText().size());
    EXPECT_NE(secret->displayText(), secret->text());
}

TEST_F(MainWindowTest, EscapeAndEnterDoNotCloseTheWindow) {
    MainWindow& window = ShowWindow();
    QSignalSpy closed(&window, &MainWindow::closed);
    for (QWidget* target :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.resultBox()),
          static_cast<QWidget*>(window.apiKeyEdit()),
          static_cast<QWidget*>(window.renewTokenCheck())}) {
        target->setFocus();
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
        }
        QApplication::processEvents();
        EXPECT_TRUE(window.isVisible()) << target->metaObject()->className();
    }
    EXPECT_EQ(closed.count(), 0);
    // The result box does not keep Enter; Ctrl+Enter still starts a new line.
    EXPECT_TRUE(window.resultBox()->toPlainText().isEmpty());
    window.resultBox()->setFocus();
    QTest::keyClicks(window.resultBox(), QStringLiteral("a"));
    QTest::keyClick(window.resultBox(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(window.resultBox(), QStringLiteral("b"));
    EXPECT_EQ(window.resultBox()->toPlainText(), QStringLiteral("a\nb"));
}

TEST_F(MainWindowTest, CloseRequestHidesTheWindowAndEndsTheProgram) {
    MainWindow& window = ShowWindow();
    QSignalSpy closed(&window, &MainWindow::closed);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, OnlyTheLinkTextOpensTheHelpPage) {
    MainWindow& window = ShowWindow();
    UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QLabel* link = window.helpLink();
    const QFontMetrics metrics(link->font());
    const int textWidth =
        metrics.horizontalAdvance(QStringLiteral("点击这里查看：如何获取 API Key 和 Secret Key"));
    const int lineMiddle = link->contentsRect().top() + metrics.height() / 2;

    QTest::mouseClick(link, Qt::LeftButton, {},
                      QPoint(link->contentsRect().left() + textWidth / 2, lineMiddle));
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened.front(),
              QUrl(QStringLiteral("https://cloud.baidu.com/doc/OCR/s/dk3iqnq51")));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(window.resultBox()->toPlainText().isEmpty()) << "an opened page is no news";

    // Beside the text, in the label's empty part, a click does nothing.
    if (textWidth + 6 < link->width()) {
        QTest::mouseClick(link, Qt::LeftButton, {},
                          QPoint((textWidth + link->width()) / 2 + 2, lineMiddle));
    }
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(textWidth / 2, link->height() - 1));
    EXPECT_EQ(browser.opened.size(), 1u);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(MainWindowTest, FirstStartWithoutSettingsFileLeavesEverythingEmpty) {
    MainWindow& window = MakeWindow();
    EXPECT_TRUE(window.apiKeyEdit()->text().isEmpty());
    EXPECT_TRUE(window.secretKeyEdit()->text().isEmpty());
    EXPECT_TRUE(m_state->settings().accessToken().empty());
    EXPECT_TRUE(m_state->currentImage() != nullptr);
    EXPECT_TRUE(m_state->currentImage()->empty());
    EXPECT_FALSE(std::filesystem::exists(iniPath()));
}

TEST_F(MainWindowTest, LoadSettingsFillsTheKeyEditsFromCodePage936) {
    // AK "测试key" in code page 936, SK stored in the clear as older files hold it.
    test::WriteBytes(iniPath(),
                     "[ocr]\r\nAK=\xB2\xE2\xCA\xD4key\r\nSK=plain-secret\r\nAT=token-1\r\n");
    MainWindow& window = MakeWindow();
    EXPECT_EQ(window.apiKeyEdit()->text(), QStringLiteral("测试key"));
    EXPECT_EQ(window.secretKeyEdit()->text(), QStringLiteral("plain-secret"));
    EXPECT_EQ(window.apiKeyText(), "\xB2\xE2\xCA\xD4key");
    EXPECT_EQ(m_state->settings().accessToken(), "token-1");
}

TEST_F(MainWindowTest, SaveButtonWritesTheApiKeyAndAProtectedSecretKey) {
    test::WriteBytes(iniPath(), "[ocr]\r\nAT=token-1\r\n");
    MainWindow& window = ShowWindow();
    window.apiKeyEdit()->setText(QStringLiteral("密钥AK"));
    window.secretKeyEdit()->setText(QStringLiteral("the-secret"));
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);

    const std::string file = test::ReadBytes(iniPath());
    EXPECT_NE(file.find("AK=\xC3\xDC\xD4\xBF"
                        "AK"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("SK="), std::string::npos) << file;
    EXPECT_EQ(file.find("the-secret"), std::string::npos) << file;
    EXPECT_NE(file.find("AT=token-1"), std::string::npos) << file;

    Settings reread(iniPath(), MakeSecretProtector(keyFile().string()));
    reread.LoadSettings();
    EXPECT_EQ(reread.apiKey(),
              "\xC3\xDC\xD4\xBF"
              "AK");
    EXPECT_EQ(reread.secretKey(), "the-secret");
    EXPECT_EQ(reread.accessToken(), "token-1");

    // Emptied edits write empty values, and the next start shows empty edits.
    window.apiKeyEdit()->clear();
    window.secretKeyEdit()->clear();
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    m_window.reset();
    MainWindow& restarted = MakeWindow();
    EXPECT_TRUE(restarted.apiKeyEdit()->text().isEmpty());
    EXPECT_TRUE(restarted.secretKeyEdit()->text().isEmpty());
    EXPECT_NE(test::ReadBytes(iniPath()).find("AK=\r\n"), std::string::npos);
}

TEST_F(MainWindowTest, CaptureButtonPutsTheFramedRegionIntoThePictureBox) {
    MainWindow& window = ShowWindow();
    CaptureWindow* capture = window.captureWindow();
    QSignalSpy shown(capture, &CaptureWindow::captureShown);
    QTest::mouseClick(window.captureButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(shown.wait(5000));
    ASSERT_FALSE(capture->screenSnapshot().empty());

    CaptureCanvas* canvas = capture->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(canvas, QPoint(40, 45));
    QTest::mouseMove(canvas, QPoint(60, 50));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(60, 50));
    QApplication::processEvents();

    const ByteBuffer expected = CropBitmap(capture->screenSnapshot(), 10, 20, 50, 30);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(*m_state->currentImage(), expected);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(capture->isVisible());

    const auto picture = LoadPicture(expected);
    ASSERT_TRUE(picture.has_value());
    const QPixmap shownPixmap = window.pictureBox()->pixmap();
    ASSERT_FALSE(shownPixmap.isNull());
    EXPECT_EQ(shownPixmap.size(), QSize(50, 30));
    EXPECT_EQ(shownPixmap.toImage().convertToFormat(QImage::Format_RGB32),
              picture->bitmap.convertToFormat(QImage::Format_RGB32));

    // A click without a drag frames nothing: the image and the picture are cleared.
    QTest::mouseClick(window.captureButton(), Qt::LeftButton);
    ASSERT_TRUE(shown.wait(5000));
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(30, 30));
    QApplication::processEvents();
    EXPECT_TRUE(m_state->currentImage()->empty());
    EXPECT_TRUE(window.pictureBox()->pixmap().isNull());
    EXPECT_TRUE(window.isVisible());
}

// A BMP file of the picture, as a selection hands it to the window.
std::shared_ptr<const ByteBuffer> BmpOf(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "BMP"));
    return std::make_shared<const ByteBuffer>(bytes.begin(), bytes.end());
}

// Left half red, right half blue: a picture cut instead of scaled loses its blue half.
QImage TwoHalves(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = size.width() / 2; x < size.width(); ++x) {
            picture.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    return picture;
}

struct PictureCase {
    const char* name;
    QSize crop;
};

class PictureBoxTest : public MainWindowTest, public ::testing::WithParamInterface<PictureCase> {};

// A crop that fits is shown as it is from the top-left corner; a larger one is scaled down to fit
// the box whole, keeping its proportions. The tooltip gives the crop's own size.
TEST_P(PictureBoxTest, ShowsTheWholeCropAndItsSize) {
    MainWindow& window = ShowWindow();
    const QSize crop = GetParam().crop;
    emit window.captureWindow()->selectionCompleted(BmpOf(TwoHalves(crop)));
    QLabel* box = window.pictureBox();
    const QSize room = box->contentsRect().size();
    const QImage shown = box->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(box->toolTip(), QStringLiteral("%1 × %2 像素").arg(crop.width()).arg(crop.height()));
    EXPECT_EQ(box->alignment(), Qt::AlignLeft | Qt::AlignTop);
    if (crop.width() <= room.width() && crop.height() <= room.height()) {
        EXPECT_EQ(shown.size(), crop);
        return;
    }
    EXPECT_LE(shown.width(), room.width());
    EXPECT_LE(shown.height(), room.height());
    EXPECT_TRUE(shown.width() == room.width() || shown.height() == room.height())
        << shown.width() << "x" << shown.height() << " in " << room.width() << "x" << room.height();
    EXPECT_NEAR(static_cast<double>(shown.width()) / shown.height(),
                static_cast<double>(crop.width()) / crop.height(), 0.02);
    const int middle = shown.height() / 2;
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 4, middle)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(shown.width() * 3 / 4, middle)), QColor(0, 0, 255));
}

INSTANTIATE_TEST_SUITE_P(Crops, PictureBoxTest,
                         ::testing::Values(PictureCase{"Small", QSize(50, 30)},
                                           PictureCase{"Wide", QSize(1200, 300)},
                                           PictureCase{"Tall", QSize(200, 1500)},
                                           PictureCase{"BothSidesLarger", QSize(1280, 800)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tooltip goes with the picture when a selection frames nothing.
TEST_F(MainWindowTest, AnEmptySelectionClearsThePictureAndItsTooltip) {
    MainWindow& window = ShowWindow();
    emit window.captureWindow()->selectionCompleted(BmpOf(TwoHalves(QSize(40, 20))));
    ASSERT_FALSE(window.pictureBox()->toolTip().isEmpty());
    emit window.captureWindow()->selectionCompleted(std::make_shared<const ByteBuffer>());
    EXPECT_TRUE(window.pictureBox()->pixmap().isNull());
    EXPECT_TRUE(window.pictureBox()->toolTip().isEmpty());
}

// "保存配置" says that it saved, once however often it is clicked, under what the box holds.
TEST_F(MainWindowTest, SaveButtonConfirmsTheSaveUnderTheResult) {
    MainWindow& window = ShowWindow();
    window.apiKeyEdit()->setText(QStringLiteral("ak"));
    window.secretKeyEdit()->setText(QStringLiteral("sk"));
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    EXPECT_EQ(window.resultBox()->toPlainText(), QStringLiteral("配置已保存"));
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    EXPECT_EQ(window.resultBox()->toPlainText(), QStringLiteral("配置已保存"));

    window.resultBox()->setPlainText(QStringLiteral("第一行\n"));
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    EXPECT_EQ(window.resultBox()->toPlainText(), QStringLiteral("第一行\n配置已保存"));
    Settings reread(iniPath(), MakeSecretProtector(keyFile().string()));
    reread.LoadSettings();
    EXPECT_EQ(reread.apiKey(), "ak");
}

// A save that cannot happen says why, naming the place to fix.
TEST_F(MainWindowTest, SaveButtonSaysWhyTheSaveFailed) {
    const std::filesystem::path folder = m_dir.path() / "program";
    const std::filesystem::path file = folder / "ZOzoz.ini";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString expected;
    };
    const QString folderText = QString::fromStdString(folder.string());
    const QString fileText = QString::fromStdString(file.string());
    const Case cases[] = {
        {"FolderMissing", [] {},
         QStringLiteral("配置未能保存：文件夹不存在（%1）").arg(folderText)},
        {"FolderIsAFile", [&] { test::WriteBytes(folder, "x"); },
         QStringLiteral("配置未能保存：文件夹不存在（%1）").arg(folderText)},
        {"FolderReadOnly",
         [&] {
             std::filesystem::create_directory(folder);
             std::filesystem::permissions(folder, std::filesystem::perms(0555));
         },
         QStringLiteral("配置未能保存：文件夹不可写入（%1）").arg(folderText)},
        {"FileReadOnly",
         [&] {
             std::filesystem::create_directory(folder);
             test::WriteBytes(file, "[ocr]\r\n");
             std::filesystem::permissions(file, std::filesystem::perms(0444));
         },
         QStringLiteral("配置未能保存：配置文件是只读的（%1）").arg(fileText)},
        {"FolderWhereTheFileBelongs", [&] { std::filesystem::create_directories(file); },
         QStringLiteral("配置未能保存：配置文件不是普通文件（%1）").arg(fileText)},
    };
    test::GiveUpFileOverrides();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        if (std::filesystem::exists(folder, error)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        }
        std::filesystem::remove_all(folder, error);
        c.prepare();
        auto settings = std::make_shared<Settings>(file, MakeSecretProtector(keyFile().string()));
        m_state = std::make_unique<AppState>(settings);
        m_window = std::make_unique<MainWindow>(*m_state, MakeScreenCapture());
        m_window->show();
        m_window->apiKeyEdit()->setText(QStringLiteral("ak"));
        QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
        EXPECT_EQ(m_window->resultBox()->toPlainText(), c.expected);
        m_window.reset();
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// A help link that no browser can open still gives the user the address.
TEST_F(MainWindowTest, HelpLinkWithoutABrowserShowsTheAddress) {
    MainWindow& window = ShowWindow();
    window.resultBox()->setPlainText(QStringLiteral("第一行\n"));
    // No program of the desktop to open pages with, as on a bare system.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_dir.path().c_str());
    emit window.helpLink()->linkActivated(QString::fromLatin1(MainWindow::kHelpUrl));
    qputenv("PATH", path);
    EXPECT_EQ(
        window.resultBox()->toPlainText(),
        QStringLiteral(
            "第一行\n无法打开浏览器，请复制此地址：https://cloud.baidu.com/doc/OCR/s/dk3iqnq51"));
}

}  // namespace
}  // namespace quillorn

#include "main_window_test.moc"
