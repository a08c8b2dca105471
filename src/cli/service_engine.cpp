#include "cli/service_engine.h"

#include <algorithm>
#include <utility>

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
    void SetResultText(const Utf8Text&) override {}
    void EnableRecognitionButtons() override {}
    void ShowMessage(const Utf8Text& text) override { m_message = text; }
    void ShowNotice(const Utf8Text& text) override { m_notice = text; }

    const Utf8Text& message() const { return m_message; }
    const Utf8Text& notice() const { return m_notice; }

private:
    const Settings& m_settings;
    std::shared_ptr<const ByteBuffer> m_image;
    Utf8Text m_message;
    Utf8Text m_notice;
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
    result.notice = view.notice();
    if (outcome.recognized) {
        result.ok = true;
        result.lines = outcome.lines;
        return result;
    }
    // The window's text, reason included, on the one line standard error gives each image.
    result.error = outcome.failure.empty() ? view.message() : outcome.failure;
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
