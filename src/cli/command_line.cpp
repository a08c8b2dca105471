#include "cli/command_line.h"

#include "cli/offline_engine.h"
#include "settings/engine_name.h"

namespace quillorn {
namespace {

// The offline names are known everywhere, so that where the engine is not built the tool can say
// so instead of calling the name unknown.
bool IsEngine(std::string_view name) {
    return OcrEngineFromName(name).has_value() || IsOfflineEngineName(name);
}

}  // namespace

std::string UsageText() {
    constexpr std::string_view kHead =
        "Usage: quillorn-ocr [--engine local|ppocr|tesseract|baidu|paddle] [--settings FILE]\n"
        "                    [--json] IMAGE...\n"
        "\n"
        "Recognises the text of each image file (PNG, BMP or JPEG) and prints its lines as\n"
        "UTF-8, one line per text line in reading order. With several images, the lines of\n"
        "each are preceded by a line \"==> IMAGE <==\".\n"
        "\n"
        "Options:\n";
    constexpr std::string_view kRest =
        "  --settings FILE  the settings file for baidu and paddle (keys and [endpoints]);\n"
        "                   default: the ZOzoz.ini that the window uses.\n"
        "  --json           print a JSON array of {\"file\": IMAGE, \"lines\": [...]} for the\n"
        "                   images that were recognised; the offline engines add \"boxes\":\n"
        "                   [{\"x\", \"y\", \"width\", \"height\", \"score\"}], one per line.\n"
        "  --help           print this text and exit.\n"
        "  --               end of options; later arguments are images.\n"
        "\n"
        "An IMAGE of - is read from standard input. Any picture the system's image library\n"
        "reads is taken (every BMP layout, PNG, JPEG, ...); pictures over 100 megapixels\n"
        "are refused.\n"
        "An image without text gives no lines and counts as recognised. Each image that\n"
        "cannot be recognised, or is no readable picture file (a directory, a FIFO, a\n"
        "device), is reported on standard error with its name and the reason.\n"
        "\n"
        "Exit status: 0 all images recognised, 1 some failed, 2 bad usage.\n";
    return std::string(kHead) + std::string(EngineOptionText()) + std::string(kRest);
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    ParsedCommandLine parsed;
    CommandLine& line = parsed.commandLine;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.images.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            line.help = true;
            continue;
        }
        if (argument == "--json") {
            line.json = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        if (name != "--engine" && name != "--settings") {
            parsed.error = "unknown option " + std::string(argument);
            return parsed;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        }
        if (value.empty()) {
            parsed.error = "option " + std::string(name) + " needs a value";
            return parsed;
        }
        if (name == "--engine") {
            if (!IsEngine(value)) {
                parsed.error = "unknown engine " + std::string(value) +
                               " (choose local, ppocr, tesseract, baidu or paddle)";
                return parsed;
            }
            line.engine = value;
        } else {
            line.settingsFile = value;
        }
    }
    if (!line.help && line.images.empty()) {
        parsed.error = "no image given";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

}  // namespace quillorn
