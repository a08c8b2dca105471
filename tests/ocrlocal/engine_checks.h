#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ocrlocal/local_recognizer.h"
#include "support/rendered_text.h"

namespace quillorn::test {

// Bytes that are no picture, or a cut one, are unreadable to either engine, never a page without
// text.
inline void ExpectUndecodableBytesUnreadable(LocalRecognizer& recognizer) {
    const std::vector<std::uint8_t> png = quillorn::testing::EncodeImage(
        quillorn::testing::RenderText({"保存配置"}, {"Noto Sans CJK SC", 16, false}), "PNG");
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
        {'B', 'M', 0, 0},
        std::vector<std::uint8_t>(png.begin(), png.begin() + 40),
    };
    for (const auto& bytes : inputs) {
        const LocalRecognition result = recognizer.Recognize(bytes);
        EXPECT_EQ(result.status, LocalRecognitionStatus::ImageUnreadable) << bytes.size();
        EXPECT_TRUE(result.lines.empty());
    }
}

// Two threads recognise at once on one recogniser: each gets its own image's text, whichever
// engine it holds.
inline void ExpectConcurrentCallsSerialised(LocalRecognizer& recognizer) {
    using quillorn::testing::EncodeSelectionBmp;
    using quillorn::testing::RenderText;
    const std::vector<std::uint8_t> first =
        EncodeSelectionBmp(RenderText({"保存配置"}, {"Noto Sans CJK SC", 18, false}));
    const std::vector<std::uint8_t> second =
        EncodeSelectionBmp(RenderText({"Settings saved"}, {"DejaVu Sans", 18, false}));
    LocalRecognition firstResult;
    LocalRecognition secondResult;
    std::thread worker([&] { firstResult = recognizer.Recognize(first); });
    secondResult = recognizer.Recognize(second);
    worker.join();
    EXPECT_EQ(firstResult.lines, std::vector<std::string>{"保存配置"});
    EXPECT_EQ(secondResult.lines, std::vector<std::string>{"Settings saved"});
}

}  // namespace quillorn::test
