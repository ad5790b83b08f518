/*
 * Draws the handles for rotating, scaling, moving and clipping, with their labels, and keeps the
 * clip plane's transform. The same drawing code serves picking: in GL_SELECT mode a name is loaded
 * before each part, and HandleForPickedName turns a picked name back into the active handle, which
 * then decides highlights, labels and the sector. The rotate, scale and move handles are drawn
 * around m_drawPosition, so UpdateDrawPosition has to run first; the clip handles use m_centre and
 * m_frameBox instead. InitClipFrame starts a clip plane, and the later moves and turns are
 * multiplied onto m_frame.
 */
#include "view/overlays/scene_gizmo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "view/gl_headers.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

glm::mat4 T(const glm::vec3& v) {
    return glm::translate(glm::mat4(1.0f), v);
}

void Colour4(const std::uint8_t* c) {
    glColor4ub(c[0], c[1], c[2], c[3]);
}

// glLoadName replaces the top of the name stack, so the caller must have pushed an entry before
// drawing for selection. It is also not allowed between glBegin and glEnd, which is why names are
// loaded ahead of each part.
void Name(int renderMode, unsigned name) {
    if (renderMode == GL_SELECT) glLoadName(name);
}

// Face culling off while drawing, restored afterwards.
class CullingOff {
public:
    // The earlier state is kept so that culling which was already off stays off afterwards.
    CullingOff() : m_was(glIsEnabled(GL_CULL_FACE) == GL_TRUE) { glDisable(GL_CULL_FACE); }
    ~CullingOff() {
        if (m_was) glEnable(GL_CULL_FACE);
    }

private:
    bool m_was;
};

// Draws along +z and leaves the matrix moved by coneOffset, so callers wrap it in a push and pop.
// DrawRingArrows passes an offset of 0.22 for a shaft of 0.24, which sinks the shaft's end into
// the cone and leaves no gap.
void GluArrow(float shaftRadius, float shaftLength, float coneOffset, float coneRadius, float coneLength,
              int slices) {
    GLUquadric* q = gluNewQuadric();
    gluQuadricDrawStyle(q, GLU_FILL);
    gluQuadricNormals(q, GLU_SMOOTH);
    gluCylinder(q, shaftRadius, shaftRadius, shaftLength, slices, slices);
    glTranslatef(0.0f, 0.0f, coneOffset);
    gluCylinder(q, coneRadius, 0.0, coneLength, 15, 15);
    gluDeleteQuadric(q);
}

}  // namespace

CSceneGizmo::CSceneGizmo() = default;

// Puts the handles 1000 units from the eye in the direction of the transformed centre, so zooming
// towards the model does not change their distance. With the eye at the origin and the centre at
// (0, 0, -50) they are drawn at (0, 0, -1000). The result is also stored for the drawing methods.
glm::vec4 CSceneGizmo::UpdateDrawPosition(const glm::vec3& eye, const glm::mat4& m) {
    const glm::vec3 p(m * glm::vec4(m_centre, 1.0f));
    const glm::vec3 towards = p - eye;
    const float length = glm::length(towards);
    // A centre at the eye has no direction; keep the last draw position rather than divide by 0.
    if (length > 0.0f && std::isfinite(length)) m_drawPosition = eye + 1000.0f * (towards / length);
    return glm::vec4(m_drawPosition, 1.0f);
}

void CSceneGizmo::EnableSmoothing() const {
    glEnable(GL_POINT_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void CSceneGizmo::AxisColour(int axis) const {
    const std::uint8_t* colours[3][2] = {
        {m_xColour, m_xHighlight}, {m_yColour, m_yHighlight}, {m_zColour, m_zHighlight}};
    // Clip arrows have handles 4 to 6, so handle 5 highlights axis 1 just as handle 1 does.
    const bool active = m_activeHandle == axis || m_activeHandle == axis + 4;
    Colour4(colours[axis][active ? 1 : 0]);
}

void CSceneGizmo::CentreColour() const {
    Colour4(m_activeHandle == 3 ? m_centreHighlight : m_centreColour);
}

void CSceneGizmo::DrawSphere(const glm::vec3& c, float diameter, int stacks, int slices) const {
    const float r = diameter / 2.0f;
    // i runs from the +z pole to the -z pole and j once around. At the poles two corners of a quad
    // coincide, which leaves a triangle.
    auto corner = [&](int i, int j) {
        const float lat = static_cast<float>(i) * kPi / stacks;
        const float lon = static_cast<float>(j) * 2.0f * kPi / slices;
        glVertex3f(c.x + r * std::sin(lat) * std::cos(lon), c.y + r * std::sin(lat) * std::sin(lon),
                   c.z + r * std::cos(lat));
    };
    glBegin(GL_QUADS);
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            corner(i, j);
            corner(i + 1, j);
            corner(i + 1, j + 1);
            corner(i, j + 1);
        }
    }
    glEnd();
}

