#include "ocrlocal/local_recognizer.h"

#include <cstdlib>
#include <system_error>
#include <utility>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "ocrlocal/detail/cjk_punctuation.h"
#include "ocrlocal/detail/cjk_spacing.h"
#include "ocrlocal/detail/screen_text_image.h"

namespace quillorn {
namespace {

// Where Debian's tesseract-ocr-chi-sim and tesseract-ocr-eng packages put their models.
constexpr const char* kDebianModelDirectory = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char* kLanguages = "chi_sim+eng";
// Screens are about 96 dots per inch; telling Tesseract so keeps its size heuristics sane.
constexpr float kScreenDpi = 96.0F;

bool HasModel(const std::filesystem::path& directory, const char* language) {
    std::error_code error;
    return std::filesystem::is_regular_file(directory / (std::string(language) + ".traineddata"),
                                            error);
}

std::string TrimLine(std::string text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    const auto begin = text.find_first_not_of(" \t");
    text.erase(0, begin == std::string::npos ? text.size() : begin);
    return text;
}

}  // namespace

struct LocalRecognizer::Engine {
    tesseract::TessBaseAPI api;
};

std::string_view LocalRecognitionStatusText(LocalRecognitionStatus status) {
    switch (status) {
        case LocalRecognitionStatus::Ok:
            return "recognised";
        case LocalRecognitionStatus::EmptyPage:
            return "no text found";
        case LocalRecognitionStatus::ModelsMissing:
            return "recognition models not found (chi_sim and eng traineddata)";
        case LocalRecognitionStatus::ImageUnreadable:
            return "not a readable BMP, PNG or JPEG image";
        case LocalRecognitionStatus::ImageTooLarge:
            return "picture too large for the offline engine (at most 32767 pixels a side)";
    }
    return "unknown status";
}

std::filesystem::path DefaultModelDirectory() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    if (prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
    return kDebianModelDirectory;
}

LocalRecognizer::LocalRecognizer(std::filesystem::path modelDirectory,
                                 LocalRecognizerOptions options)
    : m_modelDirectory(std::move(modelDirectory)), m_options(options) {
    // Leptonica reports every undecodable image on standard error; the status says it instead.
    setMsgSeverity(L_SEVERITY_NONE);
}

LocalRecognizer::~LocalRecognizer() {
    if (m_engine) {
        m_engine->api.End();
    }
}

LocalRecognitionStatus LocalRecognizer::Start() {
    std::lock_guard lock(m_mutex);
    return StartLocked();
}

LocalRecognitionStatus LocalRecognizer::StartLocked() {
    if (m_engine) {
        return LocalRecognitionStatus::Ok;
    }
    // Checked first, because Tesseract only prints a missing model and then fails for any reason.
    if (!HasModel(m_modelDirectory, "chi_sim") || !HasModel(m_modelDirectory, "eng")) {
        return LocalRecognitionStatus::ModelsMissing;
    }
    auto engine = std::make_unique<Engine>();
    const std::string directory = m_modelDirectory.string();
    if (engine->api.Init(directory.c_str(), kLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
        return LocalRecognitionStatus::ModelsMissing;
    }
    engine->api.SetPageSegMode(static_cast<tesseract::PageSegMode>(m_options.pageSegmentationMode));
    if (m_options.invertLightOnDark) {
        // The image is already dark on light; a second pass over inverted lines only costs time.
        engine->api.SetVariable("tessedit_do_invert", "0");
    }
    m_engine = std::move(engine);
    return LocalRecognitionStatus::Ok;
}

LocalRecognition LocalRecognizer::Recognize(std::span<const std::uint8_t> imageBytes) {
    LocalRecognition result;
    ScreenTextImage image =
        PrepareScreenText(imageBytes, m_options.targetTextHeight, m_options.upscaleBelowHeight,
                          m_options.invertLightOnDark);
    if (!image.pix) {
        result.status = LocalRecognitionStatus::ImageUnreadable;
        return result;
    }

    std::lock_guard lock(m_mutex);
    result.status = StartLocked();
    if (result.status != LocalRecognitionStatus::Ok) {
        return result;
    }
    if (image.blank) {
        result.status = LocalRecognitionStatus::EmptyPage;
        return result;
    }

    tesseract::TessBaseAPI& api = m_engine->api;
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
                if (text) {
                    std::string line = RemoveCjkSpaces(WidenCjkPunctuation(TrimLine(text.get())));
                    if (!line.empty()) {
                        result.lines.push_back(std::move(line));
                    }
                }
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

}  // namespace quillorn
