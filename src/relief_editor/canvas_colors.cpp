/*
 * Translates pen colours in steps: a name becomes a code, a code becomes one of the nine colour
 * constants, and a constant becomes a mask scalar. The mask functions find their entry by
 * comparing with those constants, so a new pen needs an entry in the word table, the switch and
 * both scalar tables. No state is kept between calls.
 */
#include "relief_editor/canvas_colors.h"

#include <array>
#include <utility>

using namespace canvas_colors;

int ColorCodeFromName(const std::string& name) {
    static constexpr std::array<std::pair<const char*, int>, 9> kWords{{{"white", 301},
                                                                        {"red", 303},
                                                                        {"blue", 304},
                                                                        {"green", 305},
                                                                        {"yellow", 306},
                                                                        {"cyan", 307},
                                                                        {"orange", 308},
                                                                        {"purple", 309},
                                                                        {"black", 302}}};
    // The match is case-sensitive and follows table order, not the position in the name: "red on
    // white" gives 301, while "Blue" matches nothing and ends as 303.
    for (const auto& [word, code] : kWords)
        if (name.find(word) != std::string::npos) return code;
    return 303;
}

RGBAColor PenColorForCode(int code, const RGBAColor& current) {
    switch (code) {
        case 302:
            return kBlack;
        case 303:
            return kRed;
        case 304:
            return kBlue;
        case 305:
            return kGreen;
        case 306:
            return kYellow;
        case 307:
            return kCyan;
        case 308:
            return kOrange;
        case 309:
            return kPurple;
        default:
            // For example, 300 returns `current` unchanged, while 301 and 310 both give white.
            return code <= 300 ? current : kWhite;
    }
}

cv::Scalar CanvasMaskScalar(const RGBAColor& color) {
    if (color == kWhite) return {240, 240, 240, 0};
    if (color == kBlack) return {0, 0, 0, 0};
    if (color == kRed) return {18, 18, 235, 0};
    if (color == kBlue) return {224, 131, 17, 0};
    if (color == kGreen) return {23, 190, 62, 0};
    if (color == kYellow) return {4, 254, 255, 0};
    if (color == kCyan) return {197, 200, 0, 0};
    if (color == kOrange) return {8, 128, 253, 0};
    if (color == kPurple) return {153, 49, 204, 0};
    // An unknown colour gets the same zeros as black, so a caller can't tell the two apart by the
    // result.
    return {0, 0, 0, 0};
}

// Red comes first here, so red is 255, 0, 0, while CanvasMaskScalar puts it in the third place;
// the two tables can't stand in for each other.
cv::Scalar OverlayMaskScalar(const RGBAColor& color) {
    if (color == kWhite) return {255, 255, 255, 0};
    if (color == kBlack) return {0, 0, 0, 0};
    if (color == kRed) return {255, 0, 0, 0};
    if (color == kGreen) return {0, 255, 0, 0};
    if (color == kBlue) return {0, 0, 255, 0};
    if (color == kYellow) return {255, 255, 0, 0};
    if (color == kPurple) return {153, 49, 204, 0};
    if (color == kOrange) return {255, 128, 8, 0};
    if (color == kCyan) return {0, 200, 197, 0};
    return {0, 0, 0, 0};
}
