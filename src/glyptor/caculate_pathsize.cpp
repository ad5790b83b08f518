/*
 * Rasterises each layer's loops into shared images, finds the parts too narrow for a square
 * kernel, and inserts points carrying a measured width into the loops there. SetMainImageSize must
 * come first, since without the images a layer is skipped. Each layer is drawn and filled, its
 * narrow parts are extracted, and then every loop segment is sampled against them; the results
 * collect in m_layerList. The images are overwritten from layer to layer, so the order of these
 * steps matters. A separate trace turns lit pixels into line pieces that can be drawn into the
 * size image.
 */
#include "glyptor/caculate_pathsize.h"

#include <cfloat>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "ipl_image_helpers.h"

using glyptor::AsMat;
using imgpro::L_LINE;
using imgpro::L_POINT;

namespace {

L_POINT MakePoint(float x, float y, int index) {
    L_POINT p;
    p.x = x;
    p.y = y;
    p.index = index;
    return p;
}

// k and b describe the perpendicular bisector, not the line itself. From (0,0) to (4,2) the middle
// is (2,1), k = -2 and b = 5. When y1 equals y2 the bisector is vertical, so k is FLT_MAX and b
// holds its x position instead.
L_LINE MakeLine(int x1, int y1, int x2, int y2) {
    L_LINE line;
    line.x1 = static_cast<float>(x1);
    line.y1 = static_cast<float>(y1);
    line.x2 = static_cast<float>(x2);
    line.y2 = static_cast<float>(y2);
    line.mid = MakePoint((line.x1 + line.x2) / 2, (line.y1 + line.y2) / 2, 0);
    if (line.y1 == line.y2) {
        line.k = FLT_MAX;
        line.b = line.mid.x;
    } else {
        line.k = -(line.x2 - line.x1) / (line.y2 - line.y1);
        line.b = line.mid.y - line.k * line.mid.x;
    }
    return line;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

CaculatePathsize::CaculatePathsize()
    : m_fReserved(0.5f),
      m_nImageWidth(1000),
      m_nImageHeight(1000),
      m_nScale(1),
      m_pLayerImage(nullptr),
      m_pThinImage(nullptr),
      m_pSegmentImage(nullptr),
      m_pPathImage(nullptr),
      m_pSizeImage(nullptr) {}

CaculatePathsize::~CaculatePathsize() {
    for (IplImage** image : {&m_pLayerImage, &m_pThinImage, &m_pSegmentImage, &m_pPathImage, &m_pSizeImage}) {
        glyptor::ReleaseImage(*image);
    }
}

bool CaculatePathsize::SetMainImageSize(float width, float height, int scale) {
    m_nScale = scale;
    // The extra pixel makes the far edge a valid index: width 100 at scale 2 gives 201 columns, 0
    // to 200. Doubles keep the product clear of integer overflow until the range is checked.
    const double w = static_cast<double>(width) * scale + 1;
    const double h = static_cast<double>(height) * scale + 1;
    for (IplImage** image : {&m_pLayerImage, &m_pThinImage, &m_pSegmentImage, &m_pPathImage, &m_pSizeImage}) {
        glyptor::ReleaseImage(*image);
    }
    // Written as a negated conjunction so that NaN, which fails every comparison, is rejected too.
    // The old images are already released by then.
    if (!(w >= 1 && h >= 1 && w < 1e5 && h < 1e5)) {
        return false;
    }
    m_nImageWidth = static_cast<int>(w);
    m_nImageHeight = static_cast<int>(h);
    m_pLayerImage = glyptor::NewImage(m_nImageWidth, m_nImageHeight, IPL_DEPTH_8U, 4);
    m_pThinImage = glyptor::NewImage(m_nImageWidth, m_nImageHeight, IPL_DEPTH_8U, 1);
    m_pSegmentImage = glyptor::NewImage(m_nImageWidth, m_nImageHeight, IPL_DEPTH_8U, 1);
    m_pPathImage = glyptor::NewImage(m_nImageWidth, m_nImageHeight, IPL_DEPTH_8U, 4);
    m_pSizeImage = glyptor::NewImage(m_nImageWidth, m_nImageHeight, IPL_DEPTH_8U, 4);
    return glyptor::HasPixels(m_pLayerImage);
}

float CaculatePathsize::CaculatePathssize(std::list<std::list<Loop>> layers, float f, int n) {
    m_layerList.clear();
    int index = 0;
    for (auto& layer : layers) {
        // The index advances even for a layer that drawLayer skips, so a stored index is the
        // position in the input.
        drawLayer(layer, index++, f, n);
    }
    return 0.1f;
}

void CaculatePathsize::drawLayer(std::list<Loop> loops, int layerIndex, float f, int n) {
    if (loops.empty() || !m_pLayerImage) {
        return;
    }
    cv::Mat layer = AsMat(m_pLayerImage);
    cv::Mat path = AsMat(m_pPathImage);
    layer.setTo(0);
    path.setTo(0);
    AsMat(m_pSegmentImage).setTo(0);
    const cv::Scalar white(255, 255, 255, 255);
    imgpro::LAYERLIST result;
    result.index = layerIndex;
    std::vector<std::vector<cv::Point>> corners;
    int kept = 0;
    for (const Loop& loop : loops) {
        if (loop.empty()) {
            continue;
        }
        imgpro::PATH_LOOP out;
        out.index = kept++;
        std::vector<cv::Point> poly;
        int j = 0;
        for (const L_POINT& p : loop) {
            const L_POINT scaled = MakePoint(p.x * m_nScale, p.y * m_nScale, j++);
            const cv::Point at(static_cast<int>(scaled.x), static_cast<int>(scaled.y));
            if (!poly.empty()) {
                cv::line(path, poly.back(), at, white, 1, cv::LINE_8);
                cv::line(layer, poly.back(), at, white, 1, cv::LINE_8);
            }
            poly.push_back(at);
            out.points.push_back(scaled);
        }
        // The first point is repeated at the end so that the segment walk below also covers the
        // closing edge. Its index is the number of input points: 4 for a square.
        L_POINT closing = out.points.front();
        closing.index = j;
        out.points.push_back(closing);
        cv::line(path, poly.back(), poly.front(), white, 1, cv::LINE_8);
        cv::line(layer, poly.back(), poly.front(), white, 1, cv::LINE_8);
        corners.push_back(std::move(poly));
        result.loops.push_back(std::move(out));
    }
    if (!corners.empty()) {
        // All loops go into one call because fillPoly then applies the even-odd rule: a loop
        // inside another becomes a hole. Filling them one by one would paint the holes white.
        cv::fillPoly(layer, corners, white);
    }
    // Needs the filled layer, and must run before the segments are sampled against the thin image
    // it writes.
    FindThePathNeedCaculate(f, n);
    for (imgpro::PATH_LOOP& loop : result.loops) {
        if (loop.points.empty()) {
            continue;
        }
        L_POINT previous = loop.points.front();
        for (auto it = std::next(loop.points.begin()); it != loop.points.end(); ++it) {
            // Copied before the call, which truncates *it in place. New points go in before it, so
            // the walk relies on insertion leaving the iterator valid and does not visit them.
            const L_POINT before = *it;
            FindDisAndInsertPoint(loop.points, previous, *it, it, 5);
            previous = before;
        }
    }
    m_layerList.push_back(std::move(result));
}

void CaculatePathsize::FindThePathNeedCaculate(float f, int n) {
    if (!m_pLayerImage || f <= 0.00001f || n <= 0) {
        return;
    }
    cv::Mat gray;
    cv::cvtColor(AsMat(m_pLayerImage), gray, cv::COLOR_BGRA2GRAY);
    cv::threshold(gray, gray, 125, 255, cv::THRESH_BINARY);
    // The kernel side in pixels, made odd so that it has a centre. Scale 10, f = 0.5 and n = 2
    // give 2 * 5 = 10, raised to 11. If scale times f is below 1 the side becomes 1, and nothing
    // counts as narrow.
    int k = n * static_cast<int>(static_cast<float>(m_nScale) * f);
    if (k % 2 == 0) {
        k += 1;
    }
    const cv::Mat element =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k), cv::Point(k / 2, k / 2));
    cv::Mat thin = AsMat(m_pThinImage);
    cv::erode(gray, thin, element, cv::Point(k / 2, k / 2), 1);
    cv::dilate(thin, thin, element, cv::Point(k / 2, k / 2), 1);
    // Erosion followed by dilation keeps what a k by k square can cover inside the shape;
    // subtracting that leaves the narrow parts at 255, the value crossedAt looks for.
    cv::subtract(gray, thin, thin);
}

