#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillorn {

struct CommandLine {
    std::string engine = "local";  // local, baidu or paddle
    std::string settingsFile;      // empty: the settings file the window uses
    bool json = false;
    bool help = false;
    std::vector<std::string> images;
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;  // why the arguments were refused, when !ok
    CommandLine commandLine;
};

// Parses the arguments after the program name. Options take their value as the next argument or
// after "=" ("--engine=local"); "--" ends the options, so that a file may start with "-".
ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// The text of --help.
std::string UsageText();

}  // namespace quillorn
