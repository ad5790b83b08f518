// The shape generator object and the revolved shapes: cylinder, other shape (cup), cone
// and sphere. Each drawer lays out its rings once, builds its point grids, stitches them
// and frees them before it returns.

#include <algorithm>
#include <cmath>

#include "glyptor/shape_process.h"
#include "surface_emit.h"

using glyptor::EmitTriangle;
using glyptor::TruncCount;

namespace {

// Besides the trigonometry this value enters the point counts, which are truncated, so a longer
// constant could change the number of points on a ring.
constexpr double kPi = 3.14159;

CvPoint3D32f Pt(float x, float y, float z) {
    return cvPoint3D32f(x, y, z);
}

// (cos theta * radius, y, sin theta * radius), sine and cosine in double, stored as float.
CvPoint3D32f RingPoint(float thetaDeg, float radius, float y) {
    const double rad = thetaDeg * kPi / 180.0;
    const float c = static_cast<float>(std::cos(rad));
    const float s = static_cast<float>(std::sin(rad));
    return Pt(c * radius, y, s * radius);
}

// Ring stitching of band i of a grid with n points per ring, forward or reverse.
struct Rings {
    const std::vector<CvPoint3D32f>& g;
    int n;
    const CvPoint3D32f& at(int i, int j) const { return g[static_cast<size_t>(i) * n + j]; }
};

}  // namespace

CShap::CShap() = default;
CShap::~CShap() = default;

// N and M stay 0 until setImageSize is called, and the cylinder and the cone draw nothing with N =
// 0. k1 to k4 shape profile 7 and k5 to k10 profile 4 in getCurvedPoint.
shapeProcess::shapeProcess()
    : N(0), M(0), k1(1.5), k2(0.9), k3(3.5), k4(1.8), k5(0.1), k6(4.5), k7(3.5), k8(4.0), k9(3.0), k10(2.0) {}

shapeProcess::~shapeProcess() = default;

// The drawers that take no size of their own trust these numbers when they index the height grid,
// so the grid must have at least this many rows and columns.
void shapeProcess::setImageSize(int columns, int rows) {
    M = columns;
    N = rows;
}

// The four points must go round the quad in order. It is split along a to c, both halves keep the
// same turning direction, and the caller's order therefore decides which way the quad faces.
void shapeProcess::drawSlice(const CvPoint3D32f& a, const CvPoint3D32f& b, const CvPoint3D32f& c,
                             const CvPoint3D32f& d, std::vector<Surface>& surfaces,
                             IVSufaceDelegate* delegate) {
    EmitTriangle(a, b, c, surfaces, delegate);
    EmitTriangle(a, c, d, surfaces, delegate);
}

void shapeProcess::drawSliceCylinderBottom(const CvPoint3D32f& a, const CvPoint3D32f& b,
                                           const CvPoint3D32f& c, std::vector<Surface>& surfaces,
                                           IVSufaceDelegate* delegate) {
    EmitTriangle(a, b, c, surfaces, delegate);
}

// ---------------------------------------------------------------- cylinder

namespace {

struct CylinderLayout {
    float g = 0;  // ring spacing
    int rings = 0;
    float a = 0;  // angular step, degrees
    int n = 0;    // points per ring
    int i0 = 0;   // first picture ring
    bool ok = false;
};

// Computes the layout for both the point grid and the stitching, so their sizes agree. For radius
// 50, length 105, slice 1 and N = 200 the spacing is 0.5, which gives 210 rings; the step is about
// 1.146 degrees, which gives 314 points per ring, and i0 = max(4, 5) = 5.
CylinderLayout LayCylinder(float radius, float length, float slice, int N) {
    CylinderLayout lay;
    if (N <= 0 || radius <= 0 || slice <= 0) {
        return lay;
    }
    lay.g = (length - 5) / static_cast<float>(N);
    // Written as a negated comparison so that NaN is refused too, along with a length of 5 or
    // less, which leaves no positive spacing.
    if (!(lay.g > 0) || !TruncCount(length / lay.g, lay.rings)) {
        return lay;
    }
    // Converts the arc length slice at this radius into degrees.
    lay.a = static_cast<float>(slice * 180 / (kPi * radius));
    if (!(lay.a > 0) || !TruncCount(360 / lay.a, lay.n)) {
        return lay;
    }
    lay.i0 = std::max((lay.rings - N) / 2 - 1, 5);
    // Stitching joins neighbouring rings and neighbouring points, so it needs at least two of
    // each.
    lay.ok = lay.rings >= 2 && lay.n >= 2;
    return lay;
}

}  // namespace

