// Pick rays and window projection: the mouse point turned into a ray through the scene, its
// meeting with axis planes, and scene points turned into window pixels. The viewport is the
// whole view (0, 0, m_windowSize), as every frame sets it; no GL state is read.

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "view/camera/scene_camera.h"
#include "view/gl_headers.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

namespace {

// Converts window points to scene points and back with m_viewMatrix and m_windowSize, so both must
// be current before a call. UnProject gives the two ends of the ray under a pixel; the pick ray
// methods keep them in m_pickRay, while RayHitPlane cuts a fresh ray with one axis plane.
// ProjectPoint and ProjectToWindow go the other way. A handle drag starts in BeginHandleDrag,
// which picks a plane by comparing projected axis lengths and stores the choice, the start point
// and the gizmo frame; the DragPointOn methods then need that same choice.
constexpr double kParallel = 0.0002;

// Window coordinates of points near the eye plane run far beyond the int range; such a point
// lies this far outside any window, which is all its users need to know.
constexpr double kFarPixel = 1 << 30;

// Drops the fraction towards zero, so 640.9 becomes 640. NaN passes through std::clamp unchanged
// and has no int value, which is why both callers test std::isfinite first.
int WindowPixel(double v) {
    return static_cast<int>(std::clamp(v, -kFarPixel, kFarPixel));
}

}  // namespace

// glm::perspective takes radians, so the field of view times kViewDegree has to be in radians. The
// near plane affects only depth: a point keeps its pixel and a pixel keeps its line through the
// scene for another nearPlane, but the near end of an unprojected ray moves.
glm::mat4 GLSence::PlaneProjection(float nearPlane) const {
    return glm::perspective(m_camera->GetFieldOfView() * kViewDegree, m_camera->GetAspect(), nearPlane,
                            2.0f * m_camera->GetDepthRange());
}

// Depth 0 gives the point on the near plane, depth 1 the one on the far plane. m_viewMatrix is the
// only model matrix used, so the points are in scene coordinates. y counts up from the bottom
// edge, as in GL windows. False means gluUnProject failed for at least one end.
bool GLSence::UnProject(const glm::mat4& projection, int x, int y, double nearPoint[3],
                        double farPoint[3]) const {
    GLdouble model[16], proj[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = m_viewMatrix[i];
        proj[i] = glm::value_ptr(projection)[i];
    }
    const GLint viewport[4] = {0, 0, m_windowSize[0], m_windowSize[1]};
    const double wx = static_cast<double>(static_cast<float>(x));
    const double wy = static_cast<double>(static_cast<float>(y));
    const bool a = gluUnProject(wx, wy, 0.0, model, proj, viewport, &nearPoint[0], &nearPoint[1],
                                &nearPoint[2]) == GL_TRUE;
    const bool b =
        gluUnProject(wx, wy, 1.0, model, proj, viewport, &farPoint[0], &farPoint[1], &farPoint[2]) == GL_TRUE;
    return a && b;
}

// Elements 0 to 2 of m_pickRay are the near point and 3 to 5 the far point. On failure the
// previous ray stays in place, so the result has to be tested before m_pickRay is used.
bool GLSence::ComputePickRay(int x, int y) {
    double n[3], f[3];
    if (!UnProject(m_camera->GetSceneProjection(), x, y, n, f)) return false;
    for (int i = 0; i < 3; ++i) {
        m_pickRay[i] = static_cast<float>(n[i]);
        m_pickRay[3 + i] = static_cast<float>(f[i]);
    }
    return true;
}

// Writes the same m_pickRay as ComputePickRay, so a scene ray computed earlier is lost.
bool GLSence::ComputeGizmoPickRay(int x, int y) {
    double n[3], f[3];
    if (!UnProject(m_camera->GetGizmoProjection(), x, y, n, f)) return false;
    for (int i = 0; i < 3; ++i) {
        m_pickRay[i] = static_cast<float>(n[i]);
        m_pickRay[3 + i] = static_cast<float>(f[i]);
    }
    return true;
}

// The ray meets the plane where coordinate `axis` equals `plane`; the other two go to a, b.
void GLSence::RayHitPlane(const int point[2], int axis, double plane, double& a, double& b,
                          float nearPlane) const {
    double n[3], f[3];
    UnProject(PlaneProjection(nearPlane), point[0], point[1], n, f);
    // The two remaining axes in ascending order: axis 0 leaves 1 and 2, axis 1 leaves 0 and 2,
    // axis 2 leaves 0 and 1. Callers must pass a and b in that order.
    const int first = axis == 0 ? 1 : 0;
    const int second = axis == 2 ? 1 : 2;
    const double d = f[axis] - n[axis];
    // The ray hardly moves along the axis, so dividing by d would throw the hit far away or give
    // no finite value; the near point is used instead.
    if (std::fabs(d) < kParallel) {
        a = n[first];
        b = n[second];
        return;
    }
    // The share of the way from near to far: with near z 10, far z -30 and the plane at 0, d is
    // -40 and t is 0.25. It is not limited to 0..1, so a plane outside the depth range still gives
    // a point on the extended line.
    const double t = (plane - n[axis]) / d;
    a = n[first] + t * (f[first] - n[first]);
    b = n[second] + t * (f[second] - n[second]);
}

