#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <span>
#include <utility>

#include "app/app_state.h"
#include "app/control_text.h"
#include "app/dialog_units.h"
#include "app/recognition_commands.h"
#include "app/result_box.h"
#include "capture/capture_window.h"
#include "capture/load_picture.h"
#include "capture/screen_capture.h"
#include "recognition/fixed_texts.h"
#include "settings/save_problem.h"
#include "settings/settings.h"

// Resources of a static library are registered by name, outside any namespace.
static void InitProgramResources() {
    Q_INIT_RESOURCE(quillorn);
}

namespace quillorn {
namespace {

// The window's template, in dialog units: client size, then each control's rectangle.
constexpr QSize kClientSize(600, 292);
constexpr QRect kPictureBox(6, 3, 288, 219);
constexpr QRect kResultBox(306, 3, 288, 219);
constexpr QRect kSecretKeyLabel(3, 241, 45, 12);
constexpr QRect kApiKeyLabel(3, 256, 45, 12);
constexpr QRect kHelpLink(36, 225, 178, 12);
constexpr QRect kSecretKeyEdit(54, 240, 198, 12);
constexpr QRect kApiKeyEdit(54, 255, 198, 12);
constexpr QRect kSaveButton(255, 240, 39, 27);
constexpr QRect kCaptureButton(306, 240, 39, 27);
constexpr QRect kBaiduButton(354, 237, 240, 15);
constexpr QRect kPaddleButton(354, 255, 240, 15);
constexpr QRect kRenewTokenCheck(357, 225, 228, 9);
constexpr QRect kLocalButton(354, 273, 240, 15);

// Below half size, in twentieths, the texts could no longer be read; a screen that small gets a
// window larger than it.
constexpr int kSmallestFontStep = 10;

QFont DefaultGuiFont() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

QFont ScaledFont(QFont font, double scale) {
    if (scale >= 1.0) {
        return font;
    }
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * scale);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * scale)));
    }
    return font;
}

// What the window manager adds around the client area: a title bar and thin borders.
QSize FrameAllowance() {
    constexpr int kBorder = 4;
    return QSize(2 * kBorder,
                 QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * kBorder);
}

// The scale of the fonts, and with them of the dialog units, at which the window and its frame
// fit the screen's available area: 1 where the window fits as designed. A large font or screen
// scale on a small screen would otherwise push the buttons off the screen; smaller, every control
// keeps its place relative to the others.
double FittingFontScale(const QScreen* screen) {
    if (screen == nullptr) {
        return 1.0;
    }
    const QSize room = screen->availableGeometry().size() - FrameAllowance();
    // In twentieths, down to the smallest scale.
    for (int step = 20; step >= kSmallestFontStep; --step) {
        const double scale = step / 20.0;
        const QSize client = MapDialogRect(QRect(QPoint(0, 0), kClientSize),
                                           BaseUnitsOf(ScaledFont(DialogFont(), scale)))
                                 .size();
        if (client.width() <= room.width() && client.height() <= room.height()) {
            return scale;
        }
    }
    return kSmallestFontStep / 20.0;
}

QColor ButtonFaceColour() {
    return QGuiApplication::palette().color(QPalette::Button);
}

void UseButtonFace(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ButtonFaceColour());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void UseWhiteBase(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::white);
    widget->setPalette(palette);
}

QPushButton* MakeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLineEdit* MakeKeyEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAlignment(Qt::AlignCenter);
    UseWhiteBase(edit);
    return edit;
}

}  // namespace

