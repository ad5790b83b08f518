// Flat-walled shapes: the square box (picture outside or inside), the square-light tube,
// the solid-square plate and the square-game blocks. Every list of four points is one
// drawSlice call, wound counter-clockwise seen from outside.

#include <algorithm>
#include <cmath>

#include "glyptor/shape_process.h"
#include "surface_emit.h"

namespace {

CvPoint3D32f P(double x, double y, double z) {
    return cvPoint3D32f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

}  // namespace

int shapeProcess::drawSquare(float w, float l, float d, float slice, float baseHeight, float reliefHeight,
                             double** q, IVSufaceDelegate* delegate, std::vector<Surface>& surfaces,
                             bool imageIn) {
    if (imageIn) {
        return drawSquareIn(w, l, d, slice, baseHeight, reliefHeight, q, delegate, surfaces);
    }
    return drawSquareOut(w, l, d, slice, baseHeight, reliefHeight, q, delegate, surfaces);
}

namespace {

// Cavity faces x = Hr, z = Zi, x = Xi and y = Hr, plus z = Hr when asked, then the opening
// frame from the outer rectangle at y = Y to the cavity's at y = Yi.
void DrawCavity(shapeProcess& sp, float X, float Y, float Z, float hr, float xi, float yi, float zi,
                bool lowZ, std::vector<Surface>& s, IVSufaceDelegate* dl) {
    if (lowZ) {
        sp.drawSlice(P(hr, hr, hr), P(xi, hr, hr), P(xi, yi, hr), P(hr, yi, hr), s, dl);
    }
    sp.drawSlice(P(hr, hr, hr), P(hr, yi, hr), P(hr, yi, zi), P(hr, hr, zi), s, dl);
    sp.drawSlice(P(hr, hr, zi), P(hr, yi, zi), P(xi, yi, zi), P(xi, hr, zi), s, dl);
    sp.drawSlice(P(xi, hr, hr), P(xi, hr, zi), P(xi, yi, zi), P(xi, yi, hr), s, dl);
    sp.drawSlice(P(hr, hr, hr), P(hr, hr, zi), P(xi, hr, zi), P(xi, hr, hr), s, dl);
    sp.drawSlice(P(0, Y, 0), P(hr, yi, hr), P(xi, yi, hr), P(X, Y, 0), s, dl);
    sp.drawSlice(P(X, Y, 0), P(xi, yi, hr), P(xi, yi, zi), P(X, Y, Z), s, dl);
    sp.drawSlice(P(X, Y, Z), P(xi, yi, zi), P(hr, yi, zi), P(0, Y, Z), s, dl);
    sp.drawSlice(P(0, Y, 0), P(0, Y, Z), P(hr, yi, zi), P(hr, yi, hr), s, dl);
}

// The box in whole slices; false when the sizes give no cell.
bool BoxCells(float w, float l, float d, float slice, int& x, int& y, int& z) {
    return slice > 0 && glyptor::TruncCount(w / slice, x) && glyptor::TruncCount(l / slice, y) &&
           glyptor::TruncCount(d / slice, z) && x >= 1 && y >= 1;
}

}  // namespace

int shapeProcess::drawSquareOut(float w, float l, float d, float slice, float baseHeight, float reliefHeight,
                                double** q, IVSufaceDelegate* delegate, std::vector<Surface>& surfaces) {
    int Xn = 0, Yn = 0, Zn = 0;
    if (!q || !BoxCells(w, l, d, slice, Xn, Yn, Zn)) {
        return 1;
    }
    const float X = static_cast<float>(Xn), Y = static_cast<float>(Yn), Z = static_cast<float>(Zn);
    auto& s = surfaces;
    auto* dl = delegate;
    drawSlice(P(0, 0, 0), P(0, 0, Z), P(0, Y, Z), P(0, Y, 0), s, dl);
    drawSlice(P(0, 0, Z), P(X, 0, Z), P(X, Y, Z), P(0, Y, Z), s, dl);
    drawSlice(P(X, 0, 0), P(X, Y, 0), P(X, Y, Z), P(X, 0, Z), s, dl);
    drawSlice(P(0, 0, 0), P(X, 0, 0), P(X, 0, Z), P(0, 0, Z), s, dl);
    const int ox = std::max((Xn - M) / 2, 0);
    const int oy = std::max((Yn - N) / 2, 0);
    // The relief face covers the whole z = 0 rectangle and comes down to 0 on its far
    // edges too, so that it meets the side faces.
    auto h = [&](int x, int y) -> double {
        if (x >= Xn || y >= Yn || !(ox < x && x < ox + M - 1 && oy < y && y < oy + N - 1)) {
            return 0;
        }
        const double v = q[oy + N - y][x - ox];
        return v > 0 ? std::trunc(v - reliefHeight) : 0;
    };
    for (int x = 0; x < Xn; ++x) {
        for (int y = 0; y < Yn; ++y) {
            drawSlice(P(x, y, -h(x, y)), P(x, y + 1, -h(x, y + 1)), P(x + 1, y + 1, -h(x + 1, y + 1)),
                      P(x + 1, y, -h(x + 1, y)), s, dl);
        }
    }
    const float xi = std::trunc(X - baseHeight), yi = std::trunc(Y - baseHeight),
                zi = std::trunc(Z - baseHeight);
    DrawCavity(*this, X, Y, Z, reliefHeight, xi, yi, zi, true, s, dl);
    return 1;
}

int shapeProcess::drawSquareIn(float w, float l, float d, float slice, float baseHeight, float reliefHeight,
                               double** q, IVSufaceDelegate* delegate, std::vector<Surface>& surfaces) {
    int Xn = 0, Yn = 0, Zn = 0;
    if (!q || !BoxCells(w, l, d, slice, Xn, Yn, Zn)) {
        return 1;
    }
    const float X = static_cast<float>(Xn), Y = static_cast<float>(Yn), Z = static_cast<float>(Zn);
    auto& s = surfaces;
    auto* dl = delegate;
    drawSlice(P(0, 0, 0), P(0, Y, 0), P(X, Y, 0), P(X, 0, 0), s, dl);
    drawSlice(P(0, 0, 0), P(0, 0, Z), P(0, Y, Z), P(0, Y, 0), s, dl);
    drawSlice(P(0, 0, Z), P(X, 0, Z), P(X, Y, Z), P(0, Y, Z), s, dl);
    drawSlice(P(X, 0, 0), P(X, Y, 0), P(X, Y, Z), P(X, 0, Z), s, dl);
    drawSlice(P(0, 0, 0), P(X, 0, 0), P(X, 0, Z), P(0, 0, Z), s, dl);
    const float xi = std::trunc(X - reliefHeight), yi = std::trunc(Y - reliefHeight),
                zi = std::trunc(Z - reliefHeight);
    const int hr = static_cast<int>(reliefHeight);
    int ox = (static_cast<int>(xi) - M) / 2;
    int oy = (static_cast<int>(yi) - N) / 2;
    if (reliefHeight > ox) {
        ox = hr;
    }
    if (reliefHeight > oy) {
        oy = hr;
    }
    auto h = [&](int x, int y) -> double {
        if (!(ox < x && x < ox + M - 1 && oy < y && y < oy + N - 1)) {
            return 0;
        }
        const double v = q[oy + N - y][M + ox - x];
        return v > 0 ? std::trunc(v - baseHeight) : 0;
    };
    const double top = 2 + reliefHeight;
    for (int x = hr; x <= static_cast<int>(xi) - 2; ++x) {
        for (int y = hr; y <= static_cast<int>(yi) - 2; ++y) {
            drawSlice(P(x, y, top - h(x, y)), P(x + 1, y, top - h(x + 1, y)),
                      P(x + 1, y + 1, top - h(x + 1, y + 1)), P(x, y + 1, top - h(x, y + 1)), s, dl);
        }
    }
    DrawCavity(*this, X, Y, Z, reliefHeight, xi, yi, zi, false, s, dl);
    return 1;
}

int shapeProcess::drawSquareLight(float w, float l, float d, float slice, float baseHeight,
                                  float reliefHeight, double** q, float mr, float mt, float ml, float mb,
                                  IVSufaceDelegate* delegate, std::vector<Surface>& surfaces, bool imageIn) {
    if (!imageIn) {
        drawSquareLightOut(w, l, d, slice, baseHeight, reliefHeight, q, mr, mt, ml, mb, delegate, surfaces);
    }
    return 1;
}

int shapeProcess::drawSquareLightOut(float w, float l, float d, float, float baseHeight, float, double** q,
                                     float mr, float mt, float ml, float mb, IVSufaceDelegate* delegate,
                                     std::vector<Surface>& surfaces) {
    if (!q || N <= 0 || M <= 0) {
        return 1;
    }
    const float p = std::min((l - mt - mb) / static_cast<float>(N), (w - mr - ml) / static_cast<float>(M));
    int nx = 0, ny = 0;
    if (!(p > 0) || !glyptor::TruncCount(w / p, nx) || !glyptor::TruncCount(l / p, ny) || nx < 1 || ny < 1) {
        return 1;
    }
    auto& s = surfaces;
    auto* dl = delegate;
    const float W = w, L = l, D = d, hb = baseHeight;
    drawSlice(P(0, 0, 0), P(0, 0, D), P(0, L, D), P(0, L, 0), s, dl);
    drawSlice(P(0, 0, D), P(W, 0, D), P(W, L, D), P(0, L, D), s, dl);
    drawSlice(P(W, 0, 0), P(W, L, 0), P(W, L, D), P(W, 0, D), s, dl);
    const int ox = std::max((nx - M) / 2, 0);
    const int oy = std::max((ny - N) / 2, 0);
    auto h = [&](int i, int j) -> double {
        if (i >= nx || j >= ny || !(ox < i && i < ox + M - 1 && oy < j && j < oy + N - 1)) {
            return 0;
        }
        const double v = q[N + oy - j][M + ox - i];
        return v > 0 ? std::trunc(v - hb) : 0;
    };
    // The last cell row and column end exactly at W and L, so the relief face meets the
    // side faces.
    auto xAt = [&](int i) { return i >= nx ? W : static_cast<float>(i) * p; };
    auto yAt = [&](int j) { return j >= ny ? L : static_cast<float>(j) * p; };
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            drawSlice(P(xAt(i), yAt(j), -h(i, j)), P(xAt(i), yAt(j + 1), -h(i, j + 1)),
                      P(xAt(i + 1), yAt(j + 1), -h(i + 1, j + 1)), P(xAt(i + 1), yAt(j), -h(i + 1, j)), s,
                      dl);
        }
    }
    const float wi = std::trunc(W - hb), li = std::trunc(L), di = std::trunc(D - hb);
    drawSlice(P(hb, 0, hb), P(wi, 0, hb), P(wi, li, hb), P(hb, li, hb), s, dl);
    drawSlice(P(hb, 0, hb), P(hb, li, hb), P(hb, li, di), P(hb, 0, di), s, dl);
    drawSlice(P(hb, 0, di), P(hb, li, di), P(wi, li, di), P(wi, 0, di), s, dl);
    drawSlice(P(wi, 0, hb), P(wi, 0, di), P(wi, li, di), P(wi, li, hb), s, dl);
    drawSlice(P(0, L, 0), P(hb, li, hb), P(wi, li, hb), P(W, L, 0), s, dl);
    drawSlice(P(W, L, 0), P(wi, li, hb), P(wi, li, di), P(W, L, D), s, dl);
    drawSlice(P(W, L, D), P(wi, li, di), P(hb, li, di), P(0, L, D), s, dl);
    drawSlice(P(0, L, 0), P(0, L, D), P(hb, li, di), P(hb, li, hb), s, dl);
    drawSlice(P(0, 0, 0), P(W, 0, 0), P(wi, 0, hb), P(hb, 0, hb), s, dl);
    drawSlice(P(W, 0, 0), P(W, 0, D), P(wi, 0, di), P(wi, 0, hb), s, dl);
    drawSlice(P(W, 0, D), P(0, 0, D), P(hb, 0, di), P(wi, 0, di), s, dl);
    drawSlice(P(0, 0, 0), P(hb, 0, hb), P(hb, 0, di), P(0, 0, D), s, dl);
    return 1;
}

