// A 200-line recognition reply read the way the worker reads it, against nlohmann parsing the
// same reply alone.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "codec/text_codec.h"
#include "json/json_document.h"

namespace quillorn {
namespace {

constexpr int kLines = 200;

std::string ReplyUtf8() {
    std::string reply = "{\"words_result\":[";
    for (int i = 0; i < kLines; ++i) {
        if (i > 0) {
            reply += ',';
        }
        reply += "{\"location\":{\"top\":" + std::to_string(12 + 30 * i) +
                 ",\"left\":8,\"width\":620,\"height\":28},\"words\":\"第" + std::to_string(i) +
                 "行：百度文字识别返回的一行中文 text 123\"}";
    }
    reply +=
        "],\"words_result_num\":" + std::to_string(kLines) + ",\"log_id\":1748374234870919937}";
    return reply;
}

void BM_DocumentParseAndReadEveryLine(benchmark::State& state) {
    const AnsiText reply = Utf8ToAnsi(ReplyUtf8());
    for (auto _ : state) {
        JsonDocument doc;
        doc.Parse(reply);
        const std::int32_t count = doc.Count("['words_result']");
        AnsiText text;
        for (std::int32_t i = 1; i <= count; ++i) {
            if (i > 1) {
                text += "\r\n";
            }
            text += doc.GetText("['words_result'][" + std::to_string(i - 1) + "].words", false);
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_DocumentParseAndReadEveryLine);

void BM_DocumentParseOnly(benchmark::State& state) {
    const AnsiText reply = Utf8ToAnsi(ReplyUtf8());
    for (auto _ : state) {
        JsonDocument doc;
        benchmark::DoNotOptimize(doc.Parse(reply));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_DocumentParseOnly);

void BM_NlohmannParseOnly(benchmark::State& state) {
    const std::string reply = ReplyUtf8();
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(reply);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_NlohmannParseOnly);

}  // namespace
}  // namespace quillorn

BENCHMARK_MAIN();
