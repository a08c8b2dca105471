#pragma once

// The model-independent steps of the PP-OCR pipeline: DB box extraction from the detector's
// probability map, reading order, box growth, CTC greedy decoding and the joining of boxes into
// lines. Pure functions over OpenCV matrices, tested without the models.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace quillorn::detail {

// Corners in the order top-left, top-right, bottom-right, bottom-left.
using Quad = std::array<cv::Point2f, 4>;

struct DbParams {
    float binaryThreshold = 0.3F;  // a pixel is text when its probability is above this
    float boxThreshold = 0.6F;     // a box is kept when the mean probability inside is this or more
    float unclipRatio = 1.5F;      // each side moves out by area * ratio / perimeter
    int maxCandidates = 1000;
};

struct DetectedBox {
    Quad corners;
    float score = 0;
};

// The ordered corners of the minimum-area rectangle of the points.
Quad OrderedCorners(const cv::RotatedRect& rect);

// DB post-processing of a [H, W] CV_32F probability map: boxes in the coordinates of the picture
// the map was made from (map coordinates times scaleX and scaleY), clamped to [0, width] x
// [0, height] of that picture, in no particular order.
std::vector<DetectedBox> ExtractBoxes(const cv::Mat& probability, const DbParams& params,
                                      float scaleX, float scaleY, cv::Size picture);

// Orders boxes by the top-left corner's y then x; neighbours whose top-left y differ by less than
// rowTolerance are ordered left to right.
void SortReadingOrder(std::vector<DetectedBox>& boxes, float rowTolerance = 10.0F);

// Moves every side of the box out by factor times its shorter side.
Quad GrowBox(const Quad& box, float factor);

// The width and height of the cut of a box: the longer of each pair of opposite sides.
cv::Size2f CutSize(const Quad& box);

struct CtcText {
    std::string text;  // UTF-8
    float score = 0;   // mean probability of the kept characters; 0 when there are none
};

// Greedy CTC over [steps, classes] probabilities: class 0 is the blank, class i the key i - 1,
// and a class past the keys is a space.
CtcText CtcGreedy(const float* probabilities, int steps, int classes,
                  const std::vector<std::string>& keys);

struct TextPiece {
    cv::Rect2f bounds;
    std::string text;
    float score = 0;
};

struct JoinedLine {
    cv::Rect2f bounds;
    std::string text;
    float score = 0;
};

// Joins pieces whose vertical extents overlap by more than half of the smaller height into lines,
// left to right with one space between pieces. Lines come in the order of their first piece.
std::vector<JoinedLine> JoinLines(const std::vector<TextPiece>& pieces);

}  // namespace quillorn::detail
