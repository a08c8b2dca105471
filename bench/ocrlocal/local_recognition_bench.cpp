// Accuracy, speed and memory of the offline engines against the `tesseract` command on the
// rendered screen crops of screen_crops.h (menus, buttons, tabs, dialogs, tables, code, chat;
// light and dark; three CJK faces; 12 to 20 px). Prints, per engine, the character error rate
// (CER) per kind of crop and overall, the share of lines read exactly, the warm time per image
// and the peak memory of the process, then runs the warm-engine benchmarks on a 900 x 200 region
// of Chinese text.
//
//   --engine=ppocr|tesseract|command  measure only this one (peak memory is then its own)
//   --errors                          list every crop an engine got wrong
//   --speed-only                      only the benchmarks
//
// Run it on two processors (taskset -c 0,1) for the figures of a small machine; the engines cap
// their own thread pools at two.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ocrlocal/local_recognizer.h"
#include "screen_crops.h"
#include "support/rendered_text.h"

namespace {

using quillorn::LocalEngineKind;
using quillorn::LocalRecognizer;
using quillorn::testing::CropKind;
using quillorn::testing::ScreenCrop;
using Clock = std::chrono::steady_clock;

struct Sample {
    ScreenCrop crop;
    std::vector<std::uint8_t> bmp;
    std::string pngPath;
};

std::u32string CodePoints(std::string_view utf8) {
    std::u32string result;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            value = (value << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        result.push_back(value);
        i += length;
    }
    return result;
}

bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

// Whitespace-insensitive where CJK text is concerned: spaces next to CJK characters go, any other
// run of white space counts as one space, and empty lines go.
std::u32string Normalise(std::string_view text) {
    std::string collapsed;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!collapsed.empty() && collapsed.back() != ' ' && collapsed.back() != '\n') {
                collapsed.push_back(' ');
            }
        } else if (c == '\n') {
            while (!collapsed.empty() && collapsed.back() == ' ') {
                collapsed.pop_back();
            }
            if (!collapsed.empty() && collapsed.back() != '\n') {
                collapsed.push_back('\n');
            }
        } else {
            collapsed.push_back(c);
        }
    }
    while (!collapsed.empty() && (collapsed.back() == ' ' || collapsed.back() == '\n')) {
        collapsed.pop_back();
    }
    // Chinese typesetting leaves the gap between a Chinese character and a Latin word or a number
    // to taste, so a space beside a CJK character is no character of the text.
    const std::u32string points = CodePoints(collapsed);
    std::u32string result;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i] == U' ' &&
            ((i > 0 && IsCjk(points[i - 1])) || (i + 1 < points.size() && IsCjk(points[i + 1])))) {
            continue;
        }
        result.push_back(points[i]);
    }
    return result;
}