// Fills both walls ring by ring in the index order that Rings expects. An invalid layout leaves
// the vectors empty.
void shapeProcess::getCyLinderPointMatrix(float radius, float length, float slice,
                                          std::vector<CvPoint3D32f>& outer, std::vector<CvPoint3D32f>& inner,
                                          float baseHeight, float reliefHeight, double** q) {
    const CylinderLayout lay = LayCylinder(radius, length, slice, N);
    outer.clear();
    inner.clear();
    if (!lay.ok) {
        return;
    }
    outer.reserve(static_cast<size_t>(lay.rings) * lay.n);
    inner.reserve(outer.capacity());
    // A full-height relief cuts reliefHeight deep, so this radius leaves a wall of baseHeight + 1
    // behind it. With radius 50, base 1 and relief 2 the deepest point is at 48 and the inner wall
    // at 46.
    const float innerRadius = radius - baseHeight - reliefHeight - 1;
    float y = 0;
    for (int i = 0; i < lay.rings; ++i, y += lay.g) {
        float theta = 0;
        for (int j = 0; j < lay.n; ++j, theta += lay.a) {
            float rOut = radius;
            // Skips the outermost rows and columns of the picture and keeps the index i - i0
            // between 1 and N - 2. Columns beyond the last point of the ring are cut off; on a
            // longer ring the remainder stays plain.
            if (lay.i0 < i && i < lay.i0 + N - 1 && 0 < j && j < M - 1) {
                rOut = radius - static_cast<float>(q[i - lay.i0][j] - baseHeight);
            }
            outer.push_back(RingPoint(theta, rOut, y));
            inner.push_back(RingPoint(theta, innerRadius, y));
        }
    }
}

// Stitches the outer and inner walls and joins them with a flat ring at each end, giving a closed
// tube. The result is 1 even when the layout is refused and nothing is drawn.
int shapeProcess::drawCylinder(float radius, float length, float slice, float baseHeight, float reliefHeight,
                               double** q, IVSufaceDelegate* delegate, std::vector<Surface>& surfaces) {
    const CylinderLayout lay = LayCylinder(radius, length, slice, N);
    if (!lay.ok || !q) {
        return 1;
    }
    std::vector<CvPoint3D32f> og, ig;
    getCyLinderPointMatrix(radius, length, slice, og, ig, baseHeight, reliefHeight, q);
    const Rings O{og, lay.n}, I{ig, lay.n};
    const int n = lay.n;
    for (int i = 0; i + 1 < lay.rings; ++i) {
        for (int j = 0; j + 1 < n; ++j) {
            // The outer quads face away from the axis. The inner ones below list their points the
            // other way round and face towards it.
            drawSlice(O.at(i, j), O.at(i + 1, j), O.at(i + 1, j + 1), O.at(i, j + 1), surfaces, delegate);
            drawSlice(I.at(i, j), I.at(i, j + 1), I.at(i + 1, j + 1), I.at(i + 1, j), surfaces, delegate);
        }
        // The last point of the ring is joined back to point 0. This strip also takes up the angle
        // lost when the number of points was truncated.
        drawSlice(O.at(i, n - 1), O.at(i + 1, n - 1), O.at(i + 1, 0), O.at(i, 0), surfaces, delegate);
        drawSlice(I.at(i, n - 1), I.at(i, 0), I.at(i + 1, 0), I.at(i + 1, n - 1), surfaces, delegate);
    }
    const int last = lay.rings - 1;
    for (int j = 0; j + 1 < n; ++j) {
        drawSlice(I.at(0, j), O.at(0, j), O.at(0, j + 1), I.at(0, j + 1), surfaces, delegate);
        drawSlice(I.at(last, j), I.at(last, j + 1), O.at(last, j + 1), O.at(last, j), surfaces, delegate);
    }
    drawSlice(I.at(0, n - 1), O.at(0, n - 1), O.at(0, 0), I.at(0, 0), surfaces, delegate);
    drawSlice(I.at(last, n - 1), I.at(last, 0), O.at(last, 0), O.at(last, n - 1), surfaces, delegate);
    return 1;
}