int shapeProcess::drawSquareSolid(float w, float l, float d, float, float baseHeight, float, double** q,
                                  float mr, float mt, float ml, float mb, IVSufaceDelegate* delegate,
                                  std::vector<Surface>& surfaces, bool) {
    if (!q || N < 2 || M < 2) {
        return 1;
    }
    const float p =
        std::min((w - mr - ml) / static_cast<float>(M - 1), (l - mt - mb) / static_cast<float>(N - 1));
    int nx = 0, ny = 0;
    if (!(p > 0) || !glyptor::TruncCount(w / p, nx) || !glyptor::TruncCount(l / p, ny) || nx < 1 || ny < 1) {
        return 1;
    }
    auto& s = surfaces;
    auto* dl = delegate;
    const float W = w, L = l, D = d;
    drawSlice(P(0, 0, 0), P(0, L, 0), P(W, L, 0), P(W, 0, 0), s, dl);
    drawSlice(P(0, 0, 0), P(0, 0, D), P(0, L, D), P(0, L, 0), s, dl);
    drawSlice(P(W, 0, 0), P(W, L, 0), P(W, L, D), P(W, 0, D), s, dl);
    drawSlice(P(0, 0, 0), P(W, 0, 0), P(W, 0, D), P(0, 0, D), s, dl);
    drawSlice(P(0, L, D), P(W, L, D), P(W, L, 0), P(0, L, 0), s, dl);
    const float halfX = static_cast<float>(nx - M) / 2, halfY = static_cast<float>(ny - N) / 2;
    const int ox = std::max(static_cast<int>(std::max(halfX, ml)), 0);
    const int oy = std::max(static_cast<int>(std::max(halfY, mt)), 0);
    const int xe = static_cast<int>(std::min(static_cast<float>(nx) - mr, static_cast<float>(M) + halfX - 1));
    const int ye = static_cast<int>(std::min(static_cast<float>(ny) - mb, static_cast<float>(N) + halfY - 1));
    auto z = [&](int i, int j) -> double {
        if (ox < i && i < xe && oy < j && j < ye) {
            const int row = N + oy - j, col = i - ox;
            if (row >= 0 && row < N && col >= 0 && col < M && q[row][col] > 0) {
                return std::max<double>(D, D + q[row][col] - baseHeight);
            }
        }
        return D;
    };
    auto xAt = [&](int i) { return i >= nx ? W : static_cast<float>(i) * p; };
    auto yAt = [&](int j) { return j >= ny ? L : static_cast<float>(j) * p; };
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            drawSlice(P(xAt(i), yAt(j), z(i, j)), P(xAt(i + 1), yAt(j), z(i + 1, j)),
                      P(xAt(i + 1), yAt(j + 1), z(i + 1, j + 1)), P(xAt(i), yAt(j + 1), z(i, j + 1)), s, dl);
        }
    }
    return 1;
}

