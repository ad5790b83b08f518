/*
 * Scales by the smaller side ratio so that both sides fit: a 200 by 100 picture in 100 by 100
 * bounds becomes 100 by 50, with 25 free above and below.
 */
#include "relief_editor/canvas_geometry.h"

CGRect AspectFitRect(CGSize picture, const CGRect& bounds) {
    const CGPoint centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    if (!(picture.width > 0) || !(picture.height > 0)) return {centre, {0, 0}};
    const double scale = std::min(bounds.size.width / picture.width, bounds.size.height / picture.height);
    const CGSize size{picture.width * scale, picture.height * scale};
    return {{centre.x - size.width / 2, centre.y - size.height / 2}, size};
}