// ---------------------------------------------------------------- other shape (cup)

namespace {

struct CupLayout {
    float a = 0;
    int rings = 0;
    int n = 0;
    int k = 0;   // cap rings
    int h0 = 0;  // first picture ring
    int c = 0;   // last inner ring, closed by the inner cap
    bool ok = false;
};

// Here slice is both the ring spacing and the arc step. Length 100, slice 1, base 3 and N = 80
// give 100 rings, h0 = 20 / 2 - 1 = 9, k = 3 and c = 96, so the inner wall stops three rings
// before the outer one and leaves room for the closed end.
CupLayout LayCup(float radius, float length, float slice, float baseHeight, int N) {
    CupLayout lay;
    if (radius <= 0 || slice <= 0) {
        return lay;
    }
    lay.a = static_cast<float>(180 * slice / (kPi * radius));
    if (!TruncCount(length / slice, lay.rings) || !(lay.a > 0) || !TruncCount(360 / lay.a, lay.n) ||
        !TruncCount(std::max(0.0f, baseHeight / slice), lay.k)) {
        return lay;
    }
    lay.h0 = std::max((lay.rings - N) / 2 - 1, 0);
    lay.c = lay.rings - 1 - lay.k;
    // c is used as a ring index by the inner cap, so a base thicker than the whole length is
    // refused.
    lay.ok = lay.rings >= 2 && lay.n >= 2 && lay.c >= 0;
    return lay;
}

}  // namespace

// Finds the wall radius for this y from the profile, then places the outer and inner points around
// it. d is the relief at this point and goes to one of the two sides, depending on imageIn.
void shapeProcess::getCurvedPoint(float radius, float y, float angle, float d, float length,
                                  CvPoint3D32f& outer, CvPoint3D32f& inner, int profile, float baseHeight,
                                  float reliefHeight, bool imageIn) {
    float rp = radius;
    const float u = length != 0 ? y / length : 0;
    // A fourth-degree Bezier curve over y / length, with radii as control values. It starts at p0
    // and ends at p4: profile 7 with radius 40 runs from 60 at y = 0 to 40 at y = length and is
    // 85.75 halfway.
    auto bezier = [u](double p0, double p1, double p2, double p3, double p4) {
        const double v = 1 - u;
        return static_cast<float>(p0 * v * v * v * v + 4 * p1 * u * v * v * v + 6 * p2 * u * u * v * v +
                                  4 * p3 * u * u * u * v + p4 * u * u * u * u);
    };
    switch (profile) {
        case 7:
            rp = bezier(k1 * radius, k2 * radius, k3 * radius, k4 * radius, radius);
            break;
        case 4:
            rp = bezier(k5 * radius + k10 * reliefHeight, k6 * radius, k7 * radius, k8 * radius, k9 * radius);
            break;
        case 5:
            // Radius 50 gives 50 + 5 + 5 = 60 at y = 0 and 50 at y = 50.
            rp = radius + (radius - y) / 10 + (radius - y) * (radius - y) / 500;
            break;
        case 6:
            rp = radius + std::sqrt(std::max(0.0f, y));
            break;
        default:
            break;
    }
    float rOut, rIn;
    if (imageIn) {
        rOut = rp;
        // The relief grows outwards from the inner wall. As long as d is at most reliefHeight, the
        // wall stays at least 2 thick: with relief 3, d = 0 leaves 5 and d = 3 leaves 2.
        rIn = rp - (reliefHeight + 2) + d;
    } else {
        rOut = rp + d;
        rIn = rp - baseHeight;
    }
    outer = RingPoint(angle, rOut, y);
    inner = RingPoint(angle, rIn, y);
}

