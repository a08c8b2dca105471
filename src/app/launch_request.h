#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/options.h"

namespace quillorn {

// What one start of the program asks for, whether the running instance or a new one serves it.
struct LaunchRequest {
    bool capture = false;             // --capture: frame a region at once
    std::optional<OcrEngine> engine;  // --engine, with --capture only; none: the last one used
    std::filesystem::path picture;    // FILE, made absolute; empty when none was given
};

struct ParsedLaunch {
    bool ok = false;
    bool help = false;
    std::string error;  // why the arguments were refused, when !ok
    LaunchRequest request;
};

// Parses the arguments after the program name: "--capture", "--engine NAME" (or "--engine=NAME"),
// "--help" and at most one picture file; "--" ends the options. A relative file is taken from
// workingDir, since the instance that opens it may run elsewhere.
ParsedLaunch ParseLaunchArguments(const std::vector<std::string_view>& arguments,
                                  const std::filesystem::path& workingDir);

// The arguments that ask for the same request again, for handing it to the running instance.
std::vector<std::string> LaunchArguments(const LaunchRequest& request);

// The text of --help.
std::string_view LaunchUsageText();

}  // namespace quillorn
