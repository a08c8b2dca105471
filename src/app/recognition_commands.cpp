#include "app/recognition_commands.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStringList>

#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/control_text.h"
#include "app/gui_bridge.h"
#include "app/main_window.h"
#include "app/offline_engine_loader.h"
#include "app/window_recognition_view.h"
#include "codec/text_codec.h"
#include "logging/log.h"
#include "recognition/fixed_texts.h"
#include "recognition/local_recognition_flow.h"
#include "recognition/recognition_flow.h"
#include "settings/settings.h"

namespace quillorn {

namespace {
void ShowText(MainWindow& window, const char* utf8) {
    window.resultBox()->setPlainText(QString::fromUtf8(utf8));
}

// Tells whoever listens on the window (the clipboard, the notification) how the run ended.
void ReportFinished(GuiBridge& bridge, MainWindow* window, OcrEngine engine,
                    const RecognitionOutcome& outcome) {
    QStringList lines;
    for (const Utf8Text& line : outcome.lines) {
        lines.append(QString::fromStdString(line));
    }
    const QString text =
        outcome.recognized ? lines.join(u'\n') : QString::fromStdString(outcome.failure);
    bridge.Call([&] { emit window->recognitionFinished(engine, outcome.recognized, text); });
}
}  // namespace

RecognitionCommands::RecognitionCommands(MainWindow& window)
    : m_window(window), m_bridge(std::make_shared<GuiBridge>()), m_stop(std::nostopstate) {}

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
        ReportFinished(*bridge, window, OcrEngine::kBaidu,
                       BaiduRecognitionWorker(view, client, *settings));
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
        ReportFinished(*bridge, window, OcrEngine::kPaddle, PaddleRecognitionWorker(view, client));
    }).detach();
}

void RecognitionCommands::OnLocalClicked() {
    if (!HasImage()) {
        return;
    }
    if (!m_offlineEngine) {
        // Only the settings are taken here; the plugin opens and its models load on the worker.
        const LocalEngineSetting& setting = m_window.state().settings().localEngine();
        m_offlineEngine = std::make_shared<OfflineEngineLoader>(
            QCoreApplication::applicationDirPath().toStdString(), setting.engine,
            setting.languages);
    }
    Start();
    std::thread([bridge = m_bridge, window = &m_window, engine = m_offlineEngine] {
        WindowRecognitionView view(bridge, window);
        std::string why;
        OfflineRecognizer* recognizer = engine->Recognizer(why);
        ReportFinished(*bridge, window, OcrEngine::kLocal,
                       recognizer != nullptr ? LocalRecognitionWorker(view, *recognizer)
                                             : LocalEngineUnavailable(view, why));
    }).detach();
}

}  // namespace quillorn
