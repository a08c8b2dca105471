#include "win32/recognition_commands.h"

#include <thread>

#include "recognition/fixed_texts.h"
#include "recognition/recognition_flow.h"
#include "settings/settings.h"
#include "win32/dialog_bridge.h"
#include "win32/dialog_recognition_view.h"
#include "win32/main_dialog.h"

namespace quillorn {

RecognitionCommands::RecognitionCommands(MainDialog& dialog)
    : m_dialog(dialog),
      m_bridge(std::make_shared<DialogBridge>(dialog.window())),
      m_stop(std::nostopstate) {}

RecognitionCommands::~RecognitionCommands() {
    Close();
}

void RecognitionCommands::Close() {
    m_bridge->Close();
    m_stop.request_stop();
}

OcrServiceAddresses RecognitionCommands::Addresses() const {
    const ServiceEndpoints endpoints = m_dialog.settings().endpoints();
    return {endpoints.baidu, endpoints.paddle, {}};
}

bool RecognitionCommands::HasImage() const {
    if (!m_dialog.currentImage()->empty()) {
        return true;
    }
    m_dialog.SetResultText(fixed_text::kNoImage);
    return false;
}

void RecognitionCommands::Start() {
    m_bridge = std::make_shared<DialogBridge>(m_dialog.window());
    m_stop = std::stop_source();
    m_dialog.SetRecognitionButtonsEnabled(false);
    m_dialog.SetResultText(fixed_text::kStarted);
}

void RecognitionCommands::OnCancelClicked() {
    if (m_bridge->isClosed()) {
        return;
    }
    Close();
    m_dialog.SetRecognitionButtonsEnabled(true);
    m_dialog.SetResultText(fixed_text::kCancelled);
}

void RecognitionCommands::OnBaiduClicked() {
    if (!HasImage()) {
        return;
    }
    if (m_dialog.secretKeyText().empty() || m_dialog.apiKeyText().empty()) {
        m_dialog.SetResultText(fixed_text::kNoKeys);
        return;
    }
    Start();
    // The worker owns copies of everything it uses; the dialog itself is only reached through
    // the bridge, which refuses once the dialog has closed.
    std::thread([bridge = m_bridge, dialog = &m_dialog, addresses = Addresses(),
                 settings = m_dialog.sharedSettings(), stop = m_stop.get_token()] {
        DialogRecognitionView view(bridge, dialog);
        OcrServiceClient client(addresses, stop);
        BaiduRecognitionWorker(view, client, *settings);
    }).detach();
}

void RecognitionCommands::OnPaddleClicked() {
    if (!HasImage()) {
        return;
    }
    Start();
    std::thread([bridge = m_bridge, dialog = &m_dialog, addresses = Addresses(),
                 stop = m_stop.get_token()] {
        DialogRecognitionView view(bridge, dialog);
        OcrServiceClient client(addresses, stop);
        PaddleRecognitionWorker(view, client);
    }).detach();
}

}  // namespace quillorn
