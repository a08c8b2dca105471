// The real quillorn-ocr.exe under Wine against the fake OCR service, which runs natively on
// 127.0.0.1 and is reached through the [endpoints] of a settings file. Each case draws a picture
// of its own, so that cases running side by side against the one service can tell their
// requests apart in its log.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/detail/bmp_pixels.h"
#include "recognition/detail/png_encoder.h"
#include "settings/program_paths.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/request_decoding.h"

namespace {

namespace fs = std::filesystem;
using quillorn::BmpPixels;
using quillorn::ByteBuffer;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Arguments go to the tool as UTF-8, which it reads back from its wide command line.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

void WriteFile(const fs::path& path, const ByteBuffer& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// An odd width, so that rows are padded in a BMP, and above the services' 15-pixel minimum, so
// that what is sent is the picture as decoded. The bytes include CR, LF and 0x1A, which a
// text-mode read of standard input would mangle.
BmpPixels Pattern(unsigned seed) {
    BmpPixels pixels;
    pixels.width = 41;
    pixels.height = 23;
    pixels.bytesPerPixel = 3;
    std::mt19937 random(seed);
    for (int i = 0; i < pixels.width * pixels.height * 3; ++i) {
        constexpr std::uint8_t kAwkward[] = {0x0D, 0x0A, 0x1A, 0x00, 0xFF};
        pixels.data.push_back(i % 7 == 0 ? kAwkward[(i / 7) % 5]
                                         : static_cast<std::uint8_t>(random()));
    }
    return pixels;
}

// A 24-bit BMP with its rows top-down (a negative height), as some programs write it.
ByteBuffer TopDownBmp(const BmpPixels& pixels) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(pixels.width) * 3 + 3) & ~3U;
    const std::uint32_t size = 54 + rowBytes * static_cast<std::uint32_t>(pixels.height);
    ByteBuffer file(size, 0);
    auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(pixels.width), 4);
    put(22, static_cast<std::uint32_t>(-pixels.height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* pixel = pixels.at(x, y);
            std::copy(pixel, pixel + 3, file.begin() + 54 + y * rowBytes + x * 3);
        }
    }
    return file;
}

// The header of a 12000 x 9000 picture and nothing after it: it must be refused from the header,
// before any memory is taken for its pixels.
ByteBuffer HugeBmpHeader() {
    ByteBuffer file = TopDownBmp({});
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    put(18, 12000);
    put(22, 9000);
    return file;
}

struct ToolRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