void CSceneGizmo::DrawRing(int axis) const {
    // Slightly larger than the ball of radius m_size that DrawRotateRings draws, so the ring lies
    // outside its surface.
    const float r = 1.03f * m_size;
    const glm::vec3& c = m_drawPosition;
    glBegin(GL_LINE_LOOP);
    // 120 points at 3 degrees each make the full circle.
    for (int k = 0; k < 120; ++k) {
        const float a = static_cast<float>(k) * 3.0f * kPi / 180.0f;
        const float cs = r * std::cos(a), sn = r * std::sin(a);
        if (axis == 2) glVertex3f(c.x + cs, c.y + sn, c.z);
        if (axis == 1) glVertex3f(c.x + cs, c.y, c.z + sn);
        if (axis == 0) glVertex3f(c.x, c.y + cs, c.z + sn);
    }
    glEnd();
}

void CSceneGizmo::DrawRotateRings(int renderMode) {
    glPushMatrix();
    glLineWidth(m_handleLineWidth);
    EnableSmoothing();
    // Both balls share this name, for which HandleForPickedName keeps the active handle; clicking
    // between the rings therefore does not change it.
    Name(renderMode, kGizmoBall);
    glColor4f(0.9f, 0.3f, 0.3f, 1.0f);
    DrawSphere(m_drawPosition, 0.06f * m_size, 50, 50);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.8f, 0.8f, 0.8f, 0.1f);
    // For picking, the ball shrinks to a radius of 0.96 m_size, which widens its gap to the rings
    // at 1.03 m_size.
    DrawSphere(m_drawPosition, renderMode == GL_SELECT ? 2.0f * m_size * 0.96f : 2.0f * m_size, 100, 100);
    glDisable(GL_BLEND);
    for (int axis : {2, 1, 0}) {
        // The name is a multiple of kGizmoX, and HandleForPickedName undoes this with name / 10 -
        // 1. The three axis names have to keep that spacing.
        Name(renderMode, kGizmoX * (axis + 1));
        AxisColour(axis);
        DrawRing(axis);
    }
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glPopMatrix();
}

void CSceneGizmo::DrawSector() {
    m_lastSectorVertices = 0;
    // Only the three rings have a sector; for other handles the vertex count stays 0.
    if (m_activeHandle < 0 || m_activeHandle > 2) return;
    glPushMatrix();
    glEnable(GL_BLEND);
    // The fan may wind either way and is seen from both sides, so neither side may be culled.
    CullingOff culling;
    glColor4f(0.067f, 0.514f, 0.878f, 0.32f);
    const int axis = m_activeHandle;
    // The small addition lets the last step land on the reading. At 90 degrees the loop runs k = 0
    // to 25, where 25 steps are exactly a quarter turn, giving 26 rim points and a count of 27
    // with the centre.
    const float sweep = static_cast<float>(m_angleReadout[axis]) * kPi / 180.0f + 0.0001f;
    const glm::vec3& c = m_drawPosition;
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(c.x, c.y, c.z);
    m_lastSectorVertices = 1;
    if (sweep != 0.0f) {
        // The step takes the sign of the sweep, so a negative reading opens the sector the other
        // way from m_sectorStart.
        const float step = std::copysign(2.0f * kPi / 100.0f, sweep);
        for (int k = 0; static_cast<float>(k) * 2.0f * kPi / 100.0f < std::fabs(sweep); ++k) {
            const float a = m_sectorStart + static_cast<float>(k) * step;
            const float cs = m_size * std::cos(a), sn = m_size * std::sin(a);
            if (axis == 0) glVertex3f(c.x, c.y + cs, c.z + sn);
            if (axis == 1) glVertex3f(c.x + cs, c.y, c.z + sn);
            if (axis == 2) glVertex3f(c.x + cs, c.y + sn, c.z);
            ++m_lastSectorVertices;
        }
    }
    glEnd();
    glDisable(GL_BLEND);
    glPopMatrix();
}

