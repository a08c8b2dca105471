#include "cli/service_engine.h"

#include <algorithm>
#include <utility>

#include "codec/text_codec.h"
#include "ocrclient/ocr_service_client.h"
#include "recognition/recognition_flow.h"
#include "recognition/recognition_view.h"
#include "settings/program_paths.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"

namespace quillorn {
namespace {

// The run's window, answered from the settings file and the image file: there are no key edits
// and no renew box, and whatever the run would show the user becomes the tool's report.
class ToolRecognitionView : public RecognitionView {
public:
    ToolRecognitionView(const Settings& settings, std::span<const std::uint8_t> image)
        : m_settings(settings), m_image(std::make_shared<ByteBuffer>(image.begin(), image.end())) {}

    AnsiText ReadSecretKey() override { return m_settings.secretKey(); }
    AnsiText ReadApiKey() override { return m_settings.apiKey(); }
    bool IsRenewTokenChecked() override { return false; }
    std::shared_ptr<const ByteBuffer> TakeCurrentImage() override { return m_image; }
    void SetResultText(const AnsiText&) override {}
    void EnableRecognitionButtons() override {}
    void ShowMessage(const AnsiText& text) override { m_message = text; }
    void ShowNotice(const AnsiText& text) override { m_notice = text; }

    const AnsiText& message() const { return m_message; }
    const AnsiText& notice() const { return m_notice; }

private:
    const Settings& m_settings;
    std::shared_ptr<const ByteBuffer> m_image;
    AnsiText m_message;
    AnsiText m_notice;
};

}  // namespace

ServiceEngine::ServiceEngine(OnlineService service, std::shared_ptr<Settings> settings)
    : m_service(service), m_settings(std::move(settings)) {}

ServiceEngine::~ServiceEngine() = default;

EngineResult ServiceEngine::Recognize(std::span<const std::uint8_t> imageBytes) {
    EngineResult result;
    if (m_service == OnlineService::Baidu &&
        (m_settings->apiKey().empty() || m_settings->secretKey().empty())) {
        result.error = "no API Key and Secret Key in " + m_settings->path().string();
        return result;
    }
    const ServiceEndpoints endpoints = m_settings->endpoints();
    OcrServiceClient client(OcrServiceAddresses{endpoints.baidu, endpoints.paddle, {}});
    ToolRecognitionView view(*m_settings, imageBytes);
    const RecognitionOutcome outcome = m_service == OnlineService::Baidu
                                           ? BaiduRecognitionWorker(view, client, *m_settings)
                                           : PaddleRecognitionWorker(view, client);
    if (!view.notice().empty()) {
        result.notice = AnsiToUtf8(view.notice());
    }
    if (outcome.recognized) {
        result.ok = true;
        for (const AnsiText& line : outcome.lines) {
            result.lines.push_back(AnsiToUtf8(line));
        }
        return result;
    }
    // The window's text, reason included, on the one line standard error gives each image.
    result.error = AnsiToUtf8(outcome.failure.empty() ? view.message() : outcome.failure);
    std::replace(result.error.begin(), result.error.end(), '\n', ' ');
    return result;
}

std::shared_ptr<Settings> LoadToolSettings(const std::filesystem::path& settingsFile) {
    const std::filesystem::path path = settingsFile.empty()
                                           ? SettingsPath(ProgramDirectory(), UserConfigDirectory())
                                           : settingsFile;
    auto settings = std::make_shared<Settings>(
        path, MakeSecretProtector(SecretKeyPath(UserConfigDirectory()).string()));
    settings->LoadSettings();
    return settings;
}

}  // namespace quillorn
