// Accuracy and speed of the offline recognizer against the `tesseract` command on the same images:
// a set of Chinese, English and mixed interface lines drawn at 12 to 24 pixels in three fonts,
// dark on light and light on dark. Prints the character error rate per text size and the time per
// image, then runs the warm-engine benchmarks. `--sweep` also compares page segmentation modes
// and upscaling targets (engine only); `--errors` lists every image the engine got wrong;
// `--speed-only` runs only the benchmarks.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ocrlocal/local_recognizer.h"
#include "support/rendered_text.h"

namespace {

using quillorn::LocalRecognizer;
using quillorn::LocalRecognizerOptions;
using Clock = std::chrono::steady_clock;

struct Sample {
    std::string truth;  // lines joined by "\n"
    int pixelSize = 0;
    QString family;
    bool lightOnDark = false;
    std::vector<std::uint8_t> png;
    std::string pngPath;
};

const std::array<QStringList, 3> kTextGroups = {
    QStringList{"文件 编辑 视图 帮助", "保存配置", "Settings saved", "版本 1.0.0 已安装"},
    QStringList{"截图后点击识别按钮", "Open the file in a new window", "网络连接失败，请重试。",
                "下载 3 个文件（共 12 MB）"},
    QStringList{"用户名或密码错误", "Check for updates", "请输入 Secret Key 和 API Key",
                "已复制到剪贴板"},
};
const std::array<int, 6> kSizes = {12, 14, 16, 18, 20, 24};
const std::array<const char*, 3> kFamilies = {"WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                              "DejaVu Sans"};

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
// run of white space counts as one space, and lines are compared in order.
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

struct ErrorCount {
    std::size_t errors = 0;
    std::size_t characters = 0;
    void Add(const std::string& truth, const std::string& hypothesis) {
        const auto reference = Normalise(truth);
        errors += EditDistance(reference, Normalise(hypothesis));
        characters += reference.size();
    }
    double Rate() const {
        return characters == 0 ? 0 : 100.0 * static_cast<double>(errors) / characters;
    }
};

std::vector<Sample> MakeSamples(const QString& folder) {
    std::vector<Sample> samples;
    int index = 0;
    for (int size : kSizes) {
        for (const char* family : kFamilies) {
            for (bool lightOnDark : {false, true}) {
                for (const QStringList& lines : kTextGroups) {
                    Sample sample;
                    sample.truth = lines.join('\n').toStdString();
                    sample.pixelSize = size;
                    sample.family = family;
                    sample.lightOnDark = lightOnDark;
                    const QImage image =
                        quillorn::testing::RenderText(lines, {family, size, lightOnDark});
                    sample.png = quillorn::testing::EncodeImage(image, "PNG");
                    sample.pngPath =
                        QDir(folder).filePath(QString("sample-%1.png").arg(index++)).toStdString();
                    image.save(QString::fromStdString(sample.pngPath));
                    samples.push_back(std::move(sample));
                }
            }
        }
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

struct Measurement {
    std::map<int, ErrorCount> bySize;
    ErrorCount budgetRange;  // 14 to 20 pixels
    ErrorCount all;
    double secondsPerImage = 0;
};

template <typename Recognise>
Measurement Measure(const std::vector<Sample>& samples, Recognise recognise) {
    Measurement measurement;
    const auto start = Clock::now();
    for (const Sample& sample : samples) {
        const std::string text = recognise(sample);
        measurement.bySize[sample.pixelSize].Add(sample.truth, text);
        measurement.all.Add(sample.truth, text);
        if (sample.pixelSize >= 14 && sample.pixelSize <= 20) {
            measurement.budgetRange.Add(sample.truth, text);
        }
    }
    measurement.secondsPerImage = std::chrono::duration<double>(Clock::now() - start).count() /
                                  static_cast<double>(samples.size());
    return measurement;
}

Measurement MeasureEngine(const std::vector<Sample>& samples, LocalRecognizerOptions options) {
    LocalRecognizer recognizer(quillorn::DefaultModelDirectory(), options);
    recognizer.Start();
    return Measure(samples, [&recognizer](const Sample& sample) {
        return JoinLines(recognizer.Recognize(sample.png).lines);
    });
}

void PrintAccuracy(const std::vector<Sample>& samples) {
    const Measurement engine = MeasureEngine(samples, {});
    const Measurement command =
        Measure(samples, [](const Sample& sample) { return RunCommand(sample.pngPath); });
    std::printf("Accuracy set: %zu images, %zu text sizes, %zu fonts, both polarities\n",
                samples.size(), kSizes.size(), kFamilies.size());
    std::printf("%-22s %14s %14s\n", "", "engine", "tesseract cmd");
    for (int size : kSizes) {
        std::printf("CER %2d px             %13.2f%% %13.2f%%\n", size,
                    engine.bySize.at(size).Rate(), command.bySize.at(size).Rate());
    }
    std::printf("CER 14-20 px (budget) %13.2f%% %13.2f%%\n", engine.budgetRange.Rate(),
                command.budgetRange.Rate());
    std::printf("CER all               %13.2f%% %13.2f%%\n", engine.all.Rate(), command.all.Rate());
    std::printf("time per image        %11.1f ms %11.1f ms   ratio %.2f\n\n",
                engine.secondsPerImage * 1e3, command.secondsPerImage * 1e3,
                engine.secondsPerImage / command.secondsPerImage);
    std::fflush(stdout);
}

void PrintErrors(const std::vector<Sample>& samples) {
    LocalRecognizer recognizer;
    for (const Sample& sample : samples) {
        const std::string text = JoinLines(recognizer.Recognize(sample.png).lines);
        ErrorCount count;
        count.Add(sample.truth, text);
        if (count.errors != 0) {
            std::printf("%d px %s%s: %zu errors\n%s\n---\n%s\n", sample.pixelSize,
                        sample.family.toStdString().c_str(),
                        sample.lightOnDark ? ", light on dark" : "", count.errors,
                        sample.truth.c_str(), text.c_str());
        }
    }
}

void PrintSweep(const std::vector<Sample>& samples) {
    std::printf("%-34s %10s %10s %10s %10s\n", "engine setting", "CER 12 px", "CER 14-20",
                "CER all", "ms/image");
    const auto print = [&samples](const char* label, const LocalRecognizerOptions& options) {
        const Measurement m = MeasureEngine(samples, options);
        std::printf("%-34s %9.2f%% %9.2f%% %9.2f%% %10.1f\n", label, m.bySize.at(12).Rate(),
                    m.budgetRange.Rate(), m.all.Rate(), m.secondsPerImage * 1e3);
        std::fflush(stdout);
    };
    for (int mode : {3, 6, 11}) {
        for (int target : {0, 24, 32, 40, 48, 64}) {
            LocalRecognizerOptions options;
            options.pageSegmentationMode = mode;
            options.targetTextHeight = target;
            options.upscaleBelowHeight = 0;
            const std::string label =
                "psm " + std::to_string(mode) + ", every line to " + std::to_string(target) + " px";
            print(label.c_str(), options);
        }
    }
    for (int below : {14, 16, 18, 20, 22}) {
        LocalRecognizerOptions options;
        options.upscaleBelowHeight = below;
        const std::string label = "psm 6, lines under " + std::to_string(below) + " px to 40";
        print(label.c_str(), options);
    }
    LocalRecognizerOptions noInversion;
    noInversion.invertLightOnDark = false;
    print("psm 6, defaults, no inversion", noInversion);
    std::printf("\n");
}

// The region of the speed budget: about 900 x 200 pixels of Chinese text.
QImage ChineseRegion() {
    return quillorn::testing::RenderText(
        {"截图后点击识别按钮，识别结果显示在下方的文本框中。",
         "网络连接失败，请检查代理设置后重试。", "本地识别无需密钥，也不需要连接网络。",
         "保存配置以后，下次启动时自动读取。"},
        {"Noto Sans CJK SC", 20, false});
}

// The argument is the upscaling target in pixels (0: none); the default is the engine's own.
void BM_LocalWarm(benchmark::State& state) {
    LocalRecognizerOptions options;
    if (state.range(0) >= 0) {
        options.targetTextHeight = static_cast<int>(state.range(0));
    }
    LocalRecognizer recognizer(quillorn::DefaultModelDirectory(), options);
    recognizer.Start();
    const auto bmp = quillorn::testing::EncodeSelectionBmp(ChineseRegion());
    for (auto _ : state) {
        benchmark::DoNotOptimize(recognizer.Recognize(bmp));
    }
}
BENCHMARK(BM_LocalWarm)
    ->Arg(-1)
    ->Arg(0)
    ->Arg(24)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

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
    bool sweep = false;
    bool errors = false;
    bool speedOnly = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sweep") == 0) {
            sweep = true;
        } else if (std::strcmp(argv[i], "--errors") == 0) {
            errors = true;
        } else if (std::strcmp(argv[i], "--speed-only") == 0) {
            speedOnly = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!speedOnly) {
        QTemporaryDir folder;
        const std::vector<Sample> samples = MakeSamples(folder.path());
        if (errors) {
            PrintErrors(samples);
        }
        if (sweep) {
            PrintSweep(samples);
        }
        PrintAccuracy(samples);
    }

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