std::size_t EditDistance(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + static_cast<std::size_t>(a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        if (end > begin) {
            lines.push_back(text.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return lines;
}

struct Score {
    std::size_t errors = 0;
    std::size_t characters = 0;
    std::size_t lines = 0;
    std::size_t exactLines = 0;

    // Returns the number of character errors of this sample.
    std::size_t Add(const QStringList& truth, const std::string& hypothesis) {
        const std::string reference = truth.join('\n').toStdString();
        const auto normalised = Normalise(reference);
        const std::size_t sampleErrors = EditDistance(normalised, Normalise(hypothesis));
        errors += sampleErrors;
        characters += normalised.size();
        // A line counts as exact when the output has it, once, anywhere.
        std::vector<std::u32string> read;
        for (const std::string& line : SplitLines(hypothesis)) {
            read.push_back(Normalise(line));
        }
        for (const QString& line : truth) {
            ++lines;
            const auto found = std::find(read.begin(), read.end(), Normalise(line.toStdString()));
            if (found != read.end()) {
                ++exactLines;
                read.erase(found);
            }
        }
        return sampleErrors;
    }
    double Rate() const {
        return characters == 0 ? 0 : 100.0 * static_cast<double>(errors) / characters;
    }
    double ExactShare() const {
        return lines == 0 ? 0 : 100.0 * static_cast<double>(exactLines) / lines;
    }
};

std::vector<Sample> MakeSamples(const QString& folder) {
    std::vector<Sample> samples;
    int index = 0;
    for (ScreenCrop& crop : quillorn::testing::AccuracySet()) {
        Sample sample;
        sample.bmp = quillorn::testing::EncodeSelectionBmp(crop.image);
        sample.pngPath = QDir(folder).filePath(QString("crop-%1.png").arg(index++)).toStdString();
        crop.image.save(QString::fromStdString(sample.pngPath));
        sample.crop = std::move(crop);
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string RunCommand(const std::string& pngPath) {
    const std::string command = "tesseract '" + pngPath + "' - -l chi_sim+eng 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t count = 0;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            output.append(buffer.data(), count);
        }
        pclose(pipe);
    }
    return output;
}

// The peak resident memory of this process so far, in megabytes.
double PeakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

struct Measurement {
    std::map<CropKind, Score> byKind;
    Score controls;     // buttons, tabs and menus
    Score budgetRange;  // 14 to 20 px, the range of the design's budget row
    Score all;
    double secondsPerImage = 0;
    // Processor time of this process per image, all threads together: on a machine that other
    // work keeps busy, the wall time above grows and this does not.
    double cpuSecondsPerImage = 0;
    double peakMegabytes = 0;
};

template <typename Recognise>
Measurement Measure(const std::vector<Sample>& samples, bool listErrors, const char* label,
                    Recognise recognise) {
    Measurement measurement;
    // Warm: the models are loaded before the clock starts.
    recognise(samples.front());
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    std::vector<std::string> texts;
    for (const Sample& sample : samples) {
        texts.push_back(recognise(sample));
    }
    measurement.secondsPerImage = std::chrono::duration<double>(Clock::now() - start).count() /
                                  static_cast<double>(samples.size());
    measurement.cpuSecondsPerImage = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC /
                                     static_cast<double>(samples.size());
    measurement.peakMegabytes = PeakMegabytes();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const ScreenCrop& crop = samples[i].crop;
        const std::size_t errors = measurement.all.Add(crop.lines, texts[i]);
        measurement.byKind[crop.kind].Add(crop.lines, texts[i]);
        if (crop.kind == CropKind::Buttons || crop.kind == CropKind::Tabs ||
            crop.kind == CropKind::Menu) {
            measurement.controls.Add(crop.lines, texts[i]);
        }
        if (crop.style.pixelSize >= 14) {
            measurement.budgetRange.Add(crop.lines, texts[i]);
        }
        if (listErrors && errors != 0) {
            std::printf("[%s] %s, %s %d px%s: %zu errors\n%s\n---\n%s\n", label,
                        quillorn::testing::CropKindName(crop.kind),
                        crop.style.family.toStdString().c_str(), crop.style.pixelSize,
                        crop.style.dark ? ", dark" : "", errors,
                        crop.lines.join('\n').toStdString().c_str(), texts[i].c_str());
        }
    }
    return measurement;
}

Measurement MeasureEngine(const std::vector<Sample>& samples, LocalEngineKind kind,
                          bool listErrors) {
    LocalRecognizer recognizer({.engine = kind});
    if (recognizer.Start() != quillorn::LocalRecognitionStatus::Ok) {
        std::printf("%s: models missing: %s\n",
                    std::string(quillorn::LocalEngineName(kind)).c_str(),
                    recognizer.ModelsLocation().c_str());
    }
    return Measure(samples, listErrors, std::string(quillorn::LocalEngineName(kind)).c_str(),
                   [&recognizer](const Sample& sample) {
                       return JoinLines(recognizer.Recognize(sample.bmp).lines);
                   });
}

void PrintAccuracy(const std::vector<Sample>& samples, const std::string& only, bool listErrors) {
    std::vector<std::pair<std::string, Measurement>> columns;
    if (only.empty() || only == "ppocr") {
        columns.emplace_back("ppocr", MeasureEngine(samples, LocalEngineKind::Ppocr, listErrors));
    }
    if (only.empty() || only == "tesseract") {
        columns.emplace_back("tesseract",
                             MeasureEngine(samples, LocalEngineKind::Tesseract, listErrors));
    }
    if (only.empty() || only == "command") {
        columns.emplace_back("tesseract cmd",
                             Measure(samples, listErrors, "command", [](const Sample& sample) {
                                 return RunCommand(sample.pngPath);
                             }));
    }
    std::printf("Accuracy set: %zu rendered screen crops\n", samples.size());
    std::printf("%-22s", "");
    for (const auto& column : columns) {
        std::printf(" %14s", column.first.c_str());
    }
    std::printf("\n");
    const auto row = [&columns](const char* label, auto value, const char* format) {
        std::printf("%-22s", label);
        for (const auto& column : columns) {
            std::printf(format, value(column.second));
        }
        std::printf("\n");
    };
    for (const CropKind kind : quillorn::testing::kCropKinds) {
        const std::string label = std::string("CER ") + quillorn::testing::CropKindName(kind);
        row(
            label.c_str(), [kind](const Measurement& m) { return m.byKind.at(kind).Rate(); },
            " %13.2f%%");
    }
    row(
        "CER buttons/tabs/menus", [](const Measurement& m) { return m.controls.Rate(); },
        " %13.2f%%");
    row(
        "CER all", [](const Measurement& m) { return m.all.Rate(); }, " %13.2f%%");
    row(
        "exact lines", [](const Measurement& m) { return m.all.ExactShare(); }, " %13.1f%%");
    row(
        "s/image, warm", [](const Measurement& m) { return m.secondsPerImage; }, " %14.3f");
    row(
        "CPU s/image, process", [](const Measurement& m) { return m.cpuSecondsPerImage; },
        " %14.3f");
    row(
        "peak memory MB", [](const Measurement& m) { return m.peakMegabytes; }, " %14.0f");
    // The line the benchmark report reads: the program's default engine and the command.
    if (columns.size() == 3) {
        std::printf("CER 14-20 px (budget) %13.2f%% %13.2f%%\n",
                    columns[0].second.budgetRange.Rate(), columns[2].second.budgetRange.Rate());
    }
    std::printf("\n");
    std::fflush(stdout);
}

// The region of the speed budget: about 900 x 200 pixels of Chinese text.
QImage ChineseRegion() {
    return quillorn::testing::RenderText(
        {"截图后点击识别按钮，识别结果显示在下方的文本框中。",
         "网络连接失败，请检查代理设置后重试。", "本地识别无需密钥，也不需要连接网络。",
         "保存配置以后，下次启动时自动读取。"},
        {"Noto Sans CJK SC", 20, false});
}

void WarmRecognition(benchmark::State& state, LocalEngineKind kind) {
    LocalRecognizer recognizer({.engine = kind});
    recognizer.Start();
    const auto bmp = quillorn::testing::EncodeSelectionBmp(ChineseRegion());
    for (auto _ : state) {
        benchmark::DoNotOptimize(recognizer.Recognize(bmp));
    }
}

// The engine the program picks by default: PP-OCR once its models are installed.
void BM_LocalWarm(benchmark::State& state) {
    WarmRecognition(state, LocalEngineKind::Automatic);
}
BENCHMARK(BM_LocalWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TesseractWarm(benchmark::State& state) {
    WarmRecognition(state, LocalEngineKind::Tesseract);
}
BENCHMARK(BM_TesseractWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TesseractCommand(benchmark::State& state) {
    QTemporaryDir folder;
    const std::string path = QDir(folder.path()).filePath("region.png").toStdString();
    ChineseRegion().save(QString::fromStdString(path));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunCommand(path));
    }
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    bool errors = false;
    bool speedOnly = false;
    std::string only;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--errors") {
            errors = true;
        } else if (argument == "--speed-only") {
            speedOnly = true;
        } else if (argument.rfind("--engine=", 0) == 0) {
            only = argument.substr(9);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!speedOnly) {
        QTemporaryDir folder;
        const std::vector<Sample> samples = MakeSamples(folder.path());
        PrintAccuracy(samples, only, errors);
        if (!only.empty()) {
            return 0;
        }
    }

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
