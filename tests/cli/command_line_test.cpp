#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillorn {
namespace {

struct AcceptedCase {
    const char* name;
    std::vector<std::string_view> arguments;
    std::string engine;
    std::string settingsFile;
    bool json;
    bool help;
    std::vector<std::string> images;
};

void PrintTo(const AcceptedCase& acceptedCase, std::ostream* os) {
    *os << acceptedCase.name;
}

class AcceptedCommandLineTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedCommandLineTest, GivesTheOptionsAndImages) {
    const AcceptedCase& param = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(param.arguments);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.commandLine.engine, param.engine);
    EXPECT_EQ(parsed.commandLine.settingsFile, param.settingsFile);
    EXPECT_EQ(parsed.commandLine.json, param.json);
    EXPECT_EQ(parsed.commandLine.help, param.help);
    EXPECT_EQ(parsed.commandLine.images, param.images);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedCommandLineTest,
    ::testing::Values(
        AcceptedCase{"OneImageDefaults", {"a.png"}, "local", "", false, false, {"a.png"}},
        AcceptedCase{"AllOptionsSeparateValues",
                     {"--engine", "paddle", "--settings", "my.ini", "--json", "a.png", "b.bmp"},
                     "paddle",
                     "my.ini",
                     true,
                     false,
                     {"a.png", "b.bmp"}},
        AcceptedCase{"ValuesAfterEquals",
                     {"--engine=baidu", "--settings=x.ini", "a.png"},
                     "baidu",
                     "x.ini",
                     false,
                     false,
                     {"a.png"}},
        AcceptedCase{
            "OptionsAfterImages", {"a.png", "--json"}, "local", "", true, false, {"a.png"}},
        AcceptedCase{"DoubleDashEndsOptions",
                     {"--", "--json", "-x.png"},
                     "local",
                     "",
                     false,
                     false,
                     {"--json", "-x.png"}},
        AcceptedCase{"HelpNeedsNoImage", {"--help"}, "local", "", false, true, {}},
        AcceptedCase{"ShortHelp", {"-h"}, "local", "", false, true, {}},
        AcceptedCase{"LoneDashIsAFileName", {"-"}, "local", "", false, false, {"-"}}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    std::vector<std::string_view> arguments;
    std::string error;
};

void PrintTo(const RefusedCase& refusedCase, std::ostream* os) {
    *os << refusedCase.name;
}

class RefusedCommandLineTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandLineTest, SaysWhy) {
    const ParsedCommandLine parsed = ParseCommandLine(GetParam().arguments);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommandLineTest,
    ::testing::Values(
        RefusedCase{"NoArguments", {}, "no image given"},
        RefusedCase{"OnlyOptions", {"--json", "--engine", "local"}, "no image given"},
        RefusedCase{"UnknownOption", {"--lang", "a.png"}, "unknown option --lang"},
        RefusedCase{"UnknownEngine",
                    {"--engine", "cloud", "a.png"},
                    "unknown engine cloud (choose local, ppocr, tesseract, baidu or paddle)"},
        RefusedCase{"EngineWithoutValue", {"a.png", "--engine"}, "option --engine needs a value"},
        RefusedCase{
            "EmptyValueAfterEquals", {"--settings=", "a.png"}, "option --settings needs a value"},
        RefusedCase{"FlagWithValue", {"--json=yes", "a.png"}, "unknown option --json=yes"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillorn
