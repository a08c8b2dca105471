#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/recognition_engine.h"

namespace quillorn {

enum ExitCode : int {
    kExitAllRecognised = 0,
    kExitSomeFailed = 1,
    kExitBadUsage = 2,
};

// The engine named on the command line, or null with the reason in error.
std::unique_ptr<RecognitionEngine> MakeEngine(const CommandLine& commandLine, std::string& error);

// Reads and recognises every image of the command line with engine and prints the results.
int RecogniseImages(const CommandLine& commandLine, RecognitionEngine& engine, std::ostream& out,
                    std::ostream& err);

// The whole tool: arguments after the program name in, exit code out.
int RunOcrTool(const std::vector<std::string_view>& arguments, std::ostream& out,
               std::ostream& err);

}  // namespace quillorn
