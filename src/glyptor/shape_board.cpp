// Board and text shapes: the height grid triangulated directly, rows along x and columns
// along y. A height is present when |h| > 1e-6.

#include <cmath>

#include "glyptor/shape_process.h"
#include "surface_emit.h"

using glyptor::EmitTriangle;

namespace {

// Cells cleared by the border or the mask hold exactly 0 and fail this test, while even a thin
// substrate of 0.001 passes.
bool Present(double h) {
    return std::fabs(h) > 1e-6;
}

// Maps grid corners to points: top P, bottom B and wall top T.
struct CornerMap {
    ShapeParameter** par;
    double** q;
    double sx;  // x per row
    double sy;  // y per column

    // Normalises the stored direction, so that a height is a true distance along it. A zero vector
    // has no direction and falls back to straight up, which also avoids a division by zero.
    void dir(int r, int c, float& ux, float& uy, float& uz, float& w) const {
        const ShapeParameter& sp = par[r][c];
        const float len = std::sqrt(sp.dirX * sp.dirX + sp.dirY * sp.dirY + sp.dirZ * sp.dirZ);
        if (len > 0) {
            ux = sp.dirX / len;
            uy = sp.dirY / len;
            uz = sp.dirZ / len;
        } else {
            ux = uy = 0;
            uz = 1;
        }
        w = sp.baseZ;
    }
    // Moves the corner along its direction by the height. With direction (0, 3, 4) and h = 10 the
    // unit vector is (0, 0.6, 0.8), so the point shifts by 6 in y and rises by 8 above the base.
    CvPoint3D32f Top(int r, int c) const {
        float ux, uy, uz, w;
        dir(r, c, ux, uy, uz, w);
        const double h = q[r][c];
        return cvPoint3D32f(r * sx + ux * h, c * sy + uy * h, w + uz * h);
    }
    CvPoint3D32f Bottom(int r, int c) const {
        float ux, uy, uz, w;
        dir(r, c, ux, uy, uz, w);
        return cvPoint3D32f(r * sx, c * sy, w);
    }
    // Keeps the x and y of the bottom point and takes only the z part of the height, so a wall
    // stands vertical even where the direction is tilted.
    CvPoint3D32f Wall(int r, int c) const {
        float ux, uy, uz, w;
        dir(r, c, ux, uy, uz, w);
        return cvPoint3D32f(r * sx, c * sy, w + uz * q[r][c]);
    }
};

// The board's scale; false when the content rectangle has no rows or no columns (an
// empty picture leaves it at its start values), where the scale is undefined.
bool BoardScale(float w, float l, int r0, int c0, int r1, int c1, double& sx, double& sy) {
    // The subtraction is done in long long because an empty rectangle holds INT_MIN and INT_MAX,
    // whose difference overflows an int.
    const long long rows = static_cast<long long>(r1) - r0;
    const long long cols = static_cast<long long>(c1) - c0;
    if (rows <= 0 || cols <= 0) {
        return false;
    }
    // The length l is spread over the rows and the width w over the columns: rows 1 to 101 with l
    // = 50 give 0.5 per row. The rectangle sets only the scale; points are still counted from row
    // 0 and column 0 of the grid.
    sx = static_cast<double>(l) / static_cast<double>(rows);
    sy = static_cast<double>(w) / static_cast<double>(cols);
    return true;
}

// The corners of cell (r, c): 00, 10, 11, 01.
struct Cell {
    bool p00, p10, p11, p01;
    int count() const { return p00 + p10 + p11 + p01; }
};

// Reads one row and one column ahead, so callers must stop at r = N - 2 and c = M - 2.
Cell CellAt(double** q, int r, int c) {
    return Cell{Present(q[r][c]), Present(q[r + 1][c]), Present(q[r + 1][c + 1]), Present(q[r][c + 1])};
}

}  // namespace