void GLSence::RayHitZPlane(const int point[2], double& x, double& y, double z, float nearPlane) const {
    RayHitPlane(point, 2, z, x, y, nearPlane);
}

void GLSence::RayHitXPlane(const int point[2], double x, double& y, double& z, float nearPlane) const {
    RayHitPlane(point, 0, x, y, z, nearPlane);
}

void GLSence::RayHitYPlane(const int point[2], double& x, double y, double& z, float nearPlane) const {
    RayHitPlane(point, 1, y, x, z, nearPlane);
}

// Unlike ProjectToWindow this reports no failure: a coordinate that is not finite becomes 0.
void GLSence::ProjectPoint(int out[2], float nearPlane, double x, double y, double z) const {
    GLdouble model[16], proj[16];
    const glm::mat4 projection = PlaneProjection(nearPlane);
    for (int i = 0; i < 16; ++i) {
        model[i] = m_viewMatrix[i];
        proj[i] = glm::value_ptr(projection)[i];
    }
    const GLint viewport[4] = {0, 0, m_windowSize[0], m_windowSize[1]};
    double wx = 0, wy = 0, wz = 0;
    gluProject(x, y, z, model, proj, viewport, &wx, &wy, &wz);
    out[0] = std::isfinite(wx) ? WindowPixel(wx) : 0;
    out[1] = std::isfinite(wy) ? WindowPixel(wy) : 0;
}

bool GLSence::ProjectToWindow(int out[2], const float modelView[16], const float projection[16], double x,
                              double y, double z) const {
    double m[4];
    const double in[4] = {x, y, z, 1.0};
    for (int r = 0; r < 4; ++r) {
        m[r] = 0.0;
        // The matrices are column-major, so row r of column c sits at 4 * c + r.
        for (int c = 0; c < 4; ++c) m[r] += static_cast<double>(modelView[4 * c + r]) * in[c];
    }
    double v[4];
    for (int r = 0; r < 4; ++r) {
        v[r] = 0.0;
        for (int c = 0; c < 4; ++c) v[r] += static_cast<double>(projection[4 * c + r]) * m[c];
    }
    // A point in the eye plane has w 0 and no place in the window; out is left unwritten.
    if (v[3] == 0.0) return false;
    // Maps -1..1 to pixels: a ratio of 0.5 in a view 800 wide gives 800 * 1.5 / 2 = 600.
    const double wx = m_windowSize[0] * (v[0] / v[3] + 1.0) / 2.0;
    const double wy = m_windowSize[1] * (v[1] / v[3] + 1.0) / 2.0;
    if (!std::isfinite(wx) || !std::isfinite(wy)) return false;
    out[0] = WindowPixel(wx);
    out[1] = WindowPixel(wy);
    return true;
}