void CSceneGizmo::DrawRingArrows() {
    if (m_activeHandle < 0 || m_activeHandle > 2) return;
    CullingOff culling;
    glPushMatrix();
    EnableSmoothing();
    glColor3ub(m_ringArrowColour[0], m_ringArrowColour[1], m_ringArrowColour[2]);
    const float r = 1.041f * m_size;
    const glm::vec3& c = m_drawPosition;
    struct Arrow {
        glm::vec3 at;
        float turnX, turnY;
    };
    // Four arrows stand at the quarter points of the active ring. GluArrow draws along +z, and the
    // turns bring that onto the ring's tangent so that all four point counterclockwise about the
    // axis. On ring 0, the arrow at +y needs no turn and the one at +z is turned by 90 about x to
    // point to -y.
    std::vector<Arrow> arrows;
    if (m_activeHandle == 0) {
        arrows = {{{c.x, c.y + r, c.z}, 0, 0},
                  {{c.x, c.y, c.z + r}, 90, 0},
                  {{c.x, c.y - r, c.z}, 180, 0},
                  {{c.x, c.y, c.z - r}, 270, 0}};
    } else if (m_activeHandle == 1) {
        arrows = {{{c.x, c.y, c.z + r}, 0, 90},
                  {{c.x + r, c.y, c.z}, 0, 180},
                  {{c.x, c.y, c.z - r}, 0, 270},
                  {{c.x - r, c.y, c.z}, 0, 0}};
    } else {
        arrows = {{{c.x + r, c.y, c.z}, -90, 0},
                  {{c.x, c.y + r, c.z}, 0, -90},
                  {{c.x - r, c.y, c.z}, 90, 0},
                  {{c.x, c.y - r, c.z}, 0, 90}};
    }
    for (const Arrow& a : arrows) {
        // Each arrow gets its own matrix, since GluArrow leaves its cone offset behind.
        glPushMatrix();
        glTranslatef(a.at.x, a.at.y, a.at.z);
        glRotatef(a.turnX, 1, 0, 0);
        glRotatef(a.turnY, 0, 1, 0);
        GluArrow(0.006f * m_size, 0.24f * m_size, 0.22f * m_size, 0.02f * m_size, 0.12f * m_size, 15);
        glPopMatrix();
    }
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glPopMatrix();
}

void CSceneGizmo::DrawCentreCube(int renderMode) const {
    Name(renderMode, kGizmoCentre);
    CentreColour();
    glPushMatrix();
    // Half the edge, so the cube is m_size / 7 wide. The arrows start at m_size / 10 from the
    // centre and so clear its faces.
    const float h = m_size / 14.0f;
    const glm::vec3& c = m_drawPosition;
    const glm::vec3 lo = c - glm::vec3(h), hi = c + glm::vec3(h);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, -1.0f, 0.0f);
    const float faces[6][4][3] = {
        {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
        {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
        {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}},
        {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
        {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}},
        {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
    };
    for (const auto& face : faces) {
        for (const auto& v : face) glVertex3fv(v);
    }
    glEnd();
    glPopMatrix();
}

// Draws a ten-sided closed cylinder of radius a from z = 0 to z = b. Both must be greater than
// zero, or the side normals cannot be normalised.
void CSceneGizmo::DrawShaft(float a, float b) {
    // 22 points of 3 floats: eleven for the lower ring from index 0 and eleven for the upper from
    // index 33.
    m_shaftVertices.resize(66);
    for (int k = 0; k <= 10; ++k) {
        // The eleventh point wraps to angle 0 and equals the first exactly, so the last side
        // closes without a seam.
        const float angle = static_cast<float>(k % 10) * 2.0f * kPi / 10.0f;
        float* lower = &m_shaftVertices[3 * k];
        float* upper = &m_shaftVertices[33 + 3 * k];
        lower[0] = upper[0] = a * std::cos(angle);
        lower[1] = upper[1] = a * std::sin(angle);
        lower[2] = 0.0f;
        upper[2] = b;
    }
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 10; ++k) {
        const glm::vec3 p0(m_shaftVertices[3 * k], m_shaftVertices[3 * k + 1], 0.0f);
        const glm::vec3 p1(m_shaftVertices[3 * k + 3], m_shaftVertices[3 * k + 4], 0.0f);
        // Rim edge crossed with the axis direction points outwards; one normal serves the whole
        // flat side.
        const glm::vec3 n = glm::normalize(glm::cross(p1 - p0, glm::vec3(0, 0, b)));
        glNormal3f(n.x, n.y, n.z);
        glVertex3f(p0.x, p0.y, 0.0f);
        glVertex3f(p1.x, p1.y, 0.0f);
        glVertex3f(p1.x, p1.y, b);
        glVertex3f(p0.x, p0.y, 0.0f);
        glVertex3f(p1.x, p1.y, b);
        glVertex3f(p0.x, p0.y, b);
        glNormal3f(0, 0, -1);
        // The lower cap goes from p1 to p0 and the upper from p0 to p1, so each winds
        // counterclockwise seen from outside and survives back-face culling.
        glVertex3f(0, 0, 0);
        glVertex3f(p1.x, p1.y, 0.0f);
        glVertex3f(p0.x, p0.y, 0.0f);
        glNormal3f(0, 0, 1);
        glVertex3f(0, 0, b);
        glVertex3f(p0.x, p0.y, b);
        glVertex3f(p1.x, p1.y, b);
    }
    glEnd();
}

