#include "win32/dialog_recognition_view.h"

#include <utility>

#include "recognition/fixed_texts.h"
#include "win32/main_dialog.h"
#include "win32/wide_text.h"

namespace quillorn {

DialogRecognitionView::DialogRecognitionView(std::shared_ptr<DialogBridge> bridge,
                                             MainDialog* dialog)
    : m_bridge(std::move(bridge)), m_dialog(dialog) {}

AnsiText DialogRecognitionView::ReadSecretKey() {
    AnsiText text;
    m_bridge->Call([&] { text = m_dialog->secretKeyText(); });
    return text;
}

AnsiText DialogRecognitionView::ReadApiKey() {
    AnsiText text;
    m_bridge->Call([&] { text = m_dialog->apiKeyText(); });
    return text;
}

bool DialogRecognitionView::IsRenewTokenChecked() {
    bool checked = false;
    m_bridge->Call([&] { checked = m_dialog->isRenewTokenChecked(); });
    return checked;
}

std::shared_ptr<const ByteBuffer> DialogRecognitionView::TakeCurrentImage() {
    std::shared_ptr<const ByteBuffer> image;
    m_bridge->Call([&] { image = m_dialog->currentImage(); });
    return image ? image : std::make_shared<const ByteBuffer>();
}

void DialogRecognitionView::SetResultText(const Utf8Text& text) {
    m_bridge->Call([&] { m_dialog->SetResultText(text); });
}

void DialogRecognitionView::EnableRecognitionButtons() {
    m_bridge->Call([&] { m_dialog->SetRecognitionButtonsEnabled(true); });
}

void DialogRecognitionView::ShowNotice(const Utf8Text& text) {
    m_bridge->Call([&] { m_dialog->ShowNotice(text); });
}

void DialogRecognitionView::ShowMessage(const Utf8Text& text) {
    if (m_bridge->isClosed()) {
        return;
    }
    // Shown by the worker itself and owned by no window: its own modal loop runs on this thread,
    // the main window stays usable, and the worker goes on once the user has closed it.
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(),
                WideFromUtf8(fixed_text::kMessageTitle).c_str(), MB_OK);
}

}  // namespace quillorn
