#include "ocrlocal/detail/ppocr_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "logging/log.h"
#include "ocrlocal/detail/bgr_picture.h"
#include "ocrlocal/detail/cjk_punctuation.h"
#include "ocrlocal/detail/cjk_spacing.h"
#include "ocrlocal/detail/onnx_shape.h"
#include "ocrlocal/detail/ppocr_models.h"

namespace quillorn::detail {
namespace {

// The key list of ppocr_keys_v1.txt; the recogniser's classes are the blank, these, and a space.
constexpr std::size_t kKeyCount = 6623;
constexpr int kRecognizerHeight = 48;
// The usual minimum of 320 columns pads a button's label to several times its width, and a pass
// costs about its width; with 160 the rendered screen set reads as well (1.65% against 1.73%
// character errors) in two thirds of the processor time; narrower ones read buttons worse (96:
// 1.90%, 64: 2.02% against 1.78% of errors on buttons, tabs and menus).
constexpr int kRecognizerMinWidth = 160;
// Longer cuts are squeezed: a line of 4000 pixels at this height is no screen text.
constexpr int kRecognizerMaxWidth = 3200;
// Lines are padded to a multiple of the recogniser's stride along a line, not more: one net
// serves every width, and a pass costs about its width.
constexpr int kRecognizerStep = 8;
// The detector's input sides are multiples of its largest stride.
constexpr int kDetectorStep = 32;
constexpr std::array<float, 3> kDetectorMean = {0.485F, 0.456F, 0.406F};
constexpr std::array<float, 3> kDetectorStd = {0.229F, 0.224F, 0.225F};

int RoundUp(int value, int step) {
    return (value + step - 1) / step * step;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) {
        return std::nullopt;
    }
    return std::move(bytes).str();
}

std::vector<std::string> ReadKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string key = text.substr(begin, end - begin);
        if (!key.empty() && key.back() == '\r') {
            key.pop_back();
        }
        keys.push_back(std::move(key));
        begin = end + 1;
    }
    return keys;
}

// The grown boxes take in some of the gap beside a line, which the recogniser reads as a space.
std::string Trim(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The converted models compute no shape of their own, so one net serves every input size; it is
// imported with a static input, which OpenCV's importer needs, and reshaped by each pass.
cv::dnn::Net ImportForShape(const std::string& model, const std::array<std::int64_t, 4>& shape) {
    const std::string bytes = WithInputShape(model, shape);
    if (bytes.empty()) {
        return {};
    }
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        // A fused net folds its weights again at every new input size (11 ms for the recogniser,
        // each line another width); unfused, a new size costs about 1 ms and a pass no more.
        net.enableFusion(false);
        return net;
    } catch (const cv::Exception& exception) {
        Log(LogCategory::kRecognition, LogLevel::kWarning,
            std::string("PP-OCR model import failed: ") + exception.what());
        return {};
    }
}

// Writes an 8-bit B, G, R picture into three float planes of planeSize, from column left on,
// each channel as (v / 255 - mean) / std; the rest of the planes stays as it is.
void FillPlanes(const cv::Mat& picture, const std::array<float, 3>& mean,
                const std::array<float, 3>& deviation, cv::Size planeSize, int left,
                float* planes) {
    const std::size_t planeArea = planeSize.area();
    for (int y = 0; y < picture.rows; ++y) {
        const auto* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < picture.cols; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * planeSize.width + left + x;
            for (std::size_t c = 0; c < 3; ++c) {
                planes[c * planeArea + at] =
                    (static_cast<float>(row[x][static_cast<int>(c)]) / 255.0F - mean[c]) /
                    deviation[c];
            }
        }
    }
}

