#include "app/offline_engine_loader.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

#include "logging/log.h"
#include "ocrlocal/offline_engine.h"

namespace quillorn {

namespace {
// Where the plugin may be, in this order: beside the program (the build folder) and the
// installation's plugin folder, relative to the program's (QUILLORN_PLUGIN_DIR_FROM_PROGRAM).
std::filesystem::path FindPlugin(const std::filesystem::path& programDirectory) {
    for (const std::filesystem::path& folder :
         {programDirectory, programDirectory / QUILLORN_PLUGIN_DIR_FROM_PROGRAM}) {
        std::error_code error;
        const std::filesystem::path file = folder / kOfflineEnginePluginFile;
        if (std::filesystem::is_regular_file(file, error)) {
            return file.lexically_normal();
        }
    }
    return {};
}
}  // namespace

OfflineEngineLoader::OfflineEngineLoader(std::filesystem::path programDirectory,
                                         std::string engineName, std::string languages)
    : m_programDirectory(std::move(programDirectory)),
      m_engineName(std::move(engineName)),
      m_languages(std::move(languages)) {}

// The recogniser's code lives in the plugin, which is never closed.
OfflineEngineLoader::~OfflineEngineLoader() = default;

OfflineRecognizer* OfflineEngineLoader::Recognizer(std::string& why) {
    std::lock_guard lock(m_mutex);
    if (!m_tried) {
        m_tried = true;
        const std::filesystem::path plugin = FindPlugin(m_programDirectory);
        if (plugin.empty()) {
            m_failure = std::string(kOfflineEnginePluginFile) + " not found beside " +
                        m_programDirectory.string() + " nor in its plugin folder";
        } else if (void* handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
                   handle == nullptr) {
            m_failure = "cannot load " + plugin.string() + ": " + dlerror();
        } else if (auto make = reinterpret_cast<MakeOfflineRecognizerFunction>(
                       dlsym(handle, kMakeOfflineRecognizerSymbol));
                   make == nullptr) {
            m_failure = plugin.string() + " has no " + kMakeOfflineRecognizerSymbol;
        } else {
            const OfflineEngineSetup setup{m_engineName, m_languages, &Log};
            m_recognizer.reset(make(setup));
            if (!m_recognizer) {
                m_failure = plugin.string() + " made no recogniser";
            } else {
                Log(LogCategory::kRecognition, LogLevel::kInfo,
                    "offline engine loaded from " + plugin.string());
            }
        }
    }
    why = m_failure;
    return m_recognizer.get();
}

}  // namespace quillorn
