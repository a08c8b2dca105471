#include "ocrlocal/local_recognizer.h"

#include <cstdlib>
#include <utility>

#include "ocrlocal/detail/ppocr_engine.h"
#include "ocrlocal/detail/ppocr_models.h"
#include "ocrlocal/detail/tesseract_engine.h"

namespace quillorn {
namespace {

// Where Debian's tesseract-ocr-* packages put their models.
constexpr const char* kDebianTessdataDirectory = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char* kDefaultLanguages = "chi_sim+eng";

LocalEngineKind ResolveEngine(const LocalRecognizerOptions& options,
                              const std::vector<std::filesystem::path>& ppocrFolders) {
    if (options.engine != LocalEngineKind::Automatic) {
        return options.engine;
    }
    if (!options.languages.empty()) {
        return LocalEngineKind::Tesseract;
    }
    return detail::FindPpocrModels(ppocrFolders) ? LocalEngineKind::Ppocr
                                                 : LocalEngineKind::Tesseract;
}

}  // namespace

std::string_view LocalRecognitionStatusText(LocalRecognitionStatus status) {
    switch (status) {
        case LocalRecognitionStatus::Ok:
            return "recognised";
        case LocalRecognitionStatus::EmptyPage:
            return "no text found";
        case LocalRecognitionStatus::ModelsMissing:
            return "recognition models not found";
        case LocalRecognitionStatus::ImageUnreadable:
            return "not a readable BMP, PNG or JPEG image";
        case LocalRecognitionStatus::ImageTooLarge:
            return "picture too large for the offline engine (at most 32767 pixels a side)";
    }
    return "unknown status";
}

std::string_view LocalEngineName(LocalEngineKind kind) {
    switch (kind) {
        case LocalEngineKind::Automatic:
            return "automatic";
        case LocalEngineKind::Ppocr:
            return "ppocr";
        case LocalEngineKind::Tesseract:
            return "tesseract";
    }
    return "automatic";
}

bool ParseLocalEngineName(std::string_view name, LocalEngineKind& kind) {
    if (name.empty() || name == "local" || name == "automatic") {
        kind = LocalEngineKind::Automatic;
    } else if (name == "ppocr") {
        kind = LocalEngineKind::Ppocr;
    } else if (name == "tesseract") {
        kind = LocalEngineKind::Tesseract;
    } else {
        return false;
    }
    return true;
}

std::filesystem::path DefaultTessdataDirectory() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    if (prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
    return kDebianTessdataDirectory;
}

LocalRecognizer::LocalRecognizer(const LocalRecognizerOptions& options) {
    std::vector<std::filesystem::path> ppocrFolders = options.ppocrModelDirectories.empty()
                                                          ? DefaultPpocrDirectories()
                                                          : options.ppocrModelDirectories;
    m_engine = ResolveEngine(options, ppocrFolders);
    if (m_engine == LocalEngineKind::Ppocr) {
        detail::PpocrOptions ppocr;
        ppocr.threads = options.threads;
        m_textEngine = std::make_unique<detail::PpocrEngine>(std::move(ppocrFolders), ppocr);
    } else {
        detail::TesseractOptions tesseract;
        if (!options.languages.empty()) {
            tesseract.languages = options.languages;
        } else {
            tesseract.languages = kDefaultLanguages;
        }
        m_textEngine = std::make_unique<detail::TesseractEngine>(options.tessdataDirectory.empty()
                                                                     ? DefaultTessdataDirectory()
                                                                     : options.tessdataDirectory,
                                                                 std::move(tesseract));
    }
}

LocalRecognizer::~LocalRecognizer() = default;

LocalRecognitionStatus LocalRecognizer::Start() {
    std::lock_guard lock(m_mutex);
    return m_textEngine->Start();
}

LocalRecognition LocalRecognizer::Recognize(std::span<const std::uint8_t> imageBytes) {
    std::lock_guard lock(m_mutex);
    return m_textEngine->Recognize(imageBytes);
}

std::string LocalRecognizer::ModelsLocation() const {
    std::lock_guard lock(m_mutex);
    return m_textEngine->ModelsLocation();
}

}  // namespace quillorn