HANDLE OpenInheritable(const fs::path& path, bool write) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                       &attributes, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Runs the tool with its output in files, so that neither stream can fill a pipe and stall it.
ToolRun RunTool(const std::vector<std::string>& arguments, const fs::path& folder,
                const fs::path& standardInput) {
    const fs::path tool = QUILLORN_OCR_TOOL;
    std::wstring commandLine = L"\"" + tool.wstring() + L"\"";
    for (const std::string& argument : arguments) {
        commandLine +=
            L" \"" + fs::path(std::u8string(argument.begin(), argument.end())).wstring() + L"\"";
    }
    const fs::path outPath = folder / "stdout.txt";
    const fs::path errPath = folder / "stderr.txt";
    HANDLE input = standardInput.empty() ? OpenInheritable(L"NUL", false)
                                         : OpenInheritable(standardInput, false);
    HANDLE out = OpenInheritable(outPath, true);
    HANDLE err = OpenInheritable(errPath, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    ToolRun run;
    const bool started = CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(input);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        ADD_FAILURE() << "the tool did not start: error " << GetLastError();
        return run;
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << "the tool did not end within a minute";
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

// The picture of each recognition request the service has logged so far, as it was sent.
std::vector<std::string> UploadedPictures(const fs::path& log) {
    using quillorn::testsupport::DecodeBase64;
    std::vector<std::string> pictures;
    std::istringstream lines(ReadText(log));
    std::string line;
    // A line still being written by the service has no end yet and is left for later.
    while (std::getline(lines, line) && !lines.eof()) {
        const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
        if (!request.is_object()) {
            continue;
        }
        const std::string path = request.value("path", "");
        const std::optional<std::string> body =
            DecodeBase64(request.value("body_base64", std::string()));
        if (!body) {
            continue;
        }
        std::optional<std::string> image;
        if (path.starts_with("/rest/2.0/ocr/")) {
            image = quillorn::testsupport::FormValue(*body, "image");
        } else if (path.starts_with("/paddlehub-api/")) {
            const nlohmann::json json = nlohmann::json::parse(*body, nullptr, false);
            if (json.is_object() && json.contains("image") && json["image"].is_string()) {
                image = json["image"].get<std::string>();
            }
        }
        if (image) {
            if (const std::optional<std::string> picture = DecodeBase64(*image)) {
                pictures.push_back(*picture);
            }
        }
    }
    return pictures;
}

bool WasUploaded(const fs::path& log, const BmpPixels& expected) {
    for (const std::string& picture : UploadedPictures(log)) {
        const std::optional<BmpPixels> sent = quillorn::ReadBmpPixels(
            {reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()});
        if (sent && sent->width == expected.width && sent->height == expected.height &&
            sent->bytesPerPixel == 3 && sent->data == expected.data) {
            return true;
        }
    }
    return false;
}

enum class Input {
    kPng,
    kBmp,
    kBmpOnStandardInput,
    kHugeBmpHeader,
    kMissingFile,
    kChineseName,  // a picture whose name no Western ANSI code page holds
    kMissingChineseName,
    kNone
};

struct ToolCase {
    const char* name;
    const char* engine;  // empty: no --engine
    Input input;
    DWORD exitCode;
    const char* out;
    const char* errHas;  // a piece of standard error; empty: nothing there
    bool uploaded;       // the service received the case's picture, pixel for pixel
};

constexpr const char* kLines = "第一行文字\nSecond line 2\n";

class QuillornOcrWin32Test : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override {
        std::random_device seed;
        // A folder name outside the ANSI code page: the settings file and every picture lie
        // under it, so each run needs the whole of its wide command line.
        m_folder = fs::temp_directory_path() / u8"quillorn-ocr-识别";
        for (const std::string& part :
             {std::to_string(GetCurrentProcessId()), std::to_string(seed())}) {
            m_folder += "-";
            m_folder += part;
        }
        ASSERT_TRUE(fs::create_directories(m_folder));
        const std::string port = ReadText(fs::path(QUILLORN_FAKE_SERVICE_DIR) / "port");
        ASSERT_FALSE(port.empty()) << "the fake OCR service is not running";
        m_url = "http://127.0.0.1:" + port.substr(0, port.find('\n'));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // The fake's own keys, sealed as the window stores them, and its address for both services.
    fs::path WriteSettings() {
        const fs::path path = m_folder / "ZOzoz.ini";
        quillorn::Settings settings(
            path, quillorn::MakeSecretProtector(
                      quillorn::SecretKeyPath(quillorn::UserConfigDirectory()).string()));
        EXPECT_TRUE(settings.SaveSettings("test-api-key", "test-secret-key"));
        std::ofstream(path, std::ios::binary | std::ios::app)
            << "[endpoints]\r\nbaidu=" << m_url << "\r\npaddle=" << m_url << "\r\n";
        return path;
    }

    fs::path m_folder;
    std::string m_url;
};

TEST_P(QuillornOcrWin32Test, Run) {
    const ToolCase& test = GetParam();
    const BmpPixels pattern = Pattern(std::random_device()());
    const fs::path png = m_folder / "picture.png";
    const fs::path bmp = m_folder / "picture.bmp";
    const ByteBuffer pngBytes = quillorn::EncodeBmpAsPng(quillorn::WriteBmp(pattern));
    ASSERT_FALSE(pngBytes.empty());
    WriteFile(png, pngBytes);
    WriteFile(bmp, TopDownBmp(pattern));

    std::vector<std::string> arguments;
    if (*test.engine != '\0') {
        arguments = {"--engine", test.engine};
    }
    arguments.insert(arguments.end(), {"--settings", Utf8(WriteSettings())});
    fs::path standardInput;
    switch (test.input) {
        case Input::kPng:
            arguments.push_back(Utf8(png));
            break;
        case Input::kBmp:
            arguments.push_back(Utf8(bmp));
            break;
        case Input::kBmpOnStandardInput:
            arguments.push_back("-");
            standardInput = bmp;
            break;
        case Input::kHugeBmpHeader:
            WriteFile(m_folder / "huge.bmp", HugeBmpHeader());
            arguments.push_back(Utf8(m_folder / "huge.bmp"));
            break;
        case Input::kMissingFile:
            arguments.push_back(Utf8(m_folder / "missing.png"));
            break;
        case Input::kChineseName:
            WriteFile(m_folder / u8"截图 文字.png", pngBytes);
            arguments.push_back(Utf8(m_folder / u8"截图 文字.png"));
            break;
        case Input::kMissingChineseName:
            arguments.push_back(Utf8(m_folder / u8"没有的图片.png"));
            break;
        case Input::kNone:
            break;
    }
    const ToolRun run = RunTool(arguments, m_folder, standardInput);
    EXPECT_EQ(run.exitCode, test.exitCode) << run.err;
    EXPECT_EQ(run.out, test.out);
    if (*test.errHas == '\0') {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(test.errHas), std::string::npos) << run.err;
    }
    // The service writes its log line before it answers, so a finished run's request is there.
    EXPECT_EQ(WasUploaded(fs::path(QUILLORN_FAKE_SERVICE_DIR) / "requests.log", pattern),
              test.uploaded);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, QuillornOcrWin32Test,
    ::testing::Values(
        ToolCase{"PaddlePng", "paddle", Input::kPng, 0, kLines, "", true},
        ToolCase{"PaddleBmp", "paddle", Input::kBmp, 0, kLines, "", true},
        ToolCase{"BaiduPng", "baidu", Input::kPng, 0, kLines, "", true},
        ToolCase{"BaiduBmp", "baidu", Input::kBmp, 0, kLines, "", true},
        ToolCase{"BaiduBmpOnStandardInput", "baidu", Input::kBmpOnStandardInput, 0, kLines, "",
                 true},
        ToolCase{"HugePictureRefusedFromItsHeader", "paddle", Input::kHugeBmpHeader, 1, "",
                 "huge.bmp: the picture is 12000 x 9000 pixels, more than the 100 megapixels",
                 false},
        ToolCase{"MissingFile", "paddle", Input::kMissingFile, 1, "", "missing.png: ", false},
        ToolCase{"ChineseFileName", "paddle", Input::kChineseName, 0, kLines, "", true},
        ToolCase{"MissingChineseFileNamedInItsError", "paddle", Input::kMissingChineseName, 1, "",
                 "没有的图片.png: ", false},
        ToolCase{"UnknownEngine", "cloud", Input::kPng, 2, "", "unknown engine cloud", false},
        ToolCase{"OfflineEngine", "local", Input::kPng, 2, "", "not available on Windows", false},
        ToolCase{"DefaultEngineIsOffline", "", Input::kPng, 2, "", "not available on Windows",
                 false},
        ToolCase{"NoImage", "paddle", Input::kNone, 2, "", "no image given", false}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

}  // namespace