// Draws a ten-sided cone with base radius a at z = c and its apex at z = h + c. DrawAxisArrow
// passes the shaft's length as c, which seats the cone on the shaft's end.
void CSceneGizmo::DrawCone(float a, float h, float c) {
    // Twelve points of 3 floats: the apex first, then eleven rim points from index 3, the last
    // repeating the first.
    m_coneVertices.resize(36);
    m_coneVertices[0] = 0.0f;
    m_coneVertices[1] = 0.0f;
    m_coneVertices[2] = h + c;
    for (int k = 0; k <= 10; ++k) {
        const float angle = static_cast<float>(k % 10) * 2.0f * kPi / 10.0f;
        m_coneVertices[3 + 3 * k] = a * std::cos(angle);
        m_coneVertices[4 + 3 * k] = a * std::sin(angle);
        m_coneVertices[5 + 3 * k] = c;
    }
    const glm::vec3 apex(0.0f, 0.0f, h + c);
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 10; ++k) {
        const glm::vec3 p0(m_coneVertices[3 + 3 * k], m_coneVertices[4 + 3 * k], c);
        const glm::vec3 p1(m_coneVertices[6 + 3 * k], m_coneVertices[7 + 3 * k], c);
        const glm::vec3 n = glm::normalize(glm::cross(p1 - p0, apex - p0));
        glNormal3f(n.x, n.y, n.z);
        glVertex3f(p0.x, p0.y, p0.z);
        glVertex3f(p1.x, p1.y, p1.z);
        glVertex3f(apex.x, apex.y, apex.z);
        glNormal3f(0, 0, -1);
        glVertex3f(0, 0, c);
        glVertex3f(p1.x, p1.y, c);
        glVertex3f(p0.x, p0.y, c);
    }
    glEnd();
}

void CSceneGizmo::DrawAxisArrow(int axis, int renderMode) {
    Name(renderMode, kGizmoX * (axis + 1));
    AxisColour(axis);
    glPushMatrix();
    glm::vec3 start = m_drawPosition;
    // Starts clear of the centre cube. With a shaft of m_size and a cone of 0.2 m_size the tip
    // lies 1.3 m_size from the centre.
    start[axis] += m_size / 10.0f;
    glTranslatef(start.x, start.y, start.z);
    // Shaft and cone are built along +z, so x and y need a quarter turn and z needs none.
    if (axis == 0) glRotatef(90.0f, 0, 1, 0);
    if (axis == 1) glRotatef(-90.0f, 1, 0, 0);
    DrawShaft(0.015f * m_size, m_size);
    DrawCone(0.03f * m_size, 0.2f * m_size, m_size);
    glPopMatrix();
}

void CSceneGizmo::DrawScaleHandles(int renderMode) {
    DrawCentreCube(renderMode);
    for (int axis = 0; axis < 3; ++axis) DrawAxisArrow(axis, renderMode);
}

void CSceneGizmo::DrawMoveHandles(int renderMode) {
    glLineWidth(m_handleLineWidth);
    DrawScaleHandles(renderMode);
}

// m_labelPosition is the pointer position that CMouseEvent stores on press, drag and move, so the
// text follows the mouse.
void CSceneGizmo::DrawLabel(const char* text) {
    m_labelFont.DrawLabelText(text, static_cast<float>(m_labelPosition[0]),
                              static_cast<float>(m_labelPosition[1]));
}

void CSceneGizmo::DrawAngleLabel() {
    if (m_activeHandle < 0 || m_activeHandle > 2) return;
    // A reference, so the stored readout itself is reduced: 450 becomes 90 and -400 becomes -40. A
    // sector drawn afterwards uses the reduced value.
    int& angle = m_angleReadout[m_activeHandle];
    angle %= 360;
    char text[32];
    std::snprintf(text, sizeof text, "%d", angle);
    DrawLabel(text);
}

void CSceneGizmo::DrawScaleLabel() {
    int axis = -1;
    // The centre handle has no axis of its own and shows the x readout.
    if (m_activeHandle == 0 || m_activeHandle == 3) axis = 0;
    if (m_activeHandle == 1 || m_activeHandle == 2) axis = m_activeHandle;
    if (axis < 0) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", m_scaleReadout[axis]);
    DrawLabel(text);
}

void CSceneGizmo::DrawMoveLabel() {
    char text[64];
    if (m_activeHandle >= 0 && m_activeHandle <= 2) {
        std::snprintf(text, sizeof text, "%d", m_moveReadout[m_activeHandle]);
    } else if (m_activeHandle == 3) {
        std::snprintf(text, sizeof text, "(x: %d  ,  y: %d)", m_moveReadout[0], m_moveReadout[1]);
    } else {
        return;
    }
    DrawLabel(text);
}