// The box cut out upright: a perspective warp to the lengths of its sides.
cv::Mat CutOut(const cv::Mat& picture, const Quad& box) {
    const cv::Size2f size = CutSize(box);
    const int width = std::max(1, static_cast<int>(size.width));
    const int height = std::max(1, static_cast<int>(size.height));
    const std::array<cv::Point2f, 4> target = {
        cv::Point2f(0, 0), cv::Point2f(static_cast<float>(width), 0),
        cv::Point2f(static_cast<float>(width), static_cast<float>(height)),
        cv::Point2f(0, static_cast<float>(height))};
    const cv::Mat transform = cv::getPerspectiveTransform(box.data(), target.data());
    cv::Mat cut;
    cv::warpPerspective(picture, cut, transform, cv::Size(width, height), cv::INTER_CUBIC,
                        cv::BORDER_REPLICATE);
    // A box much taller than wide is a line of vertical text.
    if (static_cast<float>(height) >= 1.5F * static_cast<float>(width)) {
        cv::rotate(cut, cut, cv::ROTATE_90_COUNTERCLOCKWISE);
    }
    return cut;
}

// The input width a line is read at.
int RecognizerWidth(const cv::Mat& line) {
    return std::max(kRecognizerMinWidth, RoundUp(line.cols, kRecognizerStep));
}

}  // namespace

struct PpocrEngine::Models {
    std::vector<std::string> keys;
    cv::dnn::Net detector;
    // One per worker: a net runs one pass at a time.
    std::vector<cv::dnn::Net> recognizers;

    bool ReadLines(const std::vector<cv::Mat>& lines, std::vector<CtcText>& texts);
    bool ReadLine(cv::dnn::Net& net, const cv::Mat& line, CtcText& text) const;
};

// Reads lines of the recogniser's height, one pass each: the recogniser takes one picture per
// pass, and lines put side by side into one picture read worse, because its attention layers see
// the whole width (spaces between words are lost). The lines are shared out among the workers,
// the longest first, each to the worker with the fewest columns so far.
bool PpocrEngine::Models::ReadLines(const std::vector<cv::Mat>& lines,
                                    std::vector<CtcText>& texts) {
    texts.assign(lines.size(), {});
    const std::size_t workers = std::min(recognizers.size(), lines.size());
    if (workers == 0) {
        return true;
    }
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&lines](std::size_t a, std::size_t b) {
        return lines[a].cols > lines[b].cols;
    });
    std::vector<std::vector<std::size_t>> shares(workers);
    std::vector<int> load(workers, 0);
    for (const std::size_t line : order) {
        const auto least =
            static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        shares[least].push_back(line);
        load[least] += RecognizerWidth(lines[line]);
    }
    std::vector<char> succeeded(workers, 0);
    const auto work = [&](std::size_t worker) {
        try {
            for (const std::size_t line : shares[worker]) {
                if (!ReadLine(recognizers[worker], lines[line], texts[line])) {
                    return;
                }
            }
            succeeded[worker] = 1;
        } catch (const cv::Exception& exception) {
            Log(LogCategory::kRecognition, LogLevel::kWarning,
                std::string("PP-OCR recognition failed: ") + exception.what());
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t worker = 1; worker < workers; ++worker) {
        helpers.emplace_back(work, worker);
    }
    work(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return std::all_of(succeeded.begin(), succeeded.end(), [](char ok) { return ok != 0; });
}

bool PpocrEngine::Models::ReadLine(cv::dnn::Net& net, const cv::Mat& line, CtcText& text) const {
    const int width = RecognizerWidth(line);
    // Zero after normalisation is mid-grey: the padding the recogniser was trained with.
    const std::array<int, 4> shape = {1, 3, kRecognizerHeight, width};
    cv::Mat input(4, shape.data(), CV_32F, cv::Scalar(0));
    FillPlanes(line, {0.5F, 0.5F, 0.5F}, {0.5F, 0.5F, 0.5F}, cv::Size(width, kRecognizerHeight), 0,
               input.ptr<float>());
    net.setInput(input);
    const cv::Mat scores = net.forward();
    if (scores.dims != 3 || scores.size[2] != static_cast<int>(kKeyCount) + 2) {
        return false;
    }
    text = CtcGreedy(scores.ptr<float>(), scores.size[1], scores.size[2], keys);
    return true;
}

PpocrEngine::PpocrEngine(std::vector<std::filesystem::path> folders, PpocrOptions options)
    : m_folders(std::move(folders)), m_options(options) {}

PpocrEngine::~PpocrEngine() = default;

std::string PpocrEngine::ModelsLocation() const {
    std::string text = std::string("PP-OCR models (") + kPpocrDetectorFile + ", " +
                       kPpocrRecognizerFile + ", " + kPpocrKeysFile + ") in ";
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        text += (i == 0 ? "" : ", ") + m_folders[i].string();
    }
    return text;
}