// Computes the same layout as drawOtherShape from the same arguments, which keeps the grid sizes
// in step with the stitching there.
void shapeProcess::getCuredPointMatrix(float radius, float length, float slice,
                                       std::vector<CvPoint3D32f>& outer, std::vector<CvPoint3D32f>& inner,
                                       int profile, float baseHeight, float reliefHeight, double** q,
                                       bool imageIn) {
    const CupLayout lay = LayCup(radius, length, slice, baseHeight, N);
    outer.clear();
    inner.clear();
    if (!lay.ok) {
        return;
    }
    outer.resize(static_cast<size_t>(lay.rings) * lay.n);
    inner.resize(outer.size());
    float y = 0;
    for (int i = 0; i < lay.rings; ++i, y += slice) {
        float theta = 0;
        for (int j = 0; j < lay.n; ++j, theta += lay.a) {
            float d = 0;
            // The comparison with baseHeight keeps cleared cells at d = 0; without it, a height of
            // 0 would give a negative relief. The other bounds leave out the picture's border and
            // keep the row index within 1 to N - 2.
            if (lay.h0 < i && i < lay.h0 + N - 1 && 0 < j && j < M - 1 && q[i - lay.h0][j] > baseHeight) {
                // The relief is cut to whole units: a height of 3.7 on a base of 1 gives 2.7 and
                // is stored as 2.
                d = std::trunc(static_cast<float>(q[i - lay.h0][j] - baseHeight));
            }
            const size_t at = static_cast<size_t>(i) * lay.n + j;
            getCurvedPoint(radius, y, theta, d, length, outer[at], inner[at], profile, baseHeight,
                           reliefHeight, imageIn);
        }
    }
}

// Draws a vessel that is open at y = 0 and closed at the far end. The outer wall runs over all
// rings, the inner one only to ring c, and a flat ring joins the two at the opening.
int shapeProcess::drawOtherShape(float radius, float length, float slice, int profile, float baseHeight,
                                 float reliefHeight, double** q, IVSufaceDelegate* delegate,
                                 std::vector<Surface>& surfaces, bool imageIn) {
    const CupLayout lay = LayCup(radius, length, slice, baseHeight, N);
    if (!lay.ok || !q) {
        return 1;
    }
    std::vector<CvPoint3D32f> og, ig;
    getCuredPointMatrix(radius, length, slice, og, ig, profile, baseHeight, reliefHeight, q, imageIn);
    const Rings O{og, lay.n}, I{ig, lay.n};
    const int n = lay.n;
    const int last = lay.rings - 1;
    const int c = lay.c;
    // The inner wall ends at ring c, where its cap closes it.
    for (int i = 0; i + 1 < lay.rings; ++i) {
        const bool innerBand = i < c;
        for (int j = 0; j + 1 < n; ++j) {
            drawSlice(O.at(i, j), O.at(i + 1, j), O.at(i + 1, j + 1), O.at(i, j + 1), surfaces, delegate);
            if (innerBand) {
                drawSlice(I.at(i, j), I.at(i, j + 1), I.at(i + 1, j + 1), I.at(i + 1, j), surfaces, delegate);
            }
        }
        drawSlice(O.at(i, n - 1), O.at(i + 1, n - 1), O.at(i + 1, 0), O.at(i, 0), surfaces, delegate);
        if (innerBand) {
            drawSlice(I.at(i, n - 1), I.at(i, 0), I.at(i + 1, 0), I.at(i + 1, n - 1), surfaces, delegate);
        }
    }
    // Centre points of the two caps. Each cap is a fan of triangles around its centre; the
    // distance between the centres is the thickness of the closed end.
    const CvPoint3D32f top = Pt(0, length, 0);
    const CvPoint3D32f bottom = Pt(0, length - baseHeight, 0);
    for (int j = 0; j + 1 < n; ++j) {
        // The outer cap faces away from the vessel and the inner one into the hollow, hence the
        // different place of the centre point in the two calls.
        drawSliceCylinderBottom(O.at(last, j), top, O.at(last, j + 1), surfaces, delegate);
        drawSliceCylinderBottom(I.at(c, j), I.at(c, j + 1), bottom, surfaces, delegate);
        drawSlice(I.at(0, j), O.at(0, j), O.at(0, j + 1), I.at(0, j + 1), surfaces, delegate);
    }
    drawSliceCylinderBottom(O.at(last, n - 1), top, O.at(last, 0), surfaces, delegate);
    drawSliceCylinderBottom(I.at(c, n - 1), I.at(c, 0), bottom, surfaces, delegate);
    drawSlice(I.at(0, n - 1), O.at(0, n - 1), O.at(0, 0), I.at(0, 0), surfaces, delegate);
    return 1;
}