// Draws a dimension line from (x, y) on the plate, as long as the move readout, with a cross tick
// at its ends. It needs m_showLabels, which LeftDown sets on a grab and LeftUp clears. The depth
// test is off meanwhile so that models do not cover the lines, and it is on when the method
// returns, whatever it was before.
void CSceneGizmo::DrawMoveDimensions(float x, float y) {
    if (!m_showLabels || m_activeHandle < 0 || m_activeHandle > 3) return;
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    glColor4f(1, 1, 1, 1);
    // Half a tick's length, cut to whole units: an m_size of 30 gives 2.4 and so 2.
    const auto t = static_cast<float>(static_cast<int>(0.08f * m_size));
    const auto dx = static_cast<float>(m_moveReadout[0]);
    const auto dy = static_cast<float>(m_moveReadout[1]);
    const auto dz = static_cast<float>(m_moveReadout[2]);
    auto segment = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        glBegin(GL_LINES);
        glVertex3f(x0, y0, z0);
        glVertex3f(x1, y1, z1);
        glEnd();
    };
    switch (m_activeHandle) {
        case 0:
            segment(x, y, 0, x + dx, y, 0);
            segment(x, y - t, 0, x, y + t, 0);
            segment(x + dx, y - t, 0, x + dx, y + t, 0);
            break;
        case 1:
            segment(x, y, 0, x, y + dy, 0);
            segment(x - t, y, 0, x + t, y, 0);
            segment(x - t, y + dy, 0, x + t, y + dy, 0);
            break;
        case 2:
            segment(x, y, 0, x, y, dz);
            segment(x, y + t, 0, x, y - t, 0);
            segment(x, y + t, dz, x, y - t, dz);
            break;
        // Handle 3 shows both the x and the y line; the range check at the top lets no other value
        // get here.
        default:
            segment(x, y, 0, x + dx, y, 0);
            segment(x + dx, y - t, 0, x + dx, y + t, 0);
            segment(x, y, 0, x, y + dy, 0);
            segment(x - t, y + dy, 0, x + t, y + dy, 0);
            break;
    }
    glEnable(GL_DEPTH_TEST);
    glPopMatrix();
}

void CSceneGizmo::DrawHeightPlane(int renderMode) {
    glPushMatrix();
    // Remembered because the plane has to be hidden by models in front of it, while the caller may
    // be drawing without the depth test.
    const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    glEnable(GL_DEPTH_TEST);
    CullingOff culling;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The plane and its corner arrows share the z name, so a pick on either gives handle 2 and
    // drags the height.
    Name(renderMode, kGizmoZ);
    glColor4f(1.0f, 0.4784f, 0.004f, 0.6f);
    // m_planeExtent holds lowest x, highest x, lowest y, highest y; the plane reaches 3 units
    // beyond them on each side.
    const float x0 = m_planeExtent[0] - 3, x1 = m_planeExtent[1] + 3;
    const float y0 = m_planeExtent[2] - 3, y1 = m_planeExtent[3] + 3;
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, m_planeZ);
    glVertex3f(x1, y0, m_planeZ);
    glVertex3f(x1, y1, m_planeZ);
    glVertex3f(x0, y1, m_planeZ);
    glEnd();
    // Moves the corner arrows inwards by more than half their shaft's thickness, so that they
    // stand on the plane and not over its edge.
    const float e = 0.016f * m_size;
    const float corners[4][2] = {{x0 + e, y0 + e}, {x0 + e, y1 - e}, {x1 - e, y1 - e}, {x1 - e, y0 + e}};
    for (const auto& c : corners) {
        AxisColour(2);
        glPushMatrix();
        glTranslatef(c[0], c[1], m_planeZ);
        GLUquadric* q = gluNewQuadric();
        gluCylinder(q, 0.008f * m_size, 0.008f * m_size, 0.1f * m_size, 25, 25);
        glTranslatef(0, 0, 0.1f * m_size);
        gluCylinder(q, 0.03f * m_size, 0.0, 0.15f * m_size, 15, 15);
        gluDeleteQuadric(q);
        glPopMatrix();
    }
    glDisable(GL_BLEND);
    if (m_showLabels) {
        glLineWidth(2.0f);
        Colour4(m_heightLineColour);
        const float h = m_planeZ - m_planeZMin;
        // Near the lowest position the two ends would coincide, so the rulers are left out; the
        // label is still drawn and reads 0.0.
        if (h > 0.001f) {
            const float tick = 0.05f * m_size;
            // Two rulers at opposite corners, 5 units outside the plane's own margin, so that one
            // can be read when the model hides the other.
            for (const auto& at : {glm::vec2(m_planeExtent[1] + 8, m_planeExtent[3] + 8),
                                   glm::vec2(m_planeExtent[0] - 8, m_planeExtent[2] - 8)}) {
                glBegin(GL_LINES);
                glVertex3f(at.x, at.y, m_planeZMin);
                glVertex3f(at.x, at.y, m_planeZ);
                glVertex3f(at.x, at.y - tick, m_planeZMin);
                glVertex3f(at.x, at.y + tick, m_planeZMin);
                glVertex3f(at.x, at.y - tick, m_planeZ);
                glVertex3f(at.x, at.y + tick, m_planeZ);
                glEnd();
            }
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", h);
        DrawLabel(text);
    }
    if (!depth) glDisable(GL_DEPTH_TEST);
    glPopMatrix();
}