LocalRecognitionStatus PpocrEngine::Start() {
    if (m_models) {
        return LocalRecognitionStatus::Ok;
    }
    const std::optional<PpocrModelFiles> files = FindPpocrModels(m_folders);
    if (!files) {
        return LocalRecognitionStatus::ModelsMissing;
    }
    const std::optional<std::string> detector = ReadFile(files->detector);
    const std::optional<std::string> recognizer = ReadFile(files->recognizer);
    const std::optional<std::string> keys = ReadFile(files->keys);
    if (!detector || !recognizer || !keys) {
        return LocalRecognitionStatus::ModelsMissing;
    }
    auto models = std::make_unique<Models>();
    models->keys = ReadKeys(*keys);
    if (models->keys.size() != kKeyCount) {
        Log(LogCategory::kRecognition, LogLevel::kWarning,
            "PP-OCR key list has " + std::to_string(models->keys.size()) + " keys, not " +
                std::to_string(kKeyCount));
        return LocalRecognitionStatus::ModelsMissing;
    }
    // Our own workers run the passes, one thread each: a pass over one line gains little from
    // more threads, and the library's pool would outlive every recognition. Set before the
    // imports, which would start that pool too.
    cv::setNumThreads(1);
    // Any size will do for the import: every picture reshapes the net to its own.
    constexpr std::int64_t kImportSide = 320;
    models->detector = ImportForShape(*detector, {1, 3, kImportSide, kImportSide});
    if (models->detector.empty()) {
        return LocalRecognitionStatus::ModelsMissing;
    }
    for (int worker = 0; worker < std::max(1, m_options.threads); ++worker) {
        models->recognizers.push_back(
            ImportForShape(*recognizer, {1, 3, kRecognizerHeight, kRecognizerMinWidth}));
        if (models->recognizers.back().empty()) {
            return LocalRecognitionStatus::ModelsMissing;
        }
    }
    // A pass now, so that broken files are found at start and the first line is warm.
    CtcText probe;
    const cv::Mat blank(kRecognizerHeight, kRecognizerMinWidth, CV_8UC3, cv::Scalar::all(255));
    for (cv::dnn::Net& net : models->recognizers) {
        if (!models->ReadLine(net, blank, probe)) {
            return LocalRecognitionStatus::ModelsMissing;
        }
    }
    m_models = std::move(models);
    return LocalRecognitionStatus::Ok;
}