// ---------------------------------------------------------------- cone

namespace {

// The wall radius falls linearly from rmax at y = 0 to zero at y = apex.
struct ConeLayout {
    float lc = 0;  // usable length
    float g = 0;
    int rings = 0;
    float a = 0;
    int n = 0;
    float rmax = 0;
    float apex = 0;  // apex distance H
    int s0 = 0;
    bool ok = false;
    float radiusAt(float y) const { return rmax * (apex - y) / apex; }
};

// The parameter order is width, length, depth, while the point functions below take depth before
// length. For width 100, depth 60, length 110, margins of 5 and N = 100 the spacing is 1, which
// gives 110 rings and 314 points per ring.
ConeLayout LayCone(float width, float length, float depth, float mt, float mb, int N) {
    ConeLayout lay;
    if (N <= 0 || width <= 0) {
        return lay;
    }
    // Margins larger than the length would leave no room for the picture, so the length becomes
    // twice their sum and half of it remains for the rows. A length equal to the margins is not
    // replaced and is refused by the spacing test.
    lay.lc = length - mt - mb < 0 ? 2 * (mt + mb) : length;
    lay.g = (lay.lc - mt - mb) / static_cast<float>(N);
    if (!(lay.g > 0) || !TruncCount(lay.lc / lay.g, lay.rings)) {
        return lay;
    }
    // The angular step makes an arc on a circle of diameter width as long as the ring spacing, so
    // picture cells come out about square there.
    lay.a = static_cast<float>(lay.g * 360 / (kPi * width));
    if (!(lay.a > 0) || !TruncCount(360 / lay.a, lay.n)) {
        return lay;
    }
    lay.rmax = std::max(width, depth) / 2;
    const float rmin = std::min(width, depth) / 2;
    // Equal width and depth make no taper (the apex is at infinity): no cone.
    if (!(lay.rmax > 0) || !(rmin < lay.rmax)) {
        return lay;
    }
    const float k = rmin / lay.rmax;
    // Similar triangles give the apex. With radii 50 and 30 over a length of 110, k = 0.6 and the
    // apex is at 110 + 66 / 0.4 = 275; radiusAt(110) = 50 * 165 / 275 = 30, as it should be.
    lay.apex = lay.lc + k * lay.lc / (1 - k);
    if (!(lay.apex > 0) || !std::isfinite(lay.apex)) {
        return lay;
    }
    const float first = std::max(static_cast<float>((lay.rings - N) / 2 - 1), mb / lay.g);
    // Converting a float outside the range of int is undefined, so extreme values are refused
    // before the cast.
    if (!std::isfinite(first) || std::fabs(first) > 1e8) {
        return lay;
    }
    lay.s0 = static_cast<int>(first);
    lay.ok = lay.rings >= 2 && lay.n >= 2;
    return lay;
}

}  // namespace

namespace {

// The cone's relief grid and its two shell rings; `outward` raises the picture out of the
// wall with the shell inside it, otherwise the picture sinks in and the shell lies outside.
void ConeGrids(const ConeLayout& lay, int N, int M, float mr, float baseHeight, double** q, bool outward,
               std::vector<CvPoint3D32f>& rim, std::vector<CvPoint3D32f>& relief) {
    rim.clear();
    relief.clear();
    if (!lay.ok) {
        return;
    }
    // One sign serves both placements: it turns the relief outwards or inwards and puts the shell
    // on the opposite side of the wall.
    const float side = outward ? 1.0f : -1.0f;
    relief.resize(static_cast<size_t>(lay.rings) * lay.n);
    rim.resize(2 * static_cast<size_t>(lay.n));
    const float yTop = static_cast<float>(lay.rings - 1) * lay.g;
    for (int i = 0; i < lay.rings; ++i) {
        // Rings are stored from the highest y down to 0 and angles from the largest to 0, so the
        // first picture row lies near the narrow end.
        const float y = static_cast<float>(lay.rings - 1 - i) * lay.g;
        for (int c = 0; c < lay.n; ++c) {
            const float theta = static_cast<float>(lay.n - 1 - c) * lay.a;
            float h = 0;
            // Cleared cells hold 0 and keep the plain wall. Without that test they would get h =
            // -baseHeight and leave a step in the wall.
            if (lay.s0 < i && i < lay.s0 + N - 1 && 1 <= c && c <= M - 2 && q[i - lay.s0][c] != 0) {
                h = static_cast<float>(q[i - lay.s0][c] - baseHeight);
            }
            relief[static_cast<size_t>(i) * lay.n + c] = RingPoint(theta, lay.radiusAt(y) + side * h, y);
        }
    }
    for (int c = 0; c < lay.n; ++c) {
        const float theta = static_cast<float>(lay.n - 1 - c) * lay.a;
        // The shell needs only these two rings because its side is straight. The first n entries
        // are the ring at the top, the next n the one at y = 0.
        rim[c] = RingPoint(theta, lay.radiusAt(yTop) - side * mr, yTop);
        rim[lay.n + c] = RingPoint(theta, lay.rmax - side * mr, 0);
    }
}

}  // namespace