// A triangle is drawn as soon as one of its corners is present, so the relief slopes down to
// height 0 around its outline. There the top and bottom points coincide, and the board closes
// without side walls. This relies on a zero border in the grid, as AddShapeHeight leaves it. The
// result is 1 even when nothing was drawn.
int shapeProcess::drawBoard(ShapeParameter** par, float w, float l, int r0, int c0, int r1, int c1,
                            double** q, IVSufaceDelegate* delegate, std::vector<Surface>& surfaces) {
    double sx = 0, sy = 0;
    if (!par || !q || N < 2 || M < 2 || !BoardScale(w, l, r0, c0, r1, c1, sx, sy)) {
        return 1;
    }
    const CornerMap map{par, q, sx, sy};
    for (int r = 0; r + 1 < N; ++r) {
        for (int c = 0; c + 1 < M; ++c) {
            const Cell k = CellAt(q, r, c);
            if (k.p00 || k.p10 || k.p11) {
                EmitTriangle(map.Top(r, c), map.Top(r + 1, c), map.Top(r + 1, c + 1), surfaces, delegate);
            }
            if (k.p00 || k.p11 || k.p01) {
                EmitTriangle(map.Top(r, c), map.Top(r + 1, c + 1), map.Top(r, c + 1), surfaces, delegate);
            }
        }
    }
    AddBottomSurfaces(par, w, l, r0, c0, r1, c1, q, surfaces, delegate);
    return 1;
}

// Uses the same scale, diagonal and corner tests as the top in drawBoard; a difference in any of
// them would open gaps at the outline. The corners run the other way round, so that these
// triangles face down.
void shapeProcess::AddBottomSurfaces(ShapeParameter** par, float w, float l, int r0, int c0, int r1, int c1,
                                     double** q, std::vector<Surface>& surfaces, IVSufaceDelegate* delegate) {
    double sx = 0, sy = 0;
    if (!par || !q || N < 2 || M < 2 || !BoardScale(w, l, r0, c0, r1, c1, sx, sy)) {
        return;
    }
    const CornerMap map{par, q, sx, sy};
    for (int r = 0; r + 1 < N; ++r) {
        for (int c = 0; c + 1 < M; ++c) {
            const Cell k = CellAt(q, r, c);
            if (k.p00 || k.p10 || k.p11) {
                EmitTriangle(map.Bottom(r, c), map.Bottom(r + 1, c + 1), map.Bottom(r + 1, c), surfaces,
                             delegate);
            }
            if (k.p00 || k.p11 || k.p01) {
                EmitTriangle(map.Bottom(r, c), map.Bottom(r, c + 1), map.Bottom(r + 1, c + 1), surfaces,
                             delegate);
            }
        }
    }
}

// Unlike the board, a triangle needs all three of its corners, so the letters end abruptly and
// need walls. The grid is used at one unit per cell; w, l and the rectangle do not affect the
// points.
int shapeProcess::drawTEXT(ShapeParameter** par, float w, float l, int r0, int c0, int r1, int c1, double** q,
                           IVSufaceDelegate* delegate, std::vector<Surface>& surfaces) {
    if (!par || !q || N < 2 || M < 2) {
        return 1;
    }
    const CornerMap map{par, q, 1.0, 1.0};
    for (int r = 0; r + 1 < N; ++r) {
        for (int c = 0; c + 1 < M; ++c) {
            const Cell k = CellAt(q, r, c);
            const auto P00 = map.Top(r, c), P10 = map.Top(r + 1, c), P11 = map.Top(r + 1, c + 1),
                       P01 = map.Top(r, c + 1);
            if (k.count() == 4) {
                EmitTriangle(P00, P10, P11, surfaces, delegate);
                EmitTriangle(P00, P11, P01, surfaces, delegate);
            } else if (k.count() == 3) {
                // Three corners leave a single triangle, chosen by the missing corner. The order
                // of its points keeps it facing up like the full cells.
                if (!k.p01) {
                    EmitTriangle(P00, P10, P11, surfaces, delegate);
                } else if (!k.p11) {
                    EmitTriangle(P00, P10, P01, surfaces, delegate);
                } else if (!k.p10) {
                    EmitTriangle(P00, P11, P01, surfaces, delegate);
                } else {
                    EmitTriangle(P10, P11, P01, surfaces, delegate);
                }
            }
        }
    }
    AddBottomSurfacesTEXT(par, w, l, r0, c0, r1, c1, q, surfaces, delegate);
    AddSideSurfacesTEXT(par, w, l, r0, c0, r1, c1, q, surfaces, delegate);
    return 1;
}

