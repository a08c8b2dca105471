#include "ocrlocal/detail/tesseract_engine.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "ocrlocal/detail/cjk_punctuation.h"
#include "ocrlocal/detail/cjk_spacing.h"
#include "ocrlocal/detail/screen_text_image.h"

namespace quillorn::detail {
namespace {

// Screens are about 96 dots per inch; telling Tesseract so keeps its size heuristics sane.
constexpr float kScreenDpi = 96.0F;

// The language names become file names, so only the characters of Tesseract's model names pass:
// a setting must not point the engine at files outside its model folder.
bool IsLanguageName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// Every language of the "+"-separated list has its model in the folder.
bool HasModels(const std::filesystem::path& directory, std::string_view languages) {
    std::size_t begin = 0;
    while (begin <= languages.size()) {
        const std::size_t end = std::min(languages.find('+', begin), languages.size());
        const std::string_view language = languages.substr(begin, end - begin);
        std::error_code error;
        if (!IsLanguageName(language) ||
            !std::filesystem::is_regular_file(directory / (std::string(language) + ".traineddata"),
                                              error)) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

std::string TrimLine(std::string text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    const auto begin = text.find_first_not_of(" \t");
    text.erase(0, begin == std::string::npos ? text.size() : begin);
    return text;
}

}  // namespace

void LimitOpenMpToCallingThread() {
    // Looked up at run time: the OpenMP runtime is libtesseract's own dependency, and a build of
    // it without OpenMP has nothing to limit. The environment variable OMP_THREAD_LIMIT would do
    // the same, but the runtime reads it once, when it is loaded, before main runs. Parallel
    // regions nest no deeper than the limit of active levels, so with 0 they run serially.
    using SetMaxActiveLevels = void (*)(int);
    static const auto setMaxActiveLevels =
        reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaxActiveLevels != nullptr) {
        setMaxActiveLevels(0);
    }
}

struct TesseractEngine::Api {
    tesseract::TessBaseAPI api;
};

TesseractEngine::TesseractEngine(std::filesystem::path modelDirectory, TesseractOptions options)
    : m_modelDirectory(std::move(modelDirectory)), m_options(std::move(options)) {
    // Leptonica reports every undecodable image on standard error; the status says it instead.
    setMsgSeverity(L_SEVERITY_NONE);
}

TesseractEngine::~TesseractEngine() {
    if (m_api) {
        m_api->api.End();
    }
}

std::string TesseractEngine::ModelsLocation() const {
    return "Tesseract models " + m_options.languages + " in " + m_modelDirectory.string();
}

LocalRecognitionStatus TesseractEngine::Start() {
    if (m_api) {
        return LocalRecognitionStatus::Ok;
    }
    // Checked first, because Tesseract only prints a missing model and then fails for any reason.
    if (!HasModels(m_modelDirectory, m_options.languages)) {
        return LocalRecognitionStatus::ModelsMissing;
    }
    LimitOpenMpToCallingThread();
    auto api = std::make_unique<Api>();
    const std::string directory = m_modelDirectory.string();
    if (api->api.Init(directory.c_str(), m_options.languages.c_str(), tesseract::OEM_LSTM_ONLY) !=
        0) {
        return LocalRecognitionStatus::ModelsMissing;
    }
    api->api.SetPageSegMode(static_cast<tesseract::PageSegMode>(m_options.pageSegmentationMode));
    if (m_options.invertLightOnDark) {
        // The image is already dark on light; a second pass over inverted lines only costs time.
        api->api.SetVariable("tessedit_do_invert", "0");
    }
    m_api = std::move(api);
    return LocalRecognitionStatus::Ok;
}

LocalRecognition TesseractEngine::Recognize(std::span<const std::uint8_t> imageBytes) {
    LocalRecognition result;
    ScreenTextImage image =
        PrepareScreenText(imageBytes, m_options.targetTextHeight, m_options.upscaleBelowHeight,
                          m_options.invertLightOnDark);
    if (!image.pix) {
        result.status = LocalRecognitionStatus::ImageUnreadable;
        return result;
    }
    result.status = Start();
    if (result.status != LocalRecognitionStatus::Ok) {
        return result;
    }
    if (image.blank) {
        result.status = LocalRecognitionStatus::EmptyPage;
        return result;
    }

    // Each worker thread starts with the runtime's defaults, so the limit is set per call.
    LimitOpenMpToCallingThread();
    tesseract::TessBaseAPI& api = m_api->api;
    api.SetImage(image.pix.get());
    api.SetSourceResolution(static_cast<int>(kScreenDpi * image.scale));
    // Tesseract refuses a picture with a side above 32767 pixels (after the scaling above) and
    // then holds no text; that is no empty page.
    const bool recognised = api.Recognize(nullptr) == 0;
    if (recognised) {
        std::unique_ptr<tesseract::ResultIterator> lines(api.GetIterator());
        if (lines) {
            do {
                std::unique_ptr<char[]> text(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text) {
                    continue;
                }
                std::string line = RemoveCjkSpaces(WidenCjkPunctuation(TrimLine(text.get())));
                if (line.empty()) {
                    continue;
                }
                int left = 0;
                int top = 0;
                int right = 0;
                int bottom = 0;
                lines->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
                const auto unscale = [&image](int v) {
                    return static_cast<int>(std::lround(static_cast<float>(v) / image.scale));
                };
                result.boxes.push_back(
                    {unscale(left), unscale(top), unscale(right - left), unscale(bottom - top),
                     std::clamp(lines->Confidence(tesseract::RIL_TEXTLINE) / 100.0F, 0.0F, 1.0F)});
                result.lines.push_back(std::move(line));
            } while (lines->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api.Clear();
    if (!recognised) {
        result.status = LocalRecognitionStatus::ImageTooLarge;
    } else if (result.lines.empty()) {
        result.status = LocalRecognitionStatus::EmptyPage;
    }
    return result;
}

}  // namespace quillorn::detail
