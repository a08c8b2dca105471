#include "app/launch_request.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillorn {
namespace {

struct LaunchCase {
    const char* name;
    std::vector<std::string_view> arguments;
    bool ok;
    bool capture;
    std::optional<OcrEngine> engine;
    std::string picture;
};

TEST(LaunchRequest, ParsesTheProgramsArguments) {
    const std::vector<LaunchCase> cases = {
        {"nothing", {}, true, false, std::nullopt, ""},
        {"capture", {"--capture"}, true, true, std::nullopt, ""},
        {"engine after", {"--capture", "--engine", "paddle"}, true, true, OcrEngine::kPaddle, ""},
        {"engine before", {"--engine=baidu", "--capture"}, true, true, OcrEngine::kBaidu, ""},
        {"relative file", {"shots/a.png"}, true, false, std::nullopt, "/work/dir/shots/a.png"},
        {"absolute file", {"/tmp/../tmp/b.png"}, true, false, std::nullopt, "/tmp/b.png"},
        {"file after --", {"--", "--capture"}, true, false, std::nullopt, "/work/dir/--capture"},
        {"unknown engine", {"--capture", "--engine", "ocr"}, false, false, std::nullopt, ""},
        {"engine without value", {"--capture", "--engine"}, false, false, std::nullopt, ""},
        {"engine without capture", {"--engine", "local"}, false, false, std::nullopt, ""},
        {"capture with file", {"--capture", "a.png"}, false, false, std::nullopt, ""},
        {"two files", {"a.png", "b.png"}, false, false, std::nullopt, ""},
        {"unknown option", {"-platform", "xcb"}, false, false, std::nullopt, ""},
        {"prefix of engine", {"--capture", "--engines=local"}, false, false, std::nullopt, ""},
        {"empty file name", {""}, false, false, std::nullopt, ""},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedLaunch parsed = ParseLaunchArguments(c.arguments, "/work/dir");
        EXPECT_EQ(parsed.ok, c.ok) << parsed.error;
        if (!c.ok) {
            EXPECT_FALSE(parsed.error.empty());
            continue;
        }
        EXPECT_EQ(parsed.request.capture, c.capture);
        EXPECT_EQ(parsed.request.engine, c.engine);
        EXPECT_EQ(parsed.request.picture.string(), c.picture);
    }
}

TEST(LaunchRequest, HandedOverArgumentsAskForTheSameAgain) {
    // The running instance parses what a later start sends: a file whose name looks like an
    // option must still arrive as that file.
    const std::vector<LaunchRequest> requests = {
        {},
        {true, std::nullopt, {}},
        {true, OcrEngine::kLocal, {}},
        {false, std::nullopt, "/home/user/-odd name.png"},
    };
    for (const LaunchRequest& request : requests) {
        const std::vector<std::string> arguments = LaunchArguments(request);
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        const ParsedLaunch parsed = ParseLaunchArguments(views, "/elsewhere");
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.request.capture, request.capture);
        EXPECT_EQ(parsed.request.engine, request.engine);
        EXPECT_EQ(parsed.request.picture, request.picture);
    }
}

TEST(LaunchRequest, HelpIsAnsweredWithoutARequest) {
    const ParsedLaunch parsed = ParseLaunchArguments({"--help"}, "/");
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.help);
    EXPECT_NE(LaunchUsageText().find("--capture"), std::string_view::npos);
}

}  // namespace
}  // namespace quillorn
