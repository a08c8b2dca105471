#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace quillorn {

class OfflineRecognizer;

// The offline engine, opened from its plugin on the first offline run. The plugin is looked for
// only beside the program and in the installation's plugin folder, both found from the program's
// own file: never from the working folder or the environment, so nothing from outside chooses the
// code that runs. Once opened, the plugin stays for the life of the process.
class OfflineEngineLoader {
public:
    // programDirectory: the folder of the running program. engineName and languages: the
    // [options] settings, read when the first run starts.
    OfflineEngineLoader(std::filesystem::path programDirectory, std::string engineName,
                        std::string languages);
    ~OfflineEngineLoader();
    OfflineEngineLoader(const OfflineEngineLoader&) = delete;
    OfflineEngineLoader& operator=(const OfflineEngineLoader&) = delete;

    // Call on a worker thread. The warm recogniser, made on the first call; null when the plugin
    // is missing or unusable, with why set (the same on every later call).
    OfflineRecognizer* Recognizer(std::string& why);

private:
    std::mutex m_mutex;
    std::filesystem::path m_programDirectory;
    std::string m_engineName;
    std::string m_languages;
    bool m_tried = false;
    std::string m_failure;
    std::unique_ptr<OfflineRecognizer> m_recognizer;
};

}  // namespace quillorn
