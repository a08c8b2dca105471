#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillorn {

namespace detail {
class TextEngine;
}

enum class LocalRecognitionStatus {
    Ok,               // lines holds at least one line
    EmptyPage,        // the image was read, but it holds no text; lines is empty
    ModelsMissing,    // the engine's model files are not where it looks for them
    ImageUnreadable,  // the bytes are no BMP, PNG or JPEG image that can be decoded
    ImageTooLarge,    // the engine refused the picture: a side beyond what it takes
};

// Where a line was found, in pixels of the image as given, and how sure the engine is of it.
struct LocalLineBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float score = 0;  // 0 to 1
};

struct LocalRecognition {
    LocalRecognitionStatus status = LocalRecognitionStatus::ImageUnreadable;
    std::vector<std::string> lines;   // UTF-8, one per text line, in reading order
    std::vector<LocalLineBox> boxes;  // one per line, in the same order
};

enum class LocalEngineKind {
    Automatic,  // PP-OCR when its models are installed, else Tesseract
    Ppocr,      // PP-OCR models on OpenCV DNN: Chinese and English screen text
    Tesseract,  // Tesseract with Debian's models, for the languages the PP-OCR models do not read
};

struct LocalRecognizerOptions {
    LocalEngineKind engine = LocalEngineKind::Automatic;
    // Tesseract's languages, "+"-separated ("chi_sim+eng", "jpn"). Naming languages in automatic
    // mode picks Tesseract, because only Tesseract reads other languages. Empty: chi_sim+eng.
    std::string languages{};
    std::filesystem::path tessdataDirectory{};  // empty: DefaultTessdataDirectory()
    std::vector<std::filesystem::path> ppocrModelDirectories{};  // empty: DefaultPpocrDirectories()
    // PP-OCR reads this many lines at once, one thread each; Tesseract runs on the calling
    // thread alone. Screen snippets gain little from more, and the program must not starve the
    // desktop it runs on.
    int threads = 2;
};

// A short English description of a status, for logs and the command line.
std::string_view LocalRecognitionStatusText(LocalRecognitionStatus status);

// "ppocr" or "tesseract"; "automatic" for the unresolved choice.
std::string_view LocalEngineName(LocalEngineKind kind);
// Parses "ppocr", "tesseract" or "local"/"" (automatic); false for anything else.
bool ParseLocalEngineName(std::string_view name, LocalEngineKind& kind);

// $TESSDATA_PREFIX when it is set and not empty, else the folder of Debian's model packages.
std::filesystem::path DefaultTessdataDirectory();

// Where the converted PP-OCR models are looked for, in this order: the folder "models" beside
// the executable, the installation's data folder (<prefix>/share/quillorn/models) and
// $XDG_DATA_HOME/quillorn/models (~/.local/share when the variable is unset).
std::vector<std::filesystem::path> DefaultPpocrDirectories();

// Offline recognition of screen text with one of the local engines. The engine loads its models
// on the first call (a fraction of a second to a second), so call it from a worker thread; later
// calls reuse the warm engine. Calls are serialised: one recognition at a time.
class LocalRecognizer {
public:
    explicit LocalRecognizer(const LocalRecognizerOptions& options = {});
    ~LocalRecognizer();
    LocalRecognizer(const LocalRecognizer&) = delete;
    LocalRecognizer& operator=(const LocalRecognizer&) = delete;

    // Loads the models now instead of on the first recognition. Returns Ok or ModelsMissing.
    LocalRecognitionStatus Start();

    // Recognises an encoded image (BMP, PNG or JPEG file bytes).
    LocalRecognition Recognize(std::span<const std::uint8_t> imageBytes);

    // The engine that runs: Ppocr or Tesseract, never Automatic.
    LocalEngineKind engine() const { return m_engine; }
    // Where the engine looks for its models, for a message when they are missing.
    std::string ModelsLocation() const;

private:
    LocalEngineKind m_engine;
    mutable std::mutex m_mutex;
    std::unique_ptr<detail::TextEngine> m_textEngine;
};

}  // namespace quillorn