void CSceneGizmo::DrawFrameBoxCorners() {
    glColor4f(0.75f, 0.75f, 0.75f, 0.8f);
    glLineWidth(1.0f);
    const CPoint3D& lo = m_frameBox.m_ptMin;
    const CPoint3D& hi = m_frameBox.m_ptMax;
    // Each arm is 12 percent of the longest side: a box of 100 x 50 x 20 gets arms of 12 along all
    // three axes.
    const double e = 0.12 * std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the index choose the low or high end per axis. Corner 5 is high x, low
        // y and high z, and its arms run back into the box.
        const bool bx = (corner & 1) != 0, by = (corner & 2) != 0, bz = (corner & 4) != 0;
        const double x = bx ? hi.x : lo.x, y = by ? hi.y : lo.y, z = bz ? hi.z : lo.z;
        glBegin(GL_LINES);
        glVertex3d(x, y, z);
        glVertex3d(x + (bx ? -e : e), y, z);
        glVertex3d(x, y, z);
        glVertex3d(x, y + (by ? -e : e), z);
        glVertex3d(x, y, z);
        glVertex3d(x, y, z + (bz ? -e : e));
        glEnd();
    }
}

void CSceneGizmo::DrawClipOutline() {
    glColor4f(0.7176f, 0.3373f, 0.1882f, 0.8f);
    glLineWidth(1.0f);
    glBegin(GL_LINE_STRIP);
    // The fifth point wraps to the first and closes the strip.
    for (int i = 0; i <= 4; ++i) glVertex4fv(&m_clipQuad[i % 4][0]);
    glEnd();
}

// Draws a flat half ring in the plane of the coordinates first and second, between 0.2 and 0.22 of
// extent, with both rims outlined. The caller's start angle decides which way it bulges.
void CSceneGizmo::DrawHalfRing(int first, int second, float start, float extent, int axis) const {
    glPushMatrix();
    AxisColour(axis);
    glTranslatef(m_centre.x, m_centre.y, m_centre.z);
    const float r = 0.2f * extent, outer = 1.1f * r;
    // Half a turn is added unless the clip is reversed. This puts the ring on the same side of the
    // plane as DrawClipArrow's arrow, opposite to the m_clipNormal that InitClipFrame sets.
    const float o = m_reversed ? 0.0f : kPi;
    auto point = [&](int i, float radius) {
        // 6 degrees per step, so 0 to 30 covers 180 degrees.
        const float a = static_cast<float>(i) * kPi / 30.0f + start + o;
        glm::vec3 p(0.0f);
        p[first] = radius * std::cos(a);
        p[second] = radius * std::sin(a);
        glVertex3f(p.x, p.y, p.z);
    };
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= 30; ++i) {
        point(i, r);
        point(i, outer);
    }
    glEnd();
    for (float radius : {r, outer}) {
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i <= 30; ++i) point(i, radius);
        glEnd();
    }
    glPopMatrix();
}

// Draws a flat arrow in the plane of axis and second: a shaft of a quarter of extent and a head
// ending at 1.2 times that length. The triangles fill it and the line strips smooth its outline.
void CSceneGizmo::DrawClipArrow(int axis, int second, float extent) const {
    glPushMatrix();
    AxisColour(axis);
    glTranslatef(m_centre.x, m_centre.y, m_centre.z);
    const float length = 0.25f * extent;
    const float sign = m_reversed ? 1.0f : -1.0f;
    auto at = [&](float along, float across) {
        glm::vec3 p(0.0f);
        p[axis] = sign * along;
        p[second] = across;
        return p;
    };
    const float shaft = 0.05f * length, head = 0.1f * length;
    const glm::vec3 s0 = at(0, -shaft), s1 = at(length, -shaft), s2 = at(length, shaft), s3 = at(0, shaft);
    const glm::vec3 h0 = at(length, -head), h1 = at(length, head), tip = at(1.2f * length, 0);
    glBegin(GL_TRIANGLES);
    for (const glm::vec3& v : {s0, s1, s2, s0, s2, s3, h0, tip, h1}) glVertex3f(v.x, v.y, v.z);
    glEnd();
    glBegin(GL_LINE_STRIP);
    for (const glm::vec3& v : {h0, tip, h1}) glVertex3f(v.x, v.y, v.z);
    glEnd();
    glBegin(GL_LINE_STRIP);
    for (const glm::vec3& v : {s0, s1, s2, s3, s0}) glVertex3f(v.x, v.y, v.z);
    glEnd();
    glPopMatrix();
}

