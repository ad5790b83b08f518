/*
 * Draws the build volume with fixed-function OpenGL. Draw chooses between the plain plate and the
 * one with marks by m_marks; both draw the wire box first, with depth writes as the caller left
 * them, and then the translucent parts between BeginBlend and EndBlend. The box follows zmin and
 * zmax, while the plate, arrow and marks lie at z = 0. Colour, line width and the blend function
 * stay changed afterwards.
 */
#include "view/overlays/platform_renderer.h"

#include <cmath>
#include <initializer_list>

#include "view/gl_headers.h"

namespace {

void SetColour(std::uint8_t* dst, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
}

void Colour(const std::uint8_t* c) {
    glColor4ub(c[0], c[1], c[2], c[3]);
}

// glRecti takes whole units: every corner is truncated towards zero.
void Cell(float x0, float y0, float x1, float y1) {
    glRecti(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLint>(x1), static_cast<GLint>(y1));
}

void Segment(float x0, float y0, float z0, float x1, float y1, float z1) {
    glVertex3f(x0, y0, z0);
    glVertex3f(x1, y1, z1);
}

}  // namespace

void CPlatformRenderer::Init() {
    // The fourth value is the opacity: 51 of 255 is 20 percent and 179 about 70 percent, so odd
    // cells cover more of what lies behind them.
    SetColour(m_evenColour, 51, 51, 51, 51);
    SetColour(m_oddColour, 179, 179, 179, 179);
    SetColour(m_edgeColour, 153, 153, 153, 255);
    SetColour(m_arrowColour, 179, 179, 179, 179);
    m_marks = false;
}

void CPlatformRenderer::Draw(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) const {
    if (m_marks) {
        DrawPlateWithMarks(xmin, ymin, zmin, xmax, ymax, zmax);
    } else {
        DrawPlate(xmin, ymin, zmin, xmax, ymax, zmax);
    }
}

void CPlatformRenderer::DrawPlate(float xmin, float ymin, float zmin, float xmax, float ymax,
                                  float zmax) const {
    DrawWireBox(xmin, ymin, zmin, xmax, ymax, zmax);
    BeginBlend();
    DrawChecker(xmin, ymin, xmax, ymax);
    EndBlend();
}

void CPlatformRenderer::DrawPlateWithMarks(float xmin, float ymin, float zmin, float xmax, float ymax,
                                           float zmax) const {
    DrawWireBox(xmin, ymin, zmin, xmax, ymax, zmax);
    BeginBlend();
    DrawChecker(xmin, ymin, xmax, ymax);
    DrawMarks(xmin, ymin);
    EndBlend();
}

void CPlatformRenderer::DrawWireBox(float xmin, float ymin, float zmin, float xmax, float ymax,
                                    float zmax) const {
    glLineWidth(1.0f);
    Colour(m_edgeColour);
    glBegin(GL_LINES);
    Segment(xmin, ymin, zmin, xmin, ymin, zmax);
    Segment(xmin, ymax, zmin, xmin, ymax, zmax);
    Segment(xmax, ymin, zmin, xmax, ymin, zmax);
    Segment(xmax, ymax, zmin, xmax, ymax, zmax);
    // The four uprights are done; this adds the four edges of the top and of the bottom, which
    // makes twelve.
    for (float z : {zmax, zmin}) {
        Segment(xmin, ymin, z, xmin, ymax, z);
        Segment(xmin, ymax, z, xmax, ymax, z);
        Segment(xmax, ymax, z, xmax, ymin, z);
        Segment(xmax, ymin, z, xmin, ymin, z);
    }
    glEnd();
}

void CPlatformRenderer::DrawChecker(float xmin, float ymin, float xmax, float ymax) const {
    // Only whole cells are counted here. A plate of 145 by 200 gives 14 columns and 20 rows, and
    // the remaining 5 in x is filled by the strip after the loops.
    const int cols = static_cast<int>((xmax - xmin) / 10.0f);
    const int rows = static_cast<int>((ymax - ymin) / 10.0f);
    // Neighbours differ in the parity of i + j. The strips and the corner use the next column or
    // row index, so the pattern runs on to the edge.
    auto cellColour = [this](int i, int j) { Colour((i + j) % 2 != 0 ? m_oddColour : m_evenColour); };
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < rows; ++j) {
            cellColour(i, j);
            Cell(xmin + 10.0f * i, ymin + 10.0f * j, xmin + 10.0f * (i + 1), ymin + 10.0f * (j + 1));
        }
    }
    // The partial row along the upper y edge; it has no height when the plate is a multiple of 10.
    if (cols > 0) {
        for (int i = 0; i < cols; ++i) {
            cellColour(i, rows);
            Cell(xmin + 10.0f * i, ymin + 10.0f * rows, xmin + 10.0f * (i + 1), ymax);
        }
    }
    if (rows > 0) {
        for (int j = 0; j < rows; ++j) {
            cellColour(cols, j);
            Cell(xmin + 10.0f * cols, ymin + 10.0f * j, xmax, ymin + 10.0f * (j + 1));
        }
    }
    // The corner left over by both strips. On a plate smaller than 10 in both directions this is
    // the only cell drawn.
    cellColour(cols, rows);
    Cell(xmin + 10.0f * cols, ymin + 10.0f * rows, xmax, ymax);

    // The triangle's base is twice this, about 11.18, and stands 10 beyond the plate with the tip
    // 20 beyond. Its vertices run counterclockwise seen from above, like those of the cells.
    const double halfBase = 5.5901699437494745;
    const double ym = (static_cast<double>(ymin) + ymax) / 2.0;
    Colour(m_arrowColour);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(xmax + 20.0, ym, 0.0);
    glVertex3d(xmax + 10.0, ym + halfBase, 0.0);
    glVertex3d(xmax + 10.0, ym - halfBase, 0.0);
    glEnd();
    // Back to white, so that later drawing without a colour of its own is not tinted by the
    // arrow's grey.
    glColor3f(1.0f, 1.0f, 1.0f);
}

// Places the marks by fixed offsets from the lower corner, 15 apart in x and 20 in y, whatever the
// plate's size.
void CPlatformRenderer::DrawMarks(float xmin, float ymin) const {
    const double radius = 3.25;
    const double centres[4][2] = {{xmin + 82.5, ymin + 80.0},
                                  {xmin + 82.5, ymin + 100.0},
                                  {xmin + 97.5, ymin + 80.0},
                                  {xmin + 97.5, ymin + 100.0}};
    glColor4ub(51, 51, 51, 255);
    for (const auto& c : centres) {
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 100; ++k) {
            // One hundredth of a full turn per step; the line loop joins the last point to the
            // first.
            const double a = k * 0.06283185307179587;
            glVertex3d(c[0] + radius * std::cos(a), c[1] + radius * std::sin(a), 0.0);
        }
        glEnd();
    }
    for (const auto& c : centres) {
        glBegin(GL_LINES);
        glVertex3d(c[0] - radius, c[1], 0.0);
        glVertex3d(c[0] + radius, c[1], 0.0);
        glEnd();
        glBegin(GL_LINES);
        glVertex3d(c[0], c[1] - radius, 0.0);
        glVertex3d(c[0], c[1] + radius, 0.0);
        glEnd();
    }
}

// Depth writes go off so that the translucent plate does not hide things drawn after it. While
// they are off glClear leaves the depth buffer alone too, so each call needs its EndBlend.
void CPlatformRenderer::BeginBlend() const {
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_POINT_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
}

void CPlatformRenderer::EndBlend() const {
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}
