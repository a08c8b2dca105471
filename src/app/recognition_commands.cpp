#include "app/recognition_commands.h"

#include <QPlainTextEdit>

#include <thread>

#include "app/app_state.h"
#include "app/gui_bridge.h"
#include "app/main_window.h"
#include "app/window_recognition_view.h"
#include "ocrlocal/local_recognizer.h"
#include "recognition/fixed_texts.h"
#include "recognition/recognition_flow.h"
#include "settings/settings.h"

namespace quillorn {

namespace {
void ShowText(MainWindow& window, const char* utf8) {
    window.resultBox()->setPlainText(QString::fromUtf8(utf8));
}
}  // namespace

RecognitionCommands::RecognitionCommands(MainWindow& window)
    : m_window(window),
      m_bridge(std::make_shared<GuiBridge>()),
      m_stop(std::nostopstate),
      m_localRecognizer(std::make_shared<LocalRecognizer>()) {}

RecognitionCommands::~RecognitionCommands() {
    Close();
}

void RecognitionCommands::Close() {
    m_bridge->Close();
    m_stop.request_stop();
}

OcrServiceAddresses RecognitionCommands::Addresses() const {
    const ServiceEndpoints endpoints = m_window.state().settings().endpoints();
    return {endpoints.baidu, endpoints.paddle, {}};
}

bool RecognitionCommands::HasImage() const {
    if (!m_window.state().currentImage()->empty()) {
        return true;
    }
    ShowText(m_window, fixed_text::kNoImage);
    return false;
}

void RecognitionCommands::Start() {
    m_bridge = std::make_shared<GuiBridge>();
    m_stop = std::stop_source();
    m_window.SetRecognitionButtonsEnabled(false);
    ShowText(m_window, fixed_text::kStarted);
}

void RecognitionCommands::OnCancelClicked() {
    if (m_bridge->isClosed()) {
        return;
    }
    Close();
    m_window.SetRecognitionButtonsEnabled(true);
    ShowText(m_window, fixed_text::kCancelled);
}

void RecognitionCommands::OnBaiduClicked() {
    if (!HasImage()) {
        return;
    }
    if (m_window.secretKeyText().empty() || m_window.apiKeyText().empty()) {
        ShowText(m_window, fixed_text::kNoKeys);
        return;
    }
    Start();
    // The worker owns copies of everything it uses; the window itself is only reached through
    // the bridge, which refuses once the window has closed.
    std::thread([bridge = m_bridge, window = &m_window, addresses = Addresses(),
                 settings = m_window.state().sharedSettings(), stop = m_stop.get_token()] {
        WindowRecognitionView view(bridge, window);
        OcrServiceClient client(addresses, stop);
        BaiduRecognitionWorker(view, client, *settings);
    }).detach();
}

void RecognitionCommands::OnPaddleClicked() {
    if (!HasImage()) {
        return;
    }
    Start();
    std::thread([bridge = m_bridge, window = &m_window, addresses = Addresses(),
                 stop = m_stop.get_token()] {
        WindowRecognitionView view(bridge, window);
        OcrServiceClient client(addresses, stop);
        PaddleRecognitionWorker(view, client);
    }).detach();
}

void RecognitionCommands::OnLocalClicked() {
    if (!HasImage()) {
        return;
    }
    Start();
    std::thread([bridge = m_bridge, window = &m_window, recognizer = m_localRecognizer] {
        WindowRecognitionView view(bridge, window);
        LocalRecognitionWorker(view, *recognizer);
    }).detach();
}

}  // namespace quillorn