int shapeProcess::Square2Model(int** cells, int rows, int columns, bool basePlate, bool invert, double&,
                               double&, float baseHeight, float reliefHeight, float cellSize,
                               IVSufaceDelegate* delegate, std::vector<Surface>& surfaces) {
    if (!cells) {
        return 0;
    }
    auto& s = surfaces;
    auto* dl = delegate;
    const double f = basePlate ? baseHeight : 0;
    const double c = cellSize;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const int v = cells[i][j];
            const bool raised = invert ? v == 0 : v == 1;
            double u = raised ? f + reliefHeight : f;
            if (u == 0) {
                continue;
            }
            if (!basePlate) {
                u = baseHeight + reliefHeight;
            }
            const double x0 = i * c, x1 = (i + 1) * c, y0 = j * c, y1 = (j + 1) * c;
            if (i == 0) {
                drawSlice(P(0, y0, u), P(0, y1, u), P(0, y1, 0), P(0, y0, 0), s, dl);
            } else if (cells[i - 1][j] != v) {
                drawSlice(P(x0, y0, u), P(x0, y1, u), P(x0, y1, f), P(x0, y0, f), s, dl);
            }
            if (i == rows - 1) {
                drawSlice(P(x1, y0, u), P(x1, y0, 0), P(x1, y1, 0), P(x1, y1, u), s, dl);
            } else if (cells[i + 1][j] != v) {
                drawSlice(P(x1, y0, u), P(x1, y0, f), P(x1, y1, f), P(x1, y1, u), s, dl);
            }
            if (j == 0) {
                drawSlice(P(x0, 0, u), P(x0, 0, 0), P(x1, 0, 0), P(x1, 0, u), s, dl);
            } else if (cells[i][j - 1] != v) {
                drawSlice(P(x0, y0, u), P(x0, y0, f), P(x1, y0, f), P(x1, y0, u), s, dl);
            }
            if (j == columns - 1) {
                drawSlice(P(x0, y1, u), P(x1, y1, u), P(x1, y1, 0), P(x0, y1, 0), s, dl);
            } else if (cells[i][j + 1] != v) {
                drawSlice(P(x0, y1, u), P(x1, y1, u), P(x1, y1, f), P(x0, y1, f), s, dl);
            }
            drawSlice(P(x0, y0, 0), P(x0, y1, 0), P(x1, y1, 0), P(x1, y0, 0), s, dl);
            drawSlice(P(x0, y0, u), P(x1, y0, u), P(x1, y1, u), P(x0, y1, u), s, dl);
        }
    }
    return 1;
}
