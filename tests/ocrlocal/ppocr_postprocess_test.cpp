#include "ocrlocal/detail/ppocr_postprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillorn::detail {
namespace {

cv::Rect2f Bounds(const Quad& quad) {
    float left = quad[0].x;
    float top = quad[0].y;
    float right = left;
    float bottom = top;
    for (const cv::Point2f& p : quad) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

// A probability map with text-like blobs of the given probability.
cv::Mat Map(cv::Size size, const std::vector<std::pair<cv::Rect, float>>& blobs) {
    cv::Mat map(size, CV_32F, cv::Scalar(0.02));
    for (const auto& [rect, probability] : blobs) {
        map(rect).setTo(probability);
    }
    return map;
}

TEST(ExtractBoxesTest, GrowsEachBlobByItsUnclipDistanceAndScalesIt) {
    // A 40 x 8 blob: d = 1.5 * area / perimeter = 1.5 * 320 / 96 = 5, so 50 x 18 after growth.
    const cv::Mat map = Map({100, 50}, {{cv::Rect(20, 10, 40, 8), 0.9F}});
    const std::vector<DetectedBox> boxes = ExtractBoxes(map, {}, 2.0F, 2.0F, {200, 100});
    ASSERT_EQ(boxes.size(), 1U);
    const cv::Rect2f bounds = Bounds(boxes[0].corners);
    // minAreaRect of pixel centres spans 39 x 7, so the grown box is about 49 x 17 map pixels.
    EXPECT_NEAR(bounds.x, 2 * (19.5 - 5), 2.0);
    EXPECT_NEAR(bounds.width, 2 * 49.5, 3.0);
    EXPECT_NEAR(bounds.height, 2 * 17.5, 3.0);
    EXPECT_NEAR(boxes[0].score, 0.9, 0.01);
    // Corner order: top-left, top-right, bottom-right, bottom-left.
    EXPECT_LT(boxes[0].corners[0].x, boxes[0].corners[1].x);
    EXPECT_LT(boxes[0].corners[1].y, boxes[0].corners[2].y);
    EXPECT_GT(boxes[0].corners[2].x, boxes[0].corners[3].x);
}

TEST(ExtractBoxesTest, DropsWeakThinAndTinyBlobs) {
    const cv::Mat map = Map({200, 60}, {
                                           {cv::Rect(10, 10, 40, 10), 0.9F},   // kept
                                           {cv::Rect(70, 10, 40, 10), 0.45F},  // mean under 0.6
                                           {cv::Rect(120, 10, 60, 2), 0.9F},   // short side < 3
                                           {cv::Rect(10, 40, 40, 10), 0.25F},  // not above 0.3
                                       });
    const std::vector<DetectedBox> boxes = ExtractBoxes(map, {}, 1.0F, 1.0F, {200, 60});
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_NEAR(Bounds(boxes[0].corners).x, 10 - 5.0, 2.0);
}

TEST(ExtractBoxesTest, ClampsBoxesToThePicture) {
    const cv::Mat map = Map({60, 30}, {{cv::Rect(0, 0, 30, 10), 0.95F}});
    const std::vector<DetectedBox> boxes = ExtractBoxes(map, {}, 1.0F, 1.0F, {60, 30});
    ASSERT_EQ(boxes.size(), 1U);
    for (const cv::Point2f& corner : boxes[0].corners) {
        EXPECT_GE(corner.x, 0.0F);
        EXPECT_GE(corner.y, 0.0F);
        EXPECT_LE(corner.x, 60.0F);
        EXPECT_LE(corner.y, 30.0F);
    }
}

DetectedBox BoxAt(float x, float y) {
    return {{cv::Point2f(x, y), cv::Point2f(x + 30, y), cv::Point2f(x + 30, y + 10),
             cv::Point2f(x, y + 10)},
            1.0F};
}

TEST(SortReadingOrderTest, RowsTopDownAndLeftToRightWithinATolerance) {
    struct Case {
        const char* name;
        std::vector<cv::Point2f> corners;  // top-left corners, in the order given
        std::vector<int> expected;         // indices of the input in reading order
    };
    const std::vector<Case> cases = {
        {"top down", {{0, 50}, {0, 10}, {0, 30}}, {1, 2, 0}},
        // Boxes of one row whose tops differ by a few pixels still read left to right.
        {"ragged row", {{100, 12}, {10, 15}, {50, 10}}, {1, 2, 0}},
        {"two rows", {{100, 40}, {100, 12}, {10, 42}, {10, 10}}, {3, 1, 2, 0}},
        {"just beyond the tolerance", {{100, 10}, {10, 20}}, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<DetectedBox> boxes;
        for (const cv::Point2f& p : c.corners) {
            boxes.push_back(BoxAt(p.x, p.y));
        }
        SortReadingOrder(boxes);
        std::vector<int> order;
        for (const DetectedBox& box : boxes) {
            const auto found = std::find_if(c.corners.begin(), c.corners.end(),
                                            [&box](cv::Point2f p) { return p == box.corners[0]; });
            order.push_back(static_cast<int>(found - c.corners.begin()));
        }
        EXPECT_EQ(order, c.expected) << c.name;
    }
}

TEST(GrowBoxTest, MovesEverySideOutByTheFactorOfTheShorterSide) {
    const Quad grown = GrowBox(BoxAt(100, 50).corners, 0.2F);
    const cv::Rect2f bounds = Bounds(grown);
    EXPECT_FLOAT_EQ(bounds.x, 98.0F);
    EXPECT_FLOAT_EQ(bounds.y, 48.0F);
    EXPECT_FLOAT_EQ(bounds.width, 34.0F);
    EXPECT_FLOAT_EQ(bounds.height, 14.0F);
    const cv::Size2f size = CutSize(grown);
    EXPECT_FLOAT_EQ(size.width, 34.0F);
    EXPECT_FLOAT_EQ(size.height, 14.0F);
}

// Probabilities over 5 classes: blank, the keys "a", "b", "中", and a space.
std::vector<float> Steps(const std::vector<int>& best, float probability = 0.9F) {
    std::vector<float> rows;
    for (const int cls : best) {
        for (int c = 0; c < 5; ++c) {
            rows.push_back(c == cls ? probability : (1 - probability) / 4);
        }
    }
    return rows;
}

TEST(CtcGreedyTest, CollapsesRepeatsAndDropsBlanks) {
    const std::vector<std::string> keys = {"a", "b", "中"};
    struct Case {
        std::vector<int> best;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1, 2, 2}, "ab"},      {{1, 0, 1}, "aa"},  // a blank separates a doubled letter
        {{0, 3, 3, 0, 4, 1}, "中 a"}, {{0, 0, 0}, ""},   {{}, ""},
    };
    for (const Case& c : cases) {
        const std::vector<float> rows = Steps(c.best);
        const CtcText text = CtcGreedy(rows.data(), static_cast<int>(c.best.size()), 5, keys);
        EXPECT_EQ(text.text, c.text);
        EXPECT_FLOAT_EQ(text.score, c.text.empty() ? 0.0F : 0.9F);
    }
}

TEST(CtcGreedyTest, ScoreIsTheMeanOfTheKeptSteps) {
    std::vector<float> rows = Steps({1, 0, 2});
    rows[5 * 2 + 2] = 0.5F;  // the "b" step is less sure
    const CtcText text = CtcGreedy(rows.data(), 3, 5, {"a", "b", "中"});
    EXPECT_EQ(text.text, "ab");
    EXPECT_FLOAT_EQ(text.score, 0.7F);
}

TEST(JoinLinesTest, JoinsPiecesThatShareARowLeftToRight) {
    const std::vector<TextPiece> pieces = {
        {cv::Rect2f(200, 10, 50, 20), "Ctrl+O", 0.8F},
        {cv::Rect2f(10, 12, 80, 20), "打开文件", 1.0F},
        {cv::Rect2f(10, 40, 80, 20), "保存", 0.9F},
        // Overlaps the first row by less than half of its height: a row of its own.
        {cv::Rect2f(300, 25, 40, 20), "x", 0.9F},
    };
    const std::vector<JoinedLine> lines = JoinLines(pieces);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].text, "打开文件 Ctrl+O");
    EXPECT_FLOAT_EQ(lines[0].score, 0.9F);
    EXPECT_EQ(lines[0].bounds, cv::Rect2f(10, 10, 240, 22));
    EXPECT_EQ(lines[1].text, "保存");
    EXPECT_EQ(lines[2].text, "x");
}

}  // namespace
}  // namespace quillorn::detail