MainWindow::MainWindow(AppState& state, std::unique_ptr<ScreenCapture> screenCapture,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_state(state),
      m_screenCapture(std::move(screenCapture)) {
    setWindowTitle(QStringLiteral("Quillorn"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_fontScale = FittingFontScale(screen);
    setFont(ScaledFont(DialogFont(), m_fontScale));
    UseButtonFace(this);
    const DialogBaseUnits base = BaseUnitsOf(font());
    setFixedSize(MapDialogRect(QRect(QPoint(0, 0), kClientSize), base).size());
    if (screen != nullptr) {
        // Centred with its frame, and never with the title bar above the available area.
        const QRect available = screen->availableGeometry();
        QRect frame(QPoint(0, 0), size() + FrameAllowance());
        frame.moveCenter(available.center());
        move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
    }
    OnMainWindowCreated();
}

MainWindow::~MainWindow() = default;

AnsiText MainWindow::apiKeyText() const {
    return ToAnsiText(m_apiKeyEdit->text());
}

AnsiText MainWindow::secretKeyText() const {
    return ToAnsiText(m_secretKeyEdit->text());
}

void MainWindow::OnMainWindowCreated() {
    BindControls();
    PrepareCaptureWindow();
    RegisterEventHandlers();
    SetWindowIconFromResource();
    LoadSettings();
}

void MainWindow::BindControls() {
    const DialogBaseUnits base = BaseUnitsOf(font());
    const auto place = [base](QWidget* widget, const QRect& dialogUnits) {
        widget->setGeometry(MapDialogRect(dialogUnits, base));
    };
    // Created in template order, which is also the focus chain: Tab visits the edits, the
    // buttons and the check box in this order; the picture box, labels and link take no focus.
    m_pictureBox = new QLabel(this);
    m_pictureBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pictureBox->setScaledContents(false);
    UseButtonFace(m_pictureBox);
    place(m_pictureBox, kPictureBox);

    auto* resultBox = new ResultBox(this);
    resultBox->setTabChangesFocus(true);
    resultBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    resultBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resultBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    UseWhiteBase(resultBox);
    m_resultBox = resultBox;
    place(m_resultBox, kResultBox);

    const QString labelTexts[] = {QStringLiteral("Secret Key:"), QStringLiteral("API Key:")};
    const QRect labelRects[] = {kSecretKeyLabel, kApiKeyLabel};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(labelTexts[i], this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(label, labelRects[i]);
    }

    m_helpLink = new QLabel(this);
    m_helpLink->setTextFormat(Qt::RichText);
    m_helpLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_helpLink->setOpenExternalLinks(false);
    m_helpLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_helpLink->setFocusPolicy(Qt::NoFocus);
    place(m_helpLink, kHelpLink);

    m_secretKeyEdit = MakeKeyEdit(this);
    // Password mode shows one mask character per character and refuses copy, cut and drag.
    m_secretKeyEdit->setEchoMode(QLineEdit::Password);
    place(m_secretKeyEdit, kSecretKeyEdit);
    m_apiKeyEdit = MakeKeyEdit(this);
    place(m_apiKeyEdit, kApiKeyEdit);

    m_saveButton = MakeButton(QStringLiteral("保存配置"), this);
    place(m_saveButton, kSaveButton);
    m_captureButton = MakeButton(QStringLiteral("截图"), this);
    place(m_captureButton, kCaptureButton);
    m_baiduButton =
        MakeButton(QStringLiteral("百度在线识别（需要填写API Key 和 Secret Key）"), this);
    place(m_baiduButton, kBaiduButton);
    m_paddleButton = MakeButton(QStringLiteral("免费飞桨识别（识别率低，有点慢）"), this);
    place(m_paddleButton, kPaddleButton);

    m_renewTokenCheck = new QCheckBox(
        QStringLiteral("重新获取百度AccessToken（鉴权认证，每个月获取一次即可）"), this);
    m_renewTokenCheck->setChecked(false);
    UseButtonFace(m_renewTokenCheck);
    place(m_renewTokenCheck, kRenewTokenCheck);

    m_localButton = MakeButton(QStringLiteral("本地识别（离线，无需密钥）"), this);
    place(m_localButton, kLocalButton);

    // The labels keep the dialog font; every bound control gets the desktop's default GUI font.
    const QFont guiFont = ScaledFont(DefaultGuiFont(), m_fontScale);
    for (QWidget* bound :
         {static_cast<QWidget*>(m_pictureBox), static_cast<QWidget*>(m_resultBox),
          static_cast<QWidget*>(m_secretKeyEdit), static_cast<QWidget*>(m_apiKeyEdit),
          static_cast<QWidget*>(m_saveButton), static_cast<QWidget*>(m_captureButton),
          static_cast<QWidget*>(m_baiduButton), static_cast<QWidget*>(m_paddleButton),
          static_cast<QWidget*>(m_localButton), static_cast<QWidget*>(m_helpLink),
          static_cast<QWidget*>(m_renewTokenCheck)}) {
        bound->setFont(guiFont);
    }

    // Inside the result box, over its bottom-right corner left of the scroll bar, so that the
    // window's layout stays as it is; a run that waits on the network can always be left.
    m_cancelButton = MakeButton(QString::fromUtf8(fixed_text::kCancel), m_resultBox);
    m_cancelButton->adjustSize();
    const int scrollBarWidth = m_resultBox->verticalScrollBar()->sizeHint().width();
    m_cancelButton->move(m_resultBox->width() - scrollBarWidth - m_cancelButton->width() - 4,
                         m_resultBox->height() - m_cancelButton->height() - 4);
    m_cancelButton->hide();
}

void MainWindow::PrepareCaptureWindow() {
    m_captureWindow = std::make_unique<CaptureWindow>(std::move(m_screenCapture));
}

void MainWindow::RegisterEventHandlers() {
    m_pictureBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_pictureBox->setLineWidth(1);

    m_commands = std::make_unique<RecognitionCommands>(*this);
    connect(m_saveButton, &QPushButton::clicked, this, &MainWindow::SaveSettings);
    connect(m_baiduButton, &QPushButton::clicked, this, [this] { m_commands->OnBaiduClicked(); });
    connect(m_captureButton, &QPushButton::clicked, this, &MainWindow::StartCapture);
    connect(m_paddleButton, &QPushButton::clicked, this, [this] { m_commands->OnPaddleClicked(); });
    connect(m_localButton, &QPushButton::clicked, this, [this] { m_commands->OnLocalClicked(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_commands->OnCancelClicked(); });

    // Only the text between the anchor tags is a link; the rest of the label does not react.
    m_helpLink->setText(
        QStringLiteral("<a href=\"%1\">点击这里查看：如何获取 API Key 和 Secret Key</a>")
            .arg(QString::fromLatin1(kHelpUrl).toHtmlEscaped()));
    connect(m_helpLink, &QLabel::linkActivated, this, &MainWindow::OnHelpLinkClicked);

    connect(m_captureWindow.get(), &CaptureWindow::selectionCompleted, this,
            &MainWindow::OnSelectionCompleted);
}

void MainWindow::SetWindowIconFromResource() {
    InitProgramResources();
    QFile file(QStringLiteral(":/quillorn.ico"));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    const auto picture = LoadPicture(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())));
    if (picture && picture->kind == Picture::Kind::Icon) {
        setWindowIcon(picture->icon);
    }
}

void MainWindow::LoadSettings() {
    Settings& settings = m_state.settings();
    settings.LoadSettings();
    m_apiKeyEdit->setText(FromAnsiText(settings.apiKey()));
    m_secretKeyEdit->setText(FromAnsiText(settings.secretKey()));
}

void MainWindow::OnHelpLinkClicked(const QString& url) {
    // Without a browser (or a desktop that knows one) the user still gets the address to copy.
    if (!QDesktopServices::openUrl(QUrl(url))) {
        ShowNotice(QString::fromUtf8(fixed_text::kNoBrowser) + url);
    }
}

void MainWindow::SaveSettings() {
    Settings& settings = m_state.settings();
    if (settings.SaveSettings(apiKeyText(), secretKeyText())) {
        ShowSaveNotice(QString::fromUtf8(fixed_text::kSettingsSaved));
        return;
    }
    ShowSaveNotice(
        QString::fromUtf8(fixed_text::kSettingsNotSaved) +
        QString::fromStdString(SaveProblemText(FindSaveProblem(settings.path()), settings.path())));
}

void MainWindow::ShowSaveNotice(const QString& text) {
    // Saving again replaces the last word on saving while it still ends the result box, so that
    // clicks do not pile notes up under the result.
    if (!m_saveNotice.isEmpty() && m_resultBox->toPlainText().endsWith(m_saveNotice)) {
        QTextCursor cursor(m_resultBox->document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor,
                            static_cast<int>(m_saveNotice.size()));
        cursor.removeSelectedText();
    }
    m_saveNotice = ShowNotice(text);
}

QString MainWindow::ShowNotice(const QString& text) {
    // The result ends with a line break as a rule; the note becomes its next line, not a
    // paragraph of its own after a blank one.
    const QString current = m_resultBox->toPlainText();
    QString added = current.isEmpty() || current.endsWith(u'\n') ? text : u'\n' + text;
    QTextCursor cursor(m_resultBox->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added);
    return added;
}

void MainWindow::StartCapture() {
    m_captureWindow->StartCapture(this);
}

void MainWindow::OnSelectionCompleted(std::shared_ptr<const ByteBuffer> image) {
    m_state.setCurrentImage(std::move(image));
    const std::shared_ptr<const ByteBuffer> current = m_state.currentImage();
    const auto picture = LoadPicture(*current);
    if (!picture || picture->kind != Picture::Kind::Bitmap) {
        m_pictureBox->clear();
        m_pictureBox->setToolTip(QString());
        return;
    }
    ShowPicture(picture->bitmap);
}

void MainWindow::ShowPicture(const QImage& bitmap) {
    // A crop that fits is drawn one pixel to one device pixel from the top-left corner; a larger
    // one is scaled down to fit, keeping its proportions, so that the user sees all they framed.
    const qreal ratio = devicePixelRatioF();
    const QSize room = (QSizeF(m_pictureBox->contentsRect().size()) * ratio).toSize();
    QImage shown = bitmap;
    if (bitmap.width() > room.width() || bitmap.height() > room.height()) {
        shown = bitmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(ratio);
    m_pictureBox->setPixmap(pixmap);
    m_pictureBox->setToolTip(
        QStringLiteral("%1 × %2 像素").arg(bitmap.width()).arg(bitmap.height()));
}

void MainWindow::SetRecognitionButtonsEnabled(bool enabled) {
    m_baiduButton->setEnabled(enabled);
    m_paddleButton->setEnabled(enabled);
    m_localButton->setEnabled(enabled);
    m_cancelButton->setVisible(!enabled);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // From here on no worker touches the window or shows its result.
    m_commands->Close();
    event->accept();
    emit closed();
}

}  // namespace quillorn