// Repeats the choice of triangles made in drawTEXT with the point order reversed, so each top
// triangle has a bottom one beneath it.
void shapeProcess::AddBottomSurfacesTEXT(ShapeParameter** par, float, float, int, int, int, int, double** q,
                                         std::vector<Surface>& surfaces, IVSufaceDelegate* delegate) {
    if (!par || !q || N < 2 || M < 2) {
        return;
    }
    const CornerMap map{par, q, 1.0, 1.0};
    for (int r = 0; r + 1 < N; ++r) {
        for (int c = 0; c + 1 < M; ++c) {
            const Cell k = CellAt(q, r, c);
            if (k.count() < 3) {
                continue;
            }
            const auto B00 = map.Bottom(r, c), B10 = map.Bottom(r + 1, c), B11 = map.Bottom(r + 1, c + 1),
                       B01 = map.Bottom(r, c + 1);
            bool emitted = false;
            if (k.p00 && k.p10 && k.p11) {
                EmitTriangle(B00, B11, B10, surfaces, delegate);
                emitted = true;
            }
            if (k.p00 && k.p11 && k.p01) {
                EmitTriangle(B00, B01, B11, surfaces, delegate);
                emitted = true;
            }
            // The two tests above cover full cells and cells missing 01 or 10. What remains is a
            // cell without 11 or without 00, whose triangle lies across the other diagonal.
            if (!emitted) {
                if (k.p00 && k.p10 && k.p01) {
                    EmitTriangle(B00, B01, B10, surfaces, delegate);
                } else if (k.p01 && k.p10 && k.p11) {
                    EmitTriangle(B01, B11, B10, surfaces, delegate);
                }
            }
        }
    }
}

// Closes the gap between top and bottom where the shape ends inside a cell. Full cells get no
// wall, not even at the edge of the grid, so the shape stays closed only if the border heights are
// 0.
void shapeProcess::AddSideSurfacesTEXT(ShapeParameter** par, float, float, int, int, int, int, double** q,
                                       std::vector<Surface>& surfaces, IVSufaceDelegate* delegate) {
    if (!par || !q || N < 2 || M < 2) {
        return;
    }
    const CornerMap map{par, q, 1.0, 1.0};
    for (int r = 0; r + 1 < N; ++r) {
        for (int c = 0; c + 1 < M; ++c) {
            const Cell k = CellAt(q, r, c);
            const int n = k.count();
            if (n != 2 && n != 3) {
                continue;
            }
            const auto B00 = map.Bottom(r, c), B10 = map.Bottom(r + 1, c), B11 = map.Bottom(r + 1, c + 1),
                       B01 = map.Bottom(r, c + 1);
            const auto T00 = map.Wall(r, c), T10 = map.Wall(r + 1, c), T11 = map.Wall(r + 1, c + 1),
                       T01 = map.Wall(r, c + 1);
            // The top of a three-corner cell ends on a diagonal, so the wall runs along it. The
            // point order turns the wall towards the missing corner; the branches differ in which
            // side that is.
            if (n == 3) {
                if (k.p00 && k.p11) {
                    if (!k.p10) {
                        drawSlice(B00, B11, T11, T00, surfaces, delegate);
                    } else {
                        drawSlice(T00, T11, B11, B00, surfaces, delegate);
                    }
                } else if (!k.p11) {
                    drawSlice(B10, B01, T01, T10, surfaces, delegate);
                } else {
                    drawSlice(T10, T01, B01, B10, surfaces, delegate);
                }
            } else if (k.p00 && k.p01) {
                drawSlice(B00, B01, T01, T00, surfaces, delegate);
            } else if (k.p10 && k.p11) {
                drawSlice(B11, B10, T10, T11, surfaces, delegate);
            } else if (k.p01 && k.p11) {
                drawSlice(B01, B11, T11, T01, surfaces, delegate);
            } else if (k.p00 && k.p10) {
                drawSlice(B10, B00, T00, T10, surfaces, delegate);
            }
        }
    }
}

// True only when all three heights are present: (0, 1, 2) gives false here but true in
// JudgeTheSurface, which needs just one.
bool shapeProcess::JudgeTheSurfaceIn(double a, double b, double c) {
    return std::fabs(a) > 1e-6 && std::fabs(b) > 1e-6 && std::fabs(c) > 1e-6;
}

bool shapeProcess::JudgeTheSurface(double a, double b, double c) {
    return !(std::fabs(a) < 1e-6 && std::fabs(b) < 1e-6 && std::fabs(c) < 1e-6);
}