// Samples the segment p1 to p2 every step pixels along its longer axis and inserts a point before
// position where it crosses a narrow part and a width is found. Both end points are truncated to
// whole pixels for the caller as well. True means the segment was examined, not that a point was
// inserted.
bool CaculatePathsize::FindDisAndInsertPoint(Loop& loop, L_POINT& p1, L_POINT& p2, Loop::iterator& position,
                                             int step) {
    if (!m_pSegmentImage || !m_pThinImage || step <= 0) {
        return false;
    }
    cv::Mat segment = AsMat(m_pSegmentImage);
    segment.setTo(0);
    cv::line(segment, cv::Point(static_cast<int>(p1.x), static_cast<int>(p1.y)),
             cv::Point(static_cast<int>(p2.x), static_cast<int>(p2.y)), cv::Scalar(255), 1, cv::LINE_8);
    // Starts from zeros because the masked copy writes only the pixels under the segment.
    cv::Mat crossed = cv::Mat::zeros(segment.size(), CV_8UC1);
    AsMat(m_pThinImage).copyTo(crossed, segment);
    p1.x = std::trunc(p1.x);
    p1.y = std::trunc(p1.y);
    p2.x = std::trunc(p2.x);
    p2.y = std::trunc(p2.y);
    L_POINT reference = p1;
    auto crossedAt = [&](int row, int col) {
        return row >= 0 && col >= 0 && row < crossed.rows && col < crossed.cols &&
               crossed.at<unsigned char>(row, col) == 255;
    };
    auto tryPoint = [&](int x, int y) {
        L_POINT candidate = MakePoint(static_cast<float>(x), static_cast<float>(y), 0);
        FindW(reference, candidate);
        // FindW stores w only when it meets the edge of the shape; a w within 1 of 9999 counts as
        // no width. The reference moves only to accepted points, so the next direction is taken
        // from the last one inserted.
        if (std::fabs(candidate.w - 9999.0f) >= 1) {
            loop.insert(position, candidate);
            reference = candidate;
        }
    };
    const int x1 = static_cast<int>(p1.x), y1 = static_cast<int>(p1.y);
    const int x2 = static_cast<int>(p2.x), y2 = static_cast<int>(p2.y);
    if (std::abs(x2 - x1) > std::abs(y2 - y1)) {
        const int dir = Sign(x2 - x1);
        // The end is excluded: from x = 0 to 12 with step 5 the samples are 0, 5 and 10. The inner
        // loop finds the row the drawn line has in that column.
        for (int x = x1; dir > 0 ? x < x2 : x > x2; x += dir * step) {
            for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
                if (crossedAt(y, x)) {
                    tryPoint(x, y);
                }
            }
        }
    } else if (y1 != y2) {
        const int dir = Sign(y2 - y1);
        for (int y = y1; dir > 0 ? y < y2 : y > y2; y += dir * step) {
            for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
                if (crossedAt(y, x)) {
                    tryPoint(x, y);
                }
            }
        }
    }
    return true;
}