void CSceneGizmo::DrawClipHandles(int renderMode) {
    const CPoint3D& lo = m_frameBox.m_ptMin;
    const CPoint3D& hi = m_frameBox.m_ptMax;
    const auto extent = static_cast<float>(std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}));
    const float half = kPi / 2.0f;
    // A plane can turn about the two axes other than its own and slide along its own, so each case
    // draws two half rings and one arrow. The start angle is -half when the clip axis is the
    // ring's first coordinate and 0 when it is the second; either way the ring bulges along the
    // clip axis.
    switch (m_frameAxis) {
        case 0:
            Name(renderMode, kGizmoY);
            DrawHalfRing(0, 2, -half, extent, 1);
            Name(renderMode, kGizmoZ);
            DrawHalfRing(0, 1, -half, extent, 2);
            Name(renderMode, kGizmoClipArrowX);
            DrawClipArrow(0, 1, extent);
            break;
        case 1:
            Name(renderMode, kGizmoX);
            DrawHalfRing(1, 2, -half, extent, 0);
            Name(renderMode, kGizmoZ);
            DrawHalfRing(0, 1, 0.0f, extent, 2);
            Name(renderMode, kGizmoClipArrowY);
            DrawClipArrow(1, 0, extent);
            break;
        default:
            Name(renderMode, kGizmoX);
            DrawHalfRing(1, 2, 0.0f, extent, 0);
            Name(renderMode, kGizmoY);
            DrawHalfRing(0, 2, 0.0f, extent, 1);
            Name(renderMode, kGizmoClipArrowZ);
            DrawClipArrow(2, 0, extent);
            break;
    }
}

// Lays the clip rectangle across the middle of m_frameBox along m_frameAxis and centres it on
// m_centre in the other two directions. The box, the centre and the axis must be set before the
// call. An axis other than 0 or 1 is treated as z.
void CSceneGizmo::FitClipQuad() {
    const CPoint3D& lo = m_frameBox.m_ptMin;
    const CPoint3D& hi = m_frameBox.m_ptMax;
    // The rectangle is 10 percent larger than the box, so its outline stays visible around the
    // model: a side of 40 gives 44.
    const float k = 1.1f;
    const glm::vec3& c = m_centre;
    const auto ex = static_cast<float>(hi.x - lo.x), ey = static_cast<float>(hi.y - lo.y),
               ez = static_cast<float>(hi.z - lo.z);
    if (m_frameAxis == 0) {
        const float w = ey * k, h = ez * k, m = static_cast<float>((lo.x + hi.x) / 2);
        m_clipOffset = m;
        m_clipQuad[0] = {m, c.y - w / 2, c.z - h / 2, 1};
        m_clipQuad[1] = {m, c.y + w / 2, c.z - h / 2, 1};
        m_clipQuad[2] = {m, c.y + w / 2, c.z + h / 2, 1};
        m_clipQuad[3] = {m, c.y - w / 2, c.z + h / 2, 1};
    } else if (m_frameAxis == 1) {
        const float w = ex * k, h = ez * k, m = static_cast<float>((lo.y + hi.y) / 2);
        m_clipOffset = m;
        m_clipQuad[0] = {c.x - w / 2, m, c.z - h / 2, 1};
        m_clipQuad[1] = {c.x + w / 2, m, c.z - h / 2, 1};
        m_clipQuad[2] = {c.x + w / 2, m, c.z + h / 2, 1};
        m_clipQuad[3] = {c.x - w / 2, m, c.z + h / 2, 1};
    } else {
        const float w = ex * k, h = ey * k, m = static_cast<float>((lo.z + hi.z) / 2);
        m_clipOffset = m;
        m_clipQuad[0] = {c.x - w / 2, c.y - h / 2, m, 1};
        m_clipQuad[1] = {c.x + w / 2, c.y - h / 2, m, 1};
        m_clipQuad[2] = {c.x + w / 2, c.y + h / 2, m, 1};
        m_clipQuad[3] = {c.x - w / 2, c.y + h / 2, m, 1};
    }
}

void CSceneGizmo::InitClipFrame(int axis, bool reversed) {
    m_frame = glm::mat4(1.0f);
    // Has to be set before FitClipQuad, which reads it to choose the plane.
    m_frameAxis = axis;
    m_reversed = reversed;
    const float s = reversed ? -1.0f : 1.0f;
    FitClipQuad();
    m_clipNormal = axis == 0 ? glm::vec3(s, 0, 0) : axis == 1 ? glm::vec3(0, s, 0) : glm::vec3(0, 0, s);
}

void CSceneGizmo::RefitClipFrame() {
    FitClipQuad();
    // Moves m_centre to the origin, applies the frame and moves back. A frame that turns about the
    // origin then turns about m_centre, while one that only shifts stays the same.
    m_frame = T(m_centre) * m_frame * T(-m_centre);
}

void CSceneGizmo::SetClipPosition(float v) {
    glm::vec3 t(0.0f);
    const int axis = std::clamp(m_frameAxis, 0, 2);
    // The shift is the difference from m_clipPosition, which is read here and not updated: 12 with
    // a stored 10 moves the plane by 2.
    t[axis] = v - m_clipPosition[axis];
    // Multiplied from the left, so the shift follows the scene's axes even after the plane has
    // been turned.
    m_frame = T(t) * m_frame;
}

