#include "cli/ocr_tool.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/local_engine.h"
#include "cli/service_engine.h"

namespace quillorn {
namespace {

// No picture an engine takes comes near this; a larger input (or an endless one: /dev/zero, a
// device) is refused before it is held in memory.
constexpr std::size_t kMaxInputBytes = std::size_t{256} * 1024 * 1024;

bool ReadImageFile(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        error = std::error_code(errno, std::generic_category()).message();
        return false;
    }
    // Read in chunks up to one byte past the cap: the size a file reports says nothing for
    // devices and pipes.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    bytes.clear();
    while (file && bytes.size() <= kMaxInputBytes) {
        const std::size_t done = bytes.size();
        bytes.resize(done + kChunk);
        file.read(reinterpret_cast<char*>(bytes.data() + done),
                  static_cast<std::streamsize>(kChunk));
        bytes.resize(done + static_cast<std::size_t>(file.gcount()));
    }
    if (file.bad()) {
        error = "read error";
        return false;
    }
    if (bytes.size() > kMaxInputBytes) {
        bytes.clear();
        bytes.shrink_to_fit();
        error = "larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<RecognitionEngine> MakeEngine(const CommandLine& commandLine, std::string& error) {
    if (commandLine.engine == "local") {
        return std::make_unique<LocalEngine>();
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
            results.push_back({{"file", name}, {"lines", result.lines}});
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
    // Results that never reached their reader (a full disk, a closed standard output) are a
    // failure, not a success.
    if (!out.flush()) {
        err << "quillorn-ocr: the results could not be written to standard output\n";
        return kExitSomeFailed;
    }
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