// The picture sinks into the wall and the shell lies mr outside it. Note that LayCone takes length
// before depth, so the arguments change places in the call.
void shapeProcess::getConePointMatrixInside(float width, float depth, float length, float, float mr, float mt,
                                            float, float mb, std::vector<CvPoint3D32f>& rim,
                                            std::vector<CvPoint3D32f>& relief, float baseHeight, float,
                                            double** q) {
    ConeGrids(LayCone(width, length, depth, mt, mb, N), N, M, mr, baseHeight, q, false, rim, relief);
}

// The counterpart with the picture raised out of the wall and the shell mr inside it; the layout
// and the grid order are the same.
void shapeProcess::getConePointMatrixOutside(float width, float depth, float length, float, float mr,
                                             float mt, float, float mb, std::vector<CvPoint3D32f>& rim,
                                             std::vector<CvPoint3D32f>& relief, float baseHeight, float,
                                             double** q) {
    ConeGrids(LayCone(width, length, depth, mt, mb, N), N, M, mr, baseHeight, q, true, rim, relief);
}

// Only the sign of ml matters: negative sinks the picture in, zero or positive raises it. The ring
// spacing follows from the picture rows and the usable length, not from slice. Returns 1 whether
// or not a cone was drawn.
int shapeProcess::drawCone(float width, float length, float depth, float slice, float mr, float mt, float ml,
                           float mb, float baseHeight, float reliefHeight, double** q,
                           IVSufaceDelegate* delegate, std::vector<Surface>& surfaces) {
    const ConeLayout lay = LayCone(width, length, depth, mt, mb, N);
    if (!lay.ok || !q) {
        return 1;
    }
    std::vector<CvPoint3D32f> rim, relief;
    if (ml < 0) {
        getConePointMatrixInside(width, depth, length, slice, mr, mt, ml, mb, rim, relief, baseHeight,
                                 reliefHeight, q);
    } else {
        getConePointMatrixOutside(width, depth, length, slice, mr, mt, ml, mb, rim, relief, baseHeight,
                                  reliefHeight, q);
    }
    const int n = lay.n;
    const Rings G{relief, n};
    const CvPoint3D32f* B0 = rim.data();
    // The second half of rim. An accepted layout guarantees 2 * n entries, so both pointers are
    // valid for n points.
    const CvPoint3D32f* B1 = rim.data() + n;
    for (int i = 0; i + 1 < lay.rings; ++i) {
        for (int j = 0; j + 1 < n; ++j) {
            drawSlice(G.at(i, j), G.at(i + 1, j), G.at(i + 1, j + 1), G.at(i, j + 1), surfaces, delegate);
            // The shell is a single band, so it is drawn only during the first pass over the
            // rings.
            if (i == 0) {
                drawSlice(B0[j], B0[j + 1], B1[j + 1], B1[j], surfaces, delegate);
            }
        }
        drawSlice(G.at(i, n - 1), G.at(i + 1, n - 1), G.at(i + 1, 0), G.at(i, 0), surfaces, delegate);
    }
    drawSlice(B0[n - 1], B0[0], B1[0], B1[n - 1], surfaces, delegate);
    const int last = lay.rings - 1;
    for (int j = 0; j + 1 < n; ++j) {
        // The two end faces join the shell to the first and the last relief ring, closing the body
        // at the top and at y = 0.
        drawSlice(B0[j], G.at(0, j), G.at(0, j + 1), B0[j + 1], surfaces, delegate);
        drawSlice(B1[j], B1[j + 1], G.at(last, j + 1), G.at(last, j), surfaces, delegate);
    }
    drawSlice(B0[n - 1], G.at(0, n - 1), G.at(0, 0), B0[0], surfaces, delegate);
    drawSlice(B1[n - 1], B1[0], G.at(last, 0), G.at(last, n - 1), surfaces, delegate);
    return 1;
}

