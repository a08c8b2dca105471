#include "app/window_recognition_view.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <semaphore>

#include "app/app_state.h"
#include "app/main_window.h"
#include "recognition/fixed_texts.h"

namespace quillorn {

namespace {
QString ToQString(const Utf8Text& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

WindowRecognitionView::WindowRecognitionView(std::shared_ptr<GuiBridge> bridge, MainWindow* window)
    : m_bridge(std::move(bridge)), m_window(window) {}

AnsiText WindowRecognitionView::ReadSecretKey() {
    AnsiText text;
    m_bridge->Call([&] { text = m_window->secretKeyText(); });
    return text;
}

AnsiText WindowRecognitionView::ReadApiKey() {
    AnsiText text;
    m_bridge->Call([&] { text = m_window->apiKeyText(); });
    return text;
}

bool WindowRecognitionView::IsRenewTokenChecked() {
    bool checked = false;
    m_bridge->Call([&] { checked = m_window->renewTokenCheck()->isChecked(); });
    return checked;
}

std::shared_ptr<const ByteBuffer> WindowRecognitionView::TakeCurrentImage() {
    std::shared_ptr<const ByteBuffer> image;
    m_bridge->Call([&] { image = m_window->state().currentImage(); });
    return image ? image : std::make_shared<const ByteBuffer>();
}

void WindowRecognitionView::SetResultText(const Utf8Text& text) {
    m_bridge->Call([&] { m_window->resultBox()->setPlainText(ToQString(text)); });
}

void WindowRecognitionView::EnableRecognitionButtons() {
    m_bridge->Call([&] { m_window->SetRecognitionButtonsEnabled(true); });
}

void WindowRecognitionView::ShowNotice(const Utf8Text& text) {
    m_bridge->Call([&] { m_window->ShowNotice(ToQString(text)); });
}

void WindowRecognitionView::ShowMessage(const Utf8Text& text) {
    // The box belongs to no window and runs in the GUI thread's own loop, so the main window stays
    // usable; the worker waits here until the user has closed it.
    auto closed = std::make_shared<std::binary_semaphore>(0);
    const bool shown = m_bridge->Call([&] {
        auto* box =
            new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(fixed_text::kMessageTitle),
                            ToQString(text), QMessageBox::Ok, nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        QObject::connect(box, &QMessageBox::finished, box, [closed] { closed->release(); });
        box->show();
    });
    if (shown) {
        closed->acquire();
    }
}

}  // namespace quillorn
