#pragma once

#include <filesystem>
#include <memory>

#include "cli/recognition_engine.h"

namespace quillorn {

class Settings;

enum class OnlineService { Baidu, Paddle };

// Recognition by one of the two web services, through the same run, client, keys, token and
// [endpoints] as the window's buttons. A new Baidu token is stored in the settings file, as the
// window does.
class ServiceEngine : public RecognitionEngine {
public:
    ServiceEngine(OnlineService service, std::shared_ptr<Settings> settings);
    ~ServiceEngine() override;

    EngineResult Recognize(std::span<const std::uint8_t> imageBytes) override;

private:
    OnlineService m_service;
    std::shared_ptr<Settings> m_settings;
};

// The settings of the file given with --settings, or else of the file the window uses, loaded.
std::shared_ptr<Settings> LoadToolSettings(const std::filesystem::path& settingsFile);

}  // namespace quillorn
