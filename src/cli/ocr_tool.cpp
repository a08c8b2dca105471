#include "cli/ocr_tool.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/local_engine.h"
#include "cli/service_engine.h"

namespace quillorn {
namespace {

bool ReadImageFile(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        error = std::error_code(errno, std::generic_category()).message();
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "read error";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<RecognitionEngine> MakeEngine(const CommandLine& commandLine, std::string& error) {
    LocalEngineKind local = LocalEngineKind::Automatic;
    if (ParseLocalEngineName(commandLine.engine, local)) {
        return std::make_unique<LocalEngine>(local);
    }
    if (commandLine.engine == "baidu" || commandLine.engine == "paddle") {
        return std::make_unique<ServiceEngine>(
            commandLine.engine == "baidu" ? OnlineService::Baidu : OnlineService::Paddle,
            LoadToolSettings(commandLine.settingsFile));
    }
    error = "unknown engine " + commandLine.engine;
    return nullptr;
}

int RecogniseImages(const CommandLine& commandLine, RecognitionEngine& engine, std::ostream& out,
                    std::ostream& err) {
    const bool headers = !commandLine.json && commandLine.images.size() > 1;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    bool anyFailed = false;
    bool first = true;
    for (const std::string& name : commandLine.images) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        EngineResult result;
        if (ReadImageFile(name, bytes, error)) {
            result = engine.Recognize(bytes);
            error = result.error;
            if (!result.notice.empty()) {
                err << "quillorn-ocr: " << name << ": " << result.notice << '\n';
            }
        }
        if (!result.ok) {
            err << "quillorn-ocr: " << name << ": " << error << '\n';
            anyFailed = true;
            continue;
        }
        if (commandLine.json) {
            nlohmann::ordered_json entry = {{"file", name}, {"lines", result.lines}};
            if (!result.boxes.empty()) {
                nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
                for (const LocalLineBox& box : result.boxes) {
                    boxes.push_back({{"x", box.x},
                                     {"y", box.y},
                                     {"width", box.width},
                                     {"height", box.height},
                                     {"score", box.score}});
                }
                entry["boxes"] = std::move(boxes);
            }
            results.push_back(std::move(entry));
            continue;
        }
        if (headers) {
            out << (first ? "" : "\n") << "==> " << name << " <==\n";
        }
        first = false;
        for (const std::string& line : result.lines) {
            out << line << '\n';
        }
        out.flush();
    }
    if (commandLine.json) {
        // File names are bytes of the file system, not always UTF-8.
        out << results.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << '\n';
    }
    out.flush();
    return anyFailed ? kExitSomeFailed : kExitAllRecognised;
}

int RunOcrTool(const std::vector<std::string_view>& arguments, std::ostream& out,
               std::ostream& err) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.ok) {
        err << "quillorn-ocr: " << parsed.error << "\nTry 'quillorn-ocr --help'.\n";
        return kExitBadUsage;
    }
    if (parsed.commandLine.help) {
        out << UsageText();
        return kExitAllRecognised;
    }
    std::string error;
    const std::unique_ptr<RecognitionEngine> engine = MakeEngine(parsed.commandLine, error);
    if (!engine) {
        err << "quillorn-ocr: " << error << '\n';
        return kExitBadUsage;
    }
    return RecogniseImages(parsed.commandLine, *engine, out, err);
}

}  // namespace quillorn
