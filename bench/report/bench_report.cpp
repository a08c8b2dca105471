// One table of every performance budget, from the results of one benchmark run: the JSON files
// the benchmarks wrote with --benchmark_out (one per benchmark program, named after it) and the
// log of the recognition benchmark, whose error rates are printed rather than timed. A budget
// whose figures are missing counts as not held. Exit status 0 when every budget holds.
//
// usage: bench_report <folder of results>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// A benchmark's name without the run options Google Benchmark appends ("/repeats:5",
// "/real_time", "/manual_time", "/iterations:10", "/min_time:2.000").
std::string BaseName(const std::string& runName) {
    std::string base;
    std::stringstream parts(runName);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.find(':') != std::string::npos || part == "real_time" || part == "manual_time") {
            continue;
        }
        base += base.empty() ? part : "/" + part;
    }
    return base;
}

double Milliseconds(const json& entry) {
    const std::string unit = entry.value("time_unit", "ns");
    const double time = entry.value("real_time", 0.0);
    if (unit == "s") {
        return time * 1e3;
    }
    if (unit == "ms") {
        return time;
    }
    if (unit == "us") {
        return time * 1e-3;
    }
    return time * 1e-6;
}

// The results of one benchmark program: for each benchmark its median over repetitions, or its
// only run.
class Results {
public:
    explicit Results(const std::string& file) {
        std::ifstream in(file);
        if (!in) {
            return;
        }
        const json document = json::parse(in, nullptr, false);
        if (!document.is_object() || !document.contains("benchmarks")) {
            return;
        }
        for (const json& entry : document["benchmarks"]) {
            if (entry.value("error_occurred", false)) {
                continue;
            }
            const std::string name = BaseName(entry.value("run_name", entry.value("name", "")));
            const bool median = entry.value("aggregate_name", "") == "median";
            if (median || entry.value("run_type", "") == "iteration") {
                if (median || m_entries.count(name) == 0) {
                    m_entries[name] = entry;
                }
            }
        }
    }

    std::optional<double> TimeMs(const std::string& name) const {
        const auto it = m_entries.find(name);
        return it == m_entries.end() ? std::nullopt
                                     : std::optional<double>(Milliseconds(it->second));
    }

    std::optional<double> Counter(const std::string& name, const std::string& counter) const {
        const auto it = m_entries.find(name);
        if (it == m_entries.end() || !it->second.contains(counter) ||
            !it->second[counter].is_number()) {
            return std::nullopt;
        }
        return it->second[counter].get<double>();
    }

private:
    std::map<std::string, json> m_entries;
};

struct Row {
    std::string step;
    std::string figures;  // what was measured, for the reader
    std::optional<double> value;
    std::string unit;  // of the value and the budget
    double budget = 0;
    bool strict = false;  // the value must stay below the budget
};

std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

Row Ratio(const std::string& step, const Results& results, const std::string& measured,
          const std::string& baseline, double budget, bool strict = false) {
    const auto a = results.TimeMs(measured);
    const auto b = results.TimeMs(baseline);
    Row row{step, "not measured", std::nullopt, "x", budget, strict};
    if (a && b && *b > 0) {
        row.figures = Format("%.3f / %.3f ms", *a, *b);
        row.value = *a / *b;
    }
    return row;
}

// The character error rates "CER 14-20 px (budget)  <engine>%  <command>%" of the recognition log.
std::optional<std::pair<double, double>> ErrorRates(const std::string& logFile) {
    std::ifstream in(logFile);
    std::string line;
    while (std::getline(in, line)) {
        const std::string label = "CER 14-20 px";
        if (line.rfind(label, 0) != 0) {
            continue;
        }
        const std::size_t close = line.find(')');
        double engine = 0;
        double command = 0;
        if (std::sscanf(line.c_str() + (close == std::string::npos ? label.size() : close + 1),
                        " %lf%% %lf%%", &engine, &command) == 2) {
            return std::make_pair(engine, command);
        }
    }
    return std::nullopt;
}

