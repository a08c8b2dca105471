#include "cli/ocr_tool.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "cli/argument_path.h"
#include "cli/decoded_picture.h"
#include "cli/input_file.h"
#include "cli/offline_engine.h"
#include "cli/service_engine.h"
#include "settings/engine_name.h"

namespace quillorn {
namespace {

// The picture's pixels as every engine takes them, or the reason there are none.
DecodedPicture ReadPicture(const std::string& name) {
    InputBytes input = ReadInputFile(name);
    if (!input.ok) {
        DecodedPicture failed;
        failed.error = std::move(input.error);
        return failed;
    }
    return DecodeToPlainBmp(input.bytes);
}

int RunTool(const std::vector<std::string_view>& arguments, std::ostream& out, std::ostream& err) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.ok) {
        err << "quillorn-ocr: " << parsed.error << "\nTry 'quillorn-ocr --help'.\n";
        return kExitBadUsage;
    }
    if (parsed.commandLine.help) {
        out << UsageText();
        out.flush();
        return out ? kExitAllRecognised : kExitSomeFailed;
    }
    std::string error;
    const std::unique_ptr<RecognitionEngine> engine = MakeEngine(parsed.commandLine, error);
    if (!engine) {
        err << "quillorn-ocr: " << error << '\n';
        return kExitBadUsage;
    }
    return RecogniseImages(parsed.commandLine, *engine, out, err);
}

}  // namespace

std::unique_ptr<RecognitionEngine> MakeEngine(const CommandLine& commandLine, std::string& error) {
    if (IsOfflineEngineName(commandLine.engine)) {
        return MakeOfflineEngine(commandLine.engine, error);
    }
    const std::optional<OcrEngine> engine = OcrEngineFromName(commandLine.engine);
    if (!engine) {
        error = "unknown engine " + commandLine.engine;
        return nullptr;
    }
    return std::make_unique<ServiceEngine>(
        *engine == OcrEngine::kBaidu ? OnlineService::Baidu : OnlineService::Paddle,
        LoadToolSettings(ArgumentPath(commandLine.settingsFile)));
}

int RecogniseImages(const CommandLine& commandLine, RecognitionEngine& engine, std::ostream& out,
                    std::ostream& err) {
    const bool headers = !commandLine.json && commandLine.images.size() > 1;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    bool anyFailed = false;
    bool first = true;
    for (const std::string& name : commandLine.images) {
        const DecodedPicture picture = ReadPicture(name);
        std::string error = picture.error;
        EngineResult result;
        if (picture.ok) {
            result = engine.Recognize(picture.bmp);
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
                for (const LineBox& box : result.boxes) {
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
    // Results that did not reach their reader (a full disk, a closed pipe) are a failure too.
    if (!out) {
        err << "quillorn-ocr: the results could not be written to standard output\n";
        return kExitSomeFailed;
    }
    return anyFailed ? kExitSomeFailed : kExitAllRecognised;
}

int RunOcrTool(const std::vector<std::string_view>& arguments, std::ostream& out,
               std::ostream& err) {
    // Whatever was not foreseen (memory running out, say) ends the tool with its reason, never
    // with an abort.
    try {
        return RunTool(arguments, out, err);
    } catch (const std::exception& failure) {
        err << "quillorn-ocr: " << failure.what() << '\n';
    }
    return kExitSomeFailed;
}

}  // namespace quillorn
