#include "shell/picture_area.h"

#include <algorithm>

namespace picture_area {

CGRect ImagePageFrame(double contentWidth, double contentHeight) {
    return {{0, 0}, {contentWidth * 0.5, std::max(contentHeight - kMainPageBarHeight, 0.0)}};
}

CGRect BackgroundFrame(const CGRect& page, double heightFactor) {
    const double w = page.size.width, h = page.size.height;
    return {{w * 0.16, h * 0.344 * heightFactor}, {w * 0.794, h * 0.637 * heightFactor}};
}

CGRect AspectFit(const CGRect& frame, CGSize picture) {
    if (!(picture.width > 0) || !(picture.height > 0)) return {frame.origin, {0, 0}};
    const double scale =
        static_cast<float>(std::min(frame.size.width / picture.width, frame.size.height / picture.height));
    const double width = scale * picture.width, height = scale * picture.height;
    const double x = static_cast<float>(frame.origin.x + (frame.size.width - width) * 0.5);
    const double y = static_cast<float>(frame.origin.y + (frame.size.height - height) * 0.5);
    return {{std::max(x, 0.0), std::max(y, 0.0)}, {width, height}};
}

RGBAColor ThemeColour(const std::string& theme) {
    if (theme == "color-default") return {0.145, 0.145, 0.145, 1};
    if (theme == "color-one") return {0.14, 0.14, 0.227, 1};
    return {0.79, 0.79, 0.79, 1};
}

CGRect Flipped(const CGRect& rect, double height) {
    return {{rect.origin.x, height - rect.origin.y - rect.size.height}, rect.size};
}

}  // namespace picture_area