// The first figure of a row of the recognition log's table, the PP-OCR engine's column: the row
// whose label is exactly label, followed by the column's padding.
std::optional<double> FirstColumn(const std::string& logFile, const std::string& label) {
    std::ifstream in(logFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(label + " ", 0) != 0) {
            continue;
        }
        double value = 0;
        if (std::sscanf(line.c_str() + label.size(), " %lf", &value) == 1) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder of benchmark results>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const auto load = [&folder](const char* name) {
        return Results(folder + "/" + name + ".json");
    };
    const Results crop = load("bitmap_crop_bench");
    const Results codec = load("codec_bench");
    const Results band = load("band_repaint_bench");
    const Results capture1080 = load("capture_latency_bench_1920x1080");
    const Results capture4k = load("capture_latency_bench_3840x2160");
    const Results waylandCapture = load("wayland_capture_latency_bench");
    const Results recognition = load("local_recognition_bench");
    const Results startup = load("startup_bench");
    const Results document = load("quillorn_json_bench");

    std::vector<Row> rows;
    for (const auto& [arg, regime] : {std::pair{"/0", " (fresh pages)"}, {"/1", " (warm heap)"}}) {
        const std::string a = arg;
        rows.push_back(Ratio("CropBitmap 3840x2160x32 / memcpy" + std::string(regime), crop,
                             "BM_CropBitmap" + a, "BM_MemcpySnapshot" + a, 1.3));
        rows.push_back(Ratio("Base64Encode 33 MB / memcpy" + std::string(regime), codec,
                             "BM_Base64Encode" + a, "BM_MemcpyScreen" + a, 2.0));
        rows.push_back(Ratio("Base64Encode / OpenSSL EVP_EncodeBlock" + std::string(regime), codec,
                             "BM_Base64Encode" + a, "BM_OpenSslEncodeBlock" + a, 1.0, true));
        rows.push_back(Ratio("UrlEncode 44 MB / memcpy" + std::string(regime), codec,
                             "BM_UrlEncode" + a, "BM_MemcpyBase64Text" + a, 3.0));
    }
    rows.push_back(
        Ratio("rubber band move / full repaint, 4K", band, "BM_BandMove", "BM_FullRepaint", 0.1));

    std::vector<std::string> notes;
    for (const auto& [results, size] :
         {std::pair{&capture1080, "1920x1080"}, std::pair{&capture4k, "3840x2160"}}) {
        const std::string s = size;
        Row row{"capture, click to frozen screen, " + s, "not measured", std::nullopt, "ms", 40.0};
        if (const auto median = results->Counter("BM_ClickToFrozenScreen/" + s, "median_ms")) {
            row.value = *median;
            const auto worst = results->Counter("BM_ClickToFrozenScreen/" + s, "worst_ms");
            row.figures = Format("median, worst %.1f ms", worst.value_or(0));
        }
        rows.push_back(row);
        const auto floor = results->Counter("BM_ShmGetImageFloor/" + s, "median_ms");
        const auto snapshot = results->Counter("BM_CaptureScreen/" + s, "median_ms");
        const auto show = results->Counter("BM_ShowFrozenScreen/" + s, "median_ms");
        if (floor && snapshot && show) {
            notes.push_back("capture " + s +
                            Format(", split (medians): the X server's own read of the "
                                   "screen %.1f ms, the snapshot %.1f ms, show and first paint "
                                   "%.1f ms",
                                   *floor, *snapshot, *show));
        }
    }
    {
        Row row{"capture on Wayland (portal), click to frozen screen, 1920x1080", "not measured",
                std::nullopt, "ms", 120.0};
        const std::string name = "BM_WaylandClickToFrozenScreen";
        if (const auto median = waylandCapture.Counter(name, "median_ms")) {
            row.value = *median;
            row.figures = Format("median, worst %.1f ms",
                                 waylandCapture.Counter(name, "worst_ms").value_or(0));
        }
        rows.push_back(row);
        if (const auto portal = waylandCapture.Counter("BM_PortalSnapshot", "median_ms")) {
            notes.push_back(Format(
                "capture on Wayland, the portal's picture alone (median): %.1f ms", *portal));
        }
    }
    {
        Row row{"peak memory above idle, one 4K capture and crop", "not measured", std::nullopt,
                "x", 3.0};
        const std::string name = "BM_CaptureAndCropPeakMemory/3840x2160";
        if (const auto ratio = capture4k.Counter(name, "ratio")) {
            row.value = *ratio;
            row.figures = Format("%.1f MB above idle, snapshot %.1f MB",
                                 capture4k.Counter(name, "peak_above_idle_MB").value_or(0),
                                 capture4k.Counter(name, "snapshot_MB").value_or(0));
        }
        rows.push_back(row);
    }
    rows.push_back(Ratio("offline recognition, warm / tesseract command", recognition,
                         recognition.TimeMs("BM_LocalWarm/-1") ? "BM_LocalWarm/-1" : "BM_LocalWarm",
                         "BM_TesseractCommand", 0.5));
    {
        const auto rates = ErrorRates(folder + "/local_recognition_bench.log");
        Row own{"offline recognition CER, 14-20 px text", "not measured", std::nullopt, "%", 3.0};
        Row against{"offline recognition CER - tesseract command's", "not measured", std::nullopt,
                    "points", 0.0};
        if (rates) {
            own.value = rates->first;
            own.figures = Format("engine %.2f%%", rates->first);
            against.value = rates->first - rates->second;
            against.figures = Format("%.2f%% vs %.2f%%", rates->first, rates->second);
        }
        rows.push_back(own);
        rows.push_back(against);
    }
    {
        // The offline engine's goals on the whole accuracy set, read on two processors.
        const std::string log = folder + "/local_recognition_bench.log";
        Row time{"offline recognition, warm, per image, 2 CPUs", "not measured", std::nullopt, "s",
                 0.15};
        Row all{"offline recognition CER, accuracy set", "not measured", std::nullopt, "%", 2.0};
        Row controls{"offline recognition CER, buttons/tabs/menus", "not measured", std::nullopt,
                     "%", 3.0};
        for (auto [row, label] : {std::pair{&time, "s/image, warm"}, std::pair{&all, "CER all"},
                                  std::pair{&controls, "CER buttons/tabs/menus"}}) {
            row->value = FirstColumn(log, label);
            if (row->value) {
                row->figures = "PP-OCR";
            }
        }
        rows.push_back(time);
        rows.push_back(all);
        rows.push_back(controls);
        if (const auto peak = FirstColumn(log, "peak memory MB")) {
            notes.push_back(
                Format("offline recognition (PP-OCR), peak memory of the process on "
                       "the accuracy set: %.0f MB",
                       *peak));
        }
    }
    {
        Row row{"start-up to window shown / one-label program", "not measured", std::nullopt, "x",
                2.0};
        if (const auto ratio = startup.Counter("BM_StartUpToWindowShown", "ratio")) {
            row.value = *ratio;
            row.figures =
                Format("%.1f / %.1f ms",
                       startup.Counter("BM_StartUpToWindowShown", "program_ms").value_or(0),
                       startup.Counter("BM_StartUpToWindowShown", "one_label_ms").value_or(0));
        }
        rows.push_back(row);
    }

    for (const char* size : {"1920x1080", "3840x2160"}) {
        const std::string s = size;
        const Results desktop = Results(folder + "/desktop_capture_bench_" + s + ".json");
        // Below the other screenshot tool's time to its overlay at this size.
        const double peer = s == "3840x2160" ? 100.0 : 70.0;
        for (const auto& [name, label] :
             {std::pair{"BM_HotkeyToFrozenScreen/", "hotkey to frozen screen, "},
              std::pair{"BM_CaptureCommandToFrozenScreen/",
                        "quillorn --capture to frozen screen, "}}) {
            Row row{std::string(label) + s, "not measured", std::nullopt, "ms", peer, true};
            if (const auto median = desktop.Counter(name + s, "median_ms")) {
                row.value = *median;
                row.figures = Format("median, worst %.1f ms",
                                     desktop.Counter(name + s, "worst_ms").value_or(0));
            }
            rows.push_back(row);
        }
        Row second{"second quillorn --capture, start to exit, " + s,
                   "not measured",
                   std::nullopt,
                   "ms",
                   50.0,
                   true};
        if (const auto median =
                desktop.Counter("BM_CaptureCommandToFrozenScreen/" + s, "second_start_ms")) {
            second.value = *median;
            second.figures = "median";
        }
        rows.push_back(second);
    }

    int failed = 0;
    std::printf("\n%-52s %-34s %14s %14s  %s\n", "budget", "measured", "figure", "budget", "holds");
    std::printf("%s\n", std::string(124, '-').c_str());
    for (const Row& row : rows) {
        const bool holds =
            row.value && (row.strict ? *row.value < row.budget : *row.value <= row.budget);
        failed += holds ? 0 : 1;
        const std::string value = row.value ? Format("%.3f ", *row.value) + row.unit : "-";
        const std::string budget =
            (row.strict ? "< " : "<= ") + Format("%g ", row.budget) + row.unit;
        std::printf("%-52s %-34s %14s %14s  %s\n", row.step.c_str(), row.figures.c_str(),
                    value.c_str(), budget.c_str(), holds ? "yes" : "NO");
    }
    std::printf("\nfor information:\n");
    for (const std::string& note : notes) {
        std::printf("  %s\n", note.c_str());
    }
    const auto readAll = document.TimeMs("BM_DocumentParseAndReadEveryLine");
    const auto parseOnly = document.TimeMs("BM_NlohmannParseOnly");
    if (readAll && parseOnly) {
        std::printf(
            "  JSON reply of 200 lines, parse and read every line / nlohmann parse only: "
            "%.3f / %.3f ms = %.2f x\n",
            *readAll, *parseOnly, *readAll / *parseOnly);
    } else {
        std::printf("  JSON document: not measured\n");
    }
    std::printf("\n%s\n", failed == 0 ? "every budget holds"
                                      : (std::to_string(failed) + " budget(s) not held").c_str());
    return failed == 0 ? 0 : 1;
}