LocalRecognition PpocrEngine::Recognize(std::span<const std::uint8_t> imageBytes) {
    LocalRecognition result;
    const cv::Mat picture = DecodeBgrPicture(imageBytes);
    if (picture.empty()) {
        result.status = LocalRecognitionStatus::ImageUnreadable;
        return result;
    }
    result.status = Start();
    if (result.status != LocalRecognitionStatus::Ok) {
        return result;
    }
    try {
        const int border = m_options.border;
        const cv::Scalar paper(picture.at<cv::Vec3b>(0, 0));
        cv::Mat bordered;
        cv::copyMakeBorder(picture, bordered, border, border, border, border, cv::BORDER_CONSTANT,
                           paper);

        // Detection at the longer side of at most maxSide, each side a multiple of 32.
        const double ratio = std::min(
            1.0, static_cast<double>(m_options.maxSide) / std::max(bordered.rows, bordered.cols));
        const auto toStep = [ratio](int side) {
            return std::max(
                kDetectorStep,
                static_cast<int>(std::lround(side * ratio / kDetectorStep)) * kDetectorStep);
        };
        const int height = toStep(bordered.rows);
        const int width = toStep(bordered.cols);
        cv::Mat scaled;
        cv::resize(bordered, scaled, cv::Size(width, height));
        const std::array<int, 4> inputShape = {1, 3, height, width};
        cv::Mat input(4, inputShape.data(), CV_32F);
        FillPlanes(scaled, kDetectorMean, kDetectorStd, scaled.size(), 0, input.ptr<float>());
        m_models->detector.setInput(input);
        const cv::Mat output = m_models->detector.forward();
        if (output.total() != static_cast<std::size_t>(height) * width) {
            result.status = LocalRecognitionStatus::ModelsMissing;
            return result;
        }
        const cv::Mat probability(height, width, CV_32F, const_cast<float*>(output.ptr<float>()));
        std::vector<DetectedBox> boxes = ExtractBoxes(
            probability.clone(), m_options.db,
            static_cast<float>(bordered.cols) / static_cast<float>(width),
            static_cast<float>(bordered.rows) / static_cast<float>(height), bordered.size());
        SortReadingOrder(boxes);

        std::vector<cv::Mat> lines;
        lines.reserve(boxes.size());
        for (const DetectedBox& box : boxes) {
            const cv::Mat cut = CutOut(bordered, GrowBox(box.corners, m_options.boxGrowth));
            const int lineWidth =
                std::clamp(static_cast<int>(std::ceil(static_cast<double>(kRecognizerHeight) *
                                                      cut.cols / cut.rows)),
                           1, kRecognizerMaxWidth);
            cv::Mat line;
            cv::resize(cut, line, cv::Size(lineWidth, kRecognizerHeight));
            lines.push_back(std::move(line));
        }
        std::vector<CtcText> texts;
        if (!m_models->ReadLines(lines, texts)) {
            result.status = LocalRecognitionStatus::ModelsMissing;
            return result;
        }
        std::vector<TextPiece> pieces;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (Trim(texts[i].text).empty() || texts[i].score < m_options.minScore) {
                continue;
            }
            std::vector<cv::Point2f> corners(boxes[i].corners.begin(), boxes[i].corners.end());
            cv::Rect2f bounds = cv::boundingRect(corners);
            bounds.x -= static_cast<float>(border);
            bounds.y -= static_cast<float>(border);
            // The spacing rules apply within a piece; the space that joins two pieces of a row
            // is a real gap (two buttons, two cells) and stays, even between ideographs.
            pieces.push_back({bounds & cv::Rect2f(0, 0, static_cast<float>(picture.cols),
                                                  static_cast<float>(picture.rows)),
                              RemoveCjkSpaces(WidenCjkPunctuation(Trim(texts[i].text))),
                              texts[i].score});
        }
        for (JoinedLine& line : JoinLines(pieces)) {
            result.lines.push_back(std::move(line.text));
            result.boxes.push_back({static_cast<int>(std::lround(line.bounds.x)),
                                    static_cast<int>(std::lround(line.bounds.y)),
                                    static_cast<int>(std::lround(line.bounds.width)),
                                    static_cast<int>(std::lround(line.bounds.height)), line.score});
        }
    } catch (const cv::Exception& exception) {
        // A model that imports but fails on a picture is as good as none.
        Log(LogCategory::kRecognition, LogLevel::kWarning,
            std::string("PP-OCR inference failed: ") + exception.what());
        result.lines.clear();
        result.boxes.clear();
        result.status = LocalRecognitionStatus::ModelsMissing;
        return result;
    }
    result.status =
        result.lines.empty() ? LocalRecognitionStatus::EmptyPage : LocalRecognitionStatus::Ok;
    return result;
}

}  // namespace quillorn::detail