// ---------------------------------------------------------------- sphere

void shapeProcess::getBallPoint(float radius, float polar, float azimuth, float height, CvPoint3D32f& out) {
    const double p = polar * kPi / 180.0;
    const double a = azimuth * kPi / 180.0;
    const float cosA = static_cast<float>(std::cos(a)), sinA = static_cast<float>(std::sin(a));
    const float cosP = static_cast<float>(std::cos(p)), sinP = static_cast<float>(std::sin(p));
    out = Pt(cosA * sinP * radius, sinA * sinP * radius, cosP * (height + radius));
}

// The height is taken off the radius, so it cuts inwards: radius 50 and height 2 give a point at
// distance 48 from the axis.
void shapeProcess::getCylinderPoint(float radius, float y, float angle, float height, CvPoint3D32f& out) {
    out = RingPoint(angle, radius - height, y);
}

// Fills a polar by azimuth grid and lays the picture on a part of it. The size of q comes from
// rows and columns, not from N and M, and a null q gives a plain sphere. False means that the step
// was unusable or that there was not enough memory.
bool shapeProcess::getPointMatrix(float radius, float step, int rows, int columns, double** q,
                                  std::vector<CvPoint3D32f>& points) {
    int C = 0, Rw = 0;
    if (!(step > 0) || !TruncCount(360 / step, C) || !TruncCount(180 / step, Rw)) {
        return false;
    }
    try {
        points.assign(static_cast<size_t>(Rw) * C, Pt(0, 0, 0));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The picture starts one fifth of the way along both angles. A step of 2 degrees gives 90
    // rings of 180 points, so ri = 18 and ci = 36, and q[0][0] lands at polar 36 and azimuth 72
    // degrees. Rows and columns that run past the grid are cut off.
    const int ri = Rw / 5, ci = C / 5;
    float theta = 0;
    for (int i = 0; i < Rw; ++i, theta += step) {
        float phi = 0;
        for (int j = 0; j < C; ++j, phi += step) {
            float h = 0;
            if (q && ri <= i && i < rows + ri && ci <= j && j < columns + ci) {
                h = static_cast<float>(q[i - ri][j - ci]);
            }
            getBallPoint(radius, theta, phi, h, points[static_cast<size_t>(i) * C + j]);
        }
    }
    return true;
}

// Returns 0 when no points could be made, whereas the other drawers in this group report 1 even
// when they refuse their input.
int shapeProcess::drawSphere(float radius, float step, int rows, int columns, double** q,
                             IVSufaceDelegate* delegate, std::vector<Surface>& surfaces) {
    std::vector<CvPoint3D32f> points;
    if (!getPointMatrix(radius, step, rows, columns, q, points)) {
        return 0;
    }
    // Must truncate in the same way as getPointMatrix, because C is the ring length used to index
    // its points. The casts are in range, since that call has already accepted the step.
    const int C = static_cast<int>(360 / step);
    const int Rw = static_cast<int>(180 / step);
    if (C < 2) {
        return 1;
    }
    const Rings G{points, C};
    for (int i = 0; i + 1 < Rw; ++i) {
        for (int j = 0; j + 1 < C; ++j) {
            drawSlice(G.at(i, j), G.at(i + 1, j), G.at(i + 1, j + 1), G.at(i, j + 1), surfaces, delegate);
        }
        // Joins the last azimuth back to the first, so that each band goes all the way round.
        drawSlice(G.at(i, C - 1), G.at(i + 1, C - 1), G.at(i + 1, 0), G.at(i, 0), surfaces, delegate);
    }
    return 1;
}
