#include "ocrlocal/detail/ppocr_postprocess.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include <opencv2/imgproc.hpp>

namespace quillorn::detail {
namespace {

float Distance(cv::Point2f a, cv::Point2f b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Mean of the probability map inside the polygon, over the polygon's bounding box only.
float MeanInside(const cv::Mat& probability, const Quad& box) {
    float minX = box[0].x;
    float maxX = box[0].x;
    float minY = box[0].y;
    float maxY = box[0].y;
    for (const cv::Point2f& p : box) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int x0 = std::clamp(static_cast<int>(std::floor(minX)), 0, probability.cols - 1);
    const int x1 = std::clamp(static_cast<int>(std::ceil(maxX)), 0, probability.cols - 1);
    const int y0 = std::clamp(static_cast<int>(std::floor(minY)), 0, probability.rows - 1);
    const int y1 = std::clamp(static_cast<int>(std::ceil(maxY)), 0, probability.rows - 1);
    cv::Mat mask = cv::Mat::zeros(y1 - y0 + 1, x1 - x0 + 1, CV_8U);
    std::array<cv::Point, 4> polygon;
    for (std::size_t i = 0; i < box.size(); ++i) {
        polygon[i] = cv::Point(static_cast<int>(box[i].x) - x0, static_cast<int>(box[i].y) - y0);
    }
    cv::fillConvexPoly(mask, polygon.data(), static_cast<int>(polygon.size()), cv::Scalar(1));
    return static_cast<float>(
        cv::mean(probability(cv::Rect(x0, y0, mask.cols, mask.rows)), mask)[0]);
}

}  // namespace

Quad OrderedCorners(const cv::RotatedRect& rect) {
    std::array<cv::Point2f, 4> points;
    rect.points(points.data());
    std::sort(points.begin(), points.end(), [](cv::Point2f a, cv::Point2f b) { return a.x < b.x; });
    // Of the two leftmost points the upper one is the top-left, of the two rightmost the upper
    // one is the top-right.
    const auto [topLeft, bottomLeft] = points[0].y <= points[1].y ? std::pair(points[0], points[1])
                                                                  : std::pair(points[1], points[0]);
    const auto [topRight, bottomRight] = points[2].y <= points[3].y
                                             ? std::pair(points[2], points[3])
                                             : std::pair(points[3], points[2]);
    return {topLeft, topRight, bottomRight, bottomLeft};
}

std::vector<DetectedBox> ExtractBoxes(const cv::Mat& probability, const DbParams& params,
                                      float scaleX, float scaleY, cv::Size picture) {
    CV_Assert(probability.type() == CV_32F);
    cv::Mat bitmap;
    cv::compare(probability, params.binaryThreshold, bitmap, cv::CMP_GT);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bitmap, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (contours.size() > static_cast<std::size_t>(params.maxCandidates)) {
        contours.resize(static_cast<std::size_t>(params.maxCandidates));
    }
    std::vector<DetectedBox> boxes;
    for (const std::vector<cv::Point>& contour : contours) {
        const cv::RotatedRect rect = cv::minAreaRect(contour);
        if (std::min(rect.size.width, rect.size.height) < 3) {
            continue;
        }
        const Quad corners = OrderedCorners(rect);
        const float score = MeanInside(probability, corners);
        if (score < params.boxThreshold) {
            continue;
        }
        // For a rectangle, offsetting the polygon by d and taking the minimum-area rectangle of
        // the result grows each side by d.
        const float area = rect.size.width * rect.size.height;
        const float perimeter = 2 * (rect.size.width + rect.size.height);
        const float d = area * params.unclipRatio / perimeter;
        const cv::RotatedRect grown(
            rect.center, cv::Size2f(rect.size.width + 2 * d, rect.size.height + 2 * d), rect.angle);
        if (std::min(grown.size.width, grown.size.height) < 5) {
            continue;
        }
        DetectedBox box{OrderedCorners(grown), score};
        for (cv::Point2f& p : box.corners) {
            p.x = std::clamp(std::round(p.x * scaleX), 0.0F, static_cast<float>(picture.width));
            p.y = std::clamp(std::round(p.y * scaleY), 0.0F, static_cast<float>(picture.height));
        }
        const auto width = static_cast<int>(Distance(box.corners[0], box.corners[1]));
        const auto height = static_cast<int>(Distance(box.corners[0], box.corners[3]));
        if (width <= 3 || height <= 3) {
            continue;
        }
        boxes.push_back(box);
    }
    return boxes;
}

void SortReadingOrder(std::vector<DetectedBox>& boxes, float rowTolerance) {
    std::stable_sort(boxes.begin(), boxes.end(), [](const DetectedBox& a, const DetectedBox& b) {
        return a.corners[0].y != b.corners[0].y ? a.corners[0].y < b.corners[0].y
                                                : a.corners[0].x < b.corners[0].x;
    });
    for (std::size_t i = 0; i + 1 < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j > 0; --j) {
            const Quad& next = boxes[j].corners;
            const Quad& previous = boxes[j - 1].corners;
            if (std::abs(next[0].y - previous[0].y) < rowTolerance && next[0].x < previous[0].x) {
                std::swap(boxes[j], boxes[j - 1]);
            } else {
                break;
            }
        }
    }
}

Quad GrowBox(const Quad& box, float factor) {
    const cv::Size2f size = CutSize(box);
    const float d = factor * std::min(size.width, size.height);
    // Unit vectors along the top side and down the left side.
    cv::Point2f along = box[1] - box[0];
    cv::Point2f down = box[3] - box[0];
    const float alongLength = std::hypot(along.x, along.y);
    const float downLength = std::hypot(down.x, down.y);
    if (alongLength <= 0 || downLength <= 0) {
        return box;
    }
    along *= 1.0F / alongLength;
    down *= 1.0F / downLength;
    return {box[0] - d * along - d * down, box[1] + d * along - d * down,
            box[2] + d * along + d * down, box[3] - d * along + d * down};
}

cv::Size2f CutSize(const Quad& box) {
    return {std::max(Distance(box[0], box[1]), Distance(box[2], box[3])),
            std::max(Distance(box[0], box[3]), Distance(box[1], box[2]))};
}

CtcText CtcGreedy(const float* probabilities, int steps, int classes,
                  const std::vector<std::string>& keys) {
    CtcText result;
    double sum = 0;
    int count = 0;
    int previous = -1;
    for (int t = 0; t < steps; ++t) {
        const float* row = probabilities + static_cast<std::ptrdiff_t>(t) * classes;
        const int best = static_cast<int>(std::max_element(row, row + classes) - row);
        if (best != 0 && best != previous) {
            const auto index = static_cast<std::size_t>(best - 1);
            result.text += index < keys.size() ? keys[index] : std::string(" ");
            sum += row[best];
            ++count;
        }
        previous = best;
    }
    result.score = count == 0 ? 0.0F : static_cast<float>(sum / count);
    return result;
}

std::vector<JoinedLine> JoinLines(const std::vector<TextPiece>& pieces) {
    std::vector<std::vector<std::size_t>> groups;
    std::vector<cv::Rect2f> extents;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const cv::Rect2f& r = pieces[i].bounds;
        bool placed = false;
        for (std::size_t g = 0; g < groups.size() && !placed; ++g) {
            for (const std::size_t member : groups[g]) {
                const cv::Rect2f& other = pieces[member].bounds;
                const float overlap =
                    std::min(r.y + r.height, other.y + other.height) - std::max(r.y, other.y);
                if (overlap > 0.5F * std::min(r.height, other.height)) {
                    groups[g].push_back(i);
                    extents[g] |= r;
                    placed = true;
                    break;
                }
            }
        }
        if (!placed) {
            groups.push_back({i});
            extents.push_back(r);
        }
    }
    std::vector<JoinedLine> lines;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::vector<std::size_t>& members = groups[g];
        std::stable_sort(members.begin(), members.end(), [&pieces](std::size_t a, std::size_t b) {
            return pieces[a].bounds.x < pieces[b].bounds.x;
        });
        JoinedLine line;
        line.bounds = extents[g];
        double score = 0;
        for (const std::size_t member : members) {
            if (!line.text.empty()) {
                line.text += ' ';
            }
            line.text += pieces[member].text;
            score += pieces[member].score;
        }
        line.score = static_cast<float>(score / static_cast<double>(members.size()));
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace quillorn::detail