void CSceneGizmo::MoveAlongAxis(float d) {
    // The normal itself points the other way when reversed. Negating d as well makes a positive d
    // move an unturned plane towards the axis's positive end in both cases.
    if (m_reversed) d = -d;
    // The inverse transpose keeps a normal perpendicular to its plane under the frame's linear
    // part; translations do not affect it.
    const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m_frame)));
    m_frame = T(d * (n * m_clipNormal)) * m_frame;
}

void CSceneGizmo::SetRotationAngles(float ax, float ay, float az) {
    // The first call of a drag only records the angles and so turns nothing. m_dragStarted has to
    // be cleared before a new drag, or its first call would turn by the difference from the old
    // one.
    if (!m_dragStarted) {
        m_dragStartAngles = {ax, ay, az};
        m_dragStarted = true;
    }
    glm::vec3 delta = glm::vec3(ax, ay, az) - m_dragStartAngles;
    for (int k = 0; k < 3; ++k) {
        // A change of half a degree or less counts as none, while a change of 1 degree passes.
        if (std::fabs(delta[k]) < 0.50001f) delta[k] = 0.0f;
    }
    delta *= kPi / 180.0f;
    const glm::mat4 r = glm::rotate(glm::mat4(1.0f), delta.x, glm::vec3(1, 0, 0)) *
                        glm::rotate(glm::mat4(1.0f), delta.y, glm::vec3(0, 1, 0)) *
                        glm::rotate(glm::mat4(1.0f), delta.z, glm::vec3(0, 0, 1));
    // Multiplied from the right, so the new turn about m_centre acts in the plane's own
    // coordinates, before the turns and shifts already gathered.
    m_frame = m_frame * T(m_centre) * r * T(-m_centre);
    // The angles given are totals and the frame already contains this step, so the next call must
    // apply only what is added.
    m_dragStartAngles = {ax, ay, az};
}

// Moves the plane by d steps and keeps it between m_planeZMin and m_planeZMax. The return value is
// d as given, also when the limit cut the move short.
float CSceneGizmo::MoveHeightPlane(float d) {
    const float ranges = (m_planeZMax - m_planeZMin) + (m_planeExtent[3] - m_planeExtent[2]) +
                         (m_planeExtent[1] - m_planeExtent[0]);
    // One percent of the average side, but at least 0.65: sides of 200 give a step of 2, sides of
    // 30 would give 0.3 and get 0.65.
    const float step = std::max(ranges * 0.01f / 3.0f, 0.65f);
    m_planeZ = std::clamp(m_planeZ + step * d, m_planeZMin, m_planeZMax);
    return d;
}

// Looks up the direction from which a turn of the active clip ring is measured: the ring's axis
// crossed with the clip axis. For clip axis 0 and ring 1 that is y cross x, or (0, 0, -1). Without
// a matching row the arguments keep their values, so the caller must set them beforehand.
void CSceneGizmo::GetClipRingReference(float& x, float& y, float& z) const {
    const struct {
        int axis, handle;
        float x, y, z;
    } table[] = {{0, 1, 0, 0, -1}, {0, 2, 0, 1, 0},  {1, 0, 0, 0, 1},
                 {1, 2, -1, 0, 0}, {2, 0, 0, -1, 0}, {2, 1, 1, 0, 0}};
    for (const auto& row : table) {
        if (row.axis == m_frameAxis && row.handle == m_activeHandle) {
            x = row.x;
            y = row.y;
            z = row.z;
            return;
        }
    }
}

int CSceneGizmo::HandleForPickedName(unsigned name, bool uniformScale) const {
    // Starting from the present handle lets a branch that assigns nothing keep it, as for the
    // balls, or for the centre cube when no mode accepts it.
    int handle = m_activeHandle;
    if (m_clipMode && (name == kGizmoClipArrowX || name == kGizmoClipArrowY || name == kGizmoClipArrowZ)) {
        // The clip arrow names must lie 4 apart in the order x, y, z; they then give handles 4, 5
        // and 6.
        handle = 4 + static_cast<int>(name - kGizmoClipArrowX) / 4;
    } else if (name == kGizmoX || name == kGizmoY || name == kGizmoZ) {
        // Names 10, 20 and 30 would give handles 0, 1 and 2.
        handle = static_cast<int>(name / 10) - 1;
    } else if (name == kGizmoBall) {
        // the balls leave the active handle
    } else if (name == kGizmoCentre) {
        if (m_moveMode || m_rotateMode || m_clipMode || (m_scaleMode && uniformScale)) handle = 3;
    } else {
        handle = 7;
    }
    // Comes last because it overrides all the branches above: in uniform scaling every picked name
    // gives the centre handle.
    if (uniformScale && m_scaleMode) handle = 3;
    return handle;
}