// Measures from at to the first black layer pixel, on one side of the travel direction. Moving
// right it scans towards larger y: from (50,20) with black first at row 28, w is 8. Reversing the
// direction scans the other side. If no black pixel is met, w is left as it was.
void CaculatePathsize::FindW(L_POINT& from, L_POINT& at) {
    if (!m_pLayerImage || !m_pPathImage) {
        return;
    }
    cv::Mat path = AsMat(m_pPathImage);
    const cv::Point start(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
    cv::circle(path, start, 1, cv::Scalar(0, 0, 255, 0), 2);
    const int dx = static_cast<int>(at.x - from.x);
    const int dy = static_cast<int>(at.y - from.y);
    if (dx == 0 && dy == 0) {
        return;  // no direction to measure across
    }
    float sx = 0, sy = 0;
    bool axis = true;
    if (dy == 0) {
        sy = static_cast<float>(Sign(dx));
    } else if (dx == 0) {
        // The scan direction is the travel direction turned a quarter, (-dy, dx), reduced to
        // signs. A slanted segment steeper than 45 degrees is scanned horizontally, other slanted
        // ones diagonally.
        sx = static_cast<float>(-Sign(dy));
    } else if (std::abs(dx) < std::abs(dy)) {
        sx = static_cast<float>(-Sign(dy));
        axis = false;
    } else {
        sx = static_cast<float>(-Sign(dy));
        sy = static_cast<float>(Sign(dx));
        axis = false;
    }
    const cv::Mat layer = AsMat(m_pLayerImage);
    float x = at.x, y = at.y;
    // The search reaches six input units, since coordinates are already multiplied by the scale.
    const int steps = 6 * m_nScale;
    for (int i = 0; i < steps; ++i) {
        x += sx;
        y += sy;
        const int col = axis ? static_cast<int>(std::lround(x)) : static_cast<int>(x);
        const int row = axis ? static_cast<int>(std::lround(y)) : static_cast<int>(y);
        if (x < 0 || y < 0 || col >= layer.cols || row >= layer.rows) {
            return;
        }
        if (layer.at<cv::Vec4b>(row, col)[0] == 0) {
            const float ex = static_cast<float>(col) - std::round(at.x);
            const float ey = static_cast<float>(row) - std::round(at.y);
            at.w = std::sqrt(ex * ex + ey * ey);
            cv::line(path, start, cv::Point(col, row), cv::Scalar(0, 255, 0, 0), 1);
            return;
        }
    }
}

// Walks the connected pixels of value 255 and erases them from image. Here x means row and y means
// column. x0, y0 and counter belong to the caller, so a later call continues from the last anchor.
void CaculatePathsize::findDis(IplImage* image, std::list<L_LINE>& lines, int& x0, int& y0, int row, int col,
                               int prevRow, int prevCol, int& counter, int every) {
    if (!glyptor::HasPixels(image)) {
        return;
    }
    cv::Mat m = AsMat(image);
    auto inside = [&](int r, int c) { return r >= 0 && c >= 0 && r < m.rows && c < m.cols; };
    auto lit = [&](int r, int c) { return inside(r, c) && m.at<unsigned char>(r, c) == 255; };
    if (!inside(row, col)) {
        return;
    }
    // The depth-first trace on an explicit stack: a large region must not exhaust the
    // call stack. Each frame remembers which neighbour it checks next.
    struct Frame {
        int row, col, prevRow, prevCol;
        int next;
        bool lowerLeftLit;
    };
    // The order matters: entry 6 is the lower left and entry 7 the lower right, which is skipped
    // when the lower left was lit.
    static const int kOffsets[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    std::vector<Frame> stack;
    m.at<unsigned char>(row, col) = 0;
    auto enter = [&](int r, int c, int pr, int pc) {
        // A border pixel ends its branch: the piece from the anchor to the previous pixel is
        // stored unless they coincide, and no frame is pushed.
        const bool border = r == 0 || c == 0 || r == m.rows - 1 || c == m.cols - 1;
        if (border) {
            counter = 0;
            if (!(x0 == pr && y0 == pc)) {
                lines.push_back(MakeLine(x0, y0, pr, pc));
            }
            return;
        }
        // With every = 10 and counter at 0, the tenth pixel entered closes a piece and becomes the
        // new anchor.
        if (++counter == every) {
            counter = 0;
            lines.push_back(MakeLine(x0, y0, r, c));
            x0 = r;
            y0 = c;
        }
        stack.push_back(Frame{r, c, pr, pc, 0, false});
    };
    enter(row, col, prevRow, prevCol);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= 8) {
            stack.pop_back();
            continue;
        }
        const int k = top.next++;
        if (k == 7 && top.lowerLeftLit) {
            continue;
        }
        const int r = top.row + kOffsets[k][0];
        const int c = top.col + kOffsets[k][1];
        const bool isLit = lit(r, c);
        if (k == 6) {
            top.lowerLeftLit = isLit;
        }
        if (isLit) {
            // Cleared before it is entered, so no pixel is visited twice and the trace ends.
            m.at<unsigned char>(r, c) = 0;
            const int pr = top.row, pc = top.col;
            enter(r, c, pr, pc);  // may reallocate the stack: top is not used after this
        }
    }
}

void CaculatePathsize::CaculateSize(std::list<L_LINE> lines) {
    if (!m_pSizeImage) {
        return;
    }
    cv::Mat size = AsMat(m_pSizeImage);
    for (const L_LINE& line : lines) {
        // The coordinates are swapped because findDis stores rows in x, while cv::Point takes the
        // column first: x1 = 3, y1 = 40 is drawn at Point(40, 3).
        cv::line(size, cv::Point(static_cast<int>(line.y1), static_cast<int>(line.x1)),
                 cv::Point(static_cast<int>(line.y2), static_cast<int>(line.x2)),
                 cv::Scalar(255, 255, 255, 255), 1);
    }
}

bool CaculatePathsize::FindTheLinePoint(L_LINE line, L_POINT& p1, L_POINT& p2, int&, int&, int&, int&) {
    if (!m_pThinImage || !m_pSizeImage) {
        return false;
    }
    // Only the coordinates are written; the other fields of both points keep the caller's values.
    p1.x = line.x1;
    p1.y = line.y1;
    p2.x = line.x2;
    p2.y = line.y2;
    return true;
}
