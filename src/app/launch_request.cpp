#include "app/launch_request.h"

namespace quillorn {

namespace {
constexpr std::string_view kEngineOption = "--engine";
}  // namespace

ParsedLaunch ParseLaunchArguments(const std::vector<std::string_view>& arguments,
                                  const std::filesystem::path& workingDir) {
    ParsedLaunch parsed;
    const auto refuse = [&parsed](std::string error) {
        parsed.error = std::move(error);
        return parsed;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--capture") {
            parsed.request.capture = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            parsed.help = true;
        } else if (!optionsEnded && argument.starts_with(kEngineOption) &&
                   (argument.size() == kEngineOption.size() ||
                    argument[kEngineOption.size()] == '=')) {
            std::string_view name;
            if (argument.size() > kEngineOption.size()) {
                name = argument.substr(kEngineOption.size() + 1);
            } else if (i + 1 < arguments.size()) {
                name = arguments[++i];
            } else {
                return refuse("--engine needs one of local, baidu, paddle");
            }
            parsed.request.engine = OcrEngineFromName(name);
            if (!parsed.request.engine) {
                return refuse("unknown engine \"" + std::string(name) +
                              "\"; use local, baidu or paddle");
            }
        } else if (!optionsEnded && argument.size() > 1 && argument.starts_with('-')) {
            return refuse("unknown option " + std::string(argument));
        } else if (!parsed.request.picture.empty()) {
            return refuse("only one picture file can be opened at a time");
        } else if (argument.empty()) {
            return refuse("an empty file name");
        } else {
            parsed.request.picture = (workingDir / argument).lexically_normal();
        }
    }
    if (parsed.request.engine && !parsed.request.capture) {
        return refuse("--engine goes with --capture");
    }
    if (parsed.request.capture && !parsed.request.picture.empty()) {
        return refuse("--capture frames a region of the screen; it takes no file");
    }
    parsed.ok = true;
    return parsed;
}

std::vector<std::string> LaunchArguments(const LaunchRequest& request) {
    std::vector<std::string> arguments;
    if (request.capture) {
        arguments.emplace_back("--capture");
    }
    if (request.engine) {
        arguments.emplace_back(kEngineOption);
        arguments.emplace_back(OcrEngineName(*request.engine));
    }
    if (!request.picture.empty()) {
        arguments.emplace_back("--");
        arguments.push_back(request.picture.string());
    }
    return arguments;
}

std::string_view LaunchUsageText() {
    return "Usage: quillorn [--capture [--engine local|baidu|paddle]] [FILE]\n"
           "\n"
           "Started while Quillorn runs, hands the request to the running instance and exits.\n"
           "  --capture        frame a region of the screen now and recognise it; the text goes\n"
           "                   to the clipboard. The window is not shown.\n"
           "  --engine NAME    the engine for this capture: local (offline), baidu, paddle;\n"
           "                   without it the engine used last\n"
           "  FILE             a picture (PNG, JPEG, BMP) to show and recognise in the window\n"
           "  -h, --help       this text\n";
}

}  // namespace quillorn
