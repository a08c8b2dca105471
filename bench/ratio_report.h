#pragma once

// Budgets are ratios between benchmarks of one run: the run's medians are collected while the
// console report is printed, then each ratio is printed with its budget. A ratio over its budget
// makes the program exit with status 1, so a bench lane can gate on it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillorn::bench {

struct RatioBudget {
    std::string numerator;    // benchmark name with its arguments, e.g. "BM_Base64Encode/1"
    std::string denominator;  // the same for the baseline
    double budget;            // the ratio must not exceed this
    bool strict = false;      // the ratio must stay below the budget
};

class MedianCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred &&
                (run.aggregate_name == "median" ||
                 (run.run_type == Run::RT_Iteration && run.repetitions <= 1))) {
                const auto& name = run.run_name;
                m_medians[name.args.empty() ? name.function_name
                                            : name.function_name + "/" + name.args] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, double>& medians() const { return m_medians; }

private:
    std::map<std::string, double> m_medians;
};

// Runs every registered benchmark with a median collector and prints the ratios.
inline int RunWithRatios(int argc, char** argv, const std::vector<RatioBudget>& budgets) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    int status = 0;
    std::printf("\nratios of median wall-clock times:\n");
    for (const RatioBudget& b : budgets) {
        const auto num = collector.medians().find(b.numerator);
        const auto den = collector.medians().find(b.denominator);
        if (num == collector.medians().end() || den == collector.medians().end()) {
            std::printf("  %s / %s: not measured in this run\n", b.numerator.c_str(),
                        b.denominator.c_str());
            continue;
        }
        const double ratio = num->second / den->second;
        const bool ok = b.strict ? ratio < b.budget : ratio <= b.budget;
        std::printf("  %-26s / %-26s = %6.3f  (%.3f / %.3f ms, budget %s %.2f) %s\n",
                    b.numerator.c_str(), b.denominator.c_str(), ratio, num->second * 1e3,
                    den->second * 1e3, b.strict ? "<" : "<=", b.budget, ok ? "ok" : "OVER BUDGET");
        if (!ok) {
            status = 1;
        }
    }
    return status;
}

}  // namespace quillorn::bench