namespace {

double WindowDistance(const int a[2], const int b[2]) {
    // Made double before subtracting: two far points at plus and minus 2^30 differ by 2^31, which
    // an int cannot hold.
    const double dx = static_cast<double>(a[0]) - b[0], dy = static_cast<double>(a[1]) - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

// How long 50 units along `axis` from (cx, cy, cz) look on screen.
double ScreenLength(const GLSence& scene, int axis, double cx, double cy, double cz) {
    int a[2], b[2];
    scene.ProjectPoint(a, 1.0f, cx, cy, cz);
    scene.ProjectPoint(b, 1.0f, cx + (axis == 0 ? 50.0 : 0.0), cy + (axis == 1 ? 50.0 : 0.0),
                       cz + (axis == 2 ? 50.0 : 0.0));
    return WindowDistance(a, b);
}

}  // namespace

// The plane through c where coordinate `first` or `second` is constant, whichever of those
// axes looks shorter on screen (the plane facing the eye more); `second` on a tie.
int GLSence::ChooseDragPlane(int first, int second, const int point[2], double p[3], float nearPlane,
                             const double c[3]) const {
    // Seen from straight above with first 2 and second 1, 50 units along z may cover 0 pixels and
    // along y 120; z is then held at c[2] and the answer is 1. All three elements of p get
    // written, so their earlier values do not matter.
    const bool useFirst =
        ScreenLength(*this, first, c[0], c[1], c[2]) < ScreenLength(*this, second, c[0], c[1], c[2]);
    const int plane = useFirst ? first : second;
    p[plane] = c[plane];
    RayHitPlane(point, plane, c[plane], p[plane == 0 ? 1 : 0], p[plane == 2 ? 1 : 2], nearPlane);
    return useFirst ? 1 : 0;
}

// Answer 1 means constant z, 0 constant y. Constant x is no candidate, as it would hold the very
// coordinate being dragged.
int GLSence::ChooseDragPlaneX(const int point[2], double& x, double& y, double& z, float nearPlane, double cx,
                              double cy, double cz) {
    double p[3] = {x, y, z};
    const double c[3] = {cx, cy, cz};
    const int answer = ChooseDragPlane(2, 1, point, p, nearPlane, c);
    x = p[0], y = p[1], z = p[2];
    return answer;
}

// Answer 1 means constant z, 0 constant x.
int GLSence::ChooseDragPlaneY(const int point[2], double& x, double& y, double& z, float nearPlane, double cx,
                              double cy, double cz) {
    double p[3] = {x, y, z};
    const double c[3] = {cx, cy, cz};
    const int answer = ChooseDragPlane(2, 0, point, p, nearPlane, c);
    x = p[0], y = p[1], z = p[2];
    return answer;
}

// Here 1 means constant x, not z as for the other two axes, and 0 means constant y.
int GLSence::ChooseDragPlaneZ(const int point[2], double& x, double& y, double& z, float nearPlane, double cx,
                              double cy, double cz) {
    double p[3] = {x, y, z};
    const double c[3] = {cx, cy, cz};
    const int answer = ChooseDragPlane(0, 1, point, p, nearPlane, c);
    x = p[0], y = p[1], z = p[2];
    return answer;
}

void GLSence::DragPointOnXAxisPlane(const int point[2], bool choice, double& x, double& y, double& z,
                                    float /*nearPlane*/, double /*cx*/, double cy, double cz) const {
    if (choice) {
        // Set before the call, because RayHitZPlane takes z by value as the plane and only writes
        // x and y. The plane has to be the one chosen at the start of the drag, or the point would
        // jump.
        z = cz;
        RayHitZPlane(point, x, y, z, 1.0f);
    } else {
        y = cy;
        RayHitYPlane(point, x, y, z, 1.0f);
    }
}

void GLSence::DragPointOnYAxisPlane(const int point[2], bool choice, double& x, double& y, double& z,
                                    float /*nearPlane*/, double cx, double /*cy*/, double cz) const {
    if (choice) {
        z = cz;
        RayHitZPlane(point, x, y, z, 1.0f);
    } else {
        x = cx;
        RayHitXPlane(point, x, y, z, 1.0f);
    }
}

void GLSence::DragPointOnZAxisPlane(const int point[2], bool choice, double& x, double& y, double& z,
                                    float /*nearPlane*/, double cx, double cy, double /*cz*/) const {
    if (choice) {
        x = cx;
        RayHitXPlane(point, x, y, z, 1.0f);
    } else {
        y = cy;
        RayHitYPlane(point, x, y, z, 1.0f);
    }
}

// The start point and m_dragPlaneFlag belong together: both come from the same plane through the
// selection centre.
void GLSence::BeginDragX(const int point[2]) {
    m_dragPlaneFlag = ChooseDragPlaneX(point, m_dragStart[0], m_dragStart[1], m_dragStart[2], 1.0f,
                                       m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]) != 0;
    m_dragAngle = 0.0;
}

void GLSence::BeginDragY(const int point[2]) {
    m_dragPlaneFlag = ChooseDragPlaneY(point, m_dragStart[0], m_dragStart[1], m_dragStart[2], 1.0f,
                                       m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]) != 0;
    m_dragAngle = 0.0;
}

void GLSence::BeginDragZ(const int point[2]) {
    m_dragPlaneFlag = ChooseDragPlaneZ(point, m_dragStart[0], m_dragStart[1], m_dragStart[2], 1.0f,
                                       m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]) != 0;
    m_dragAngle = 0.0;
}

void GLSence::BeginHandleDrag(int handle, const int point[2]) {
    // Handles pair up by axis, four apart: 1 and 5 both start a y drag.
    switch (handle) {
        case 0:
        case 4:
            BeginDragX(point);
            break;
        case 1:
        case 5:
            BeginDragY(point);
            break;
        case 2:
        case 6:
            BeginDragZ(point);
            break;
        case 3:
            // Handle 3 has no axis of its own. It keeps the window y of the press and takes its
            // start point on the plane of constant z through the selection centre, so element 2
            // must be set before the ray is cut.
            m_dragStartY = point[1];
            m_dragStart[2] = m_selectionCentre[2];
            RayHitZPlane(point, m_dragStart[0], m_dragStart[1], m_dragStart[2], 1.0f);
            break;
        default:
            // Leaves the matrices stored by the last drag as they were.
            return;
    }
    // Copies of the frame and its inverse, so both keep their values from the press even if the
    // gizmo's frame changes later.
    const glm::mat4 frame = m_gizmo->m_frame;
    const glm::mat4 inverse = glm::inverse(frame);
    std::copy(glm::value_ptr(frame), glm::value_ptr(frame) + 16, m_dragMatrixA);
    std::copy(glm::value_ptr(inverse), glm::value_ptr(inverse) + 16, m_dragMatrixB);
}
