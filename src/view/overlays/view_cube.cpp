/*
 * Poses an orientation cube and draws it over the view with fixed-function OpenGL. One matrix,
 * m_cubeMatrix, holds both its rotation and its place in the overlay; presets, drags and timed
 * turns all work by rewriting it. Preset orientations and their quaternions are built from
 * m_position, so they must be rebuilt when that moves. Draw and DrawForPicking copy the matrix
 * once and load it under the same projection, which lets a pick hit what is on screen. A timed
 * turn first needs a target from one of the SetTurnTarget methods, then calls to TurnStep.
 */
#include "view/overlays/view_cube.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "common/data_folders.h"
#include "view/camera/scene_camera.h"
#include "view/gl_headers.h"
#include "view/overlays/bmp_texture.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// Index shared by m_faceTextures, m_faceOrientations and m_faceQuaternions; it is separate from
// the pick names and from the drawing order in kFaces.
enum FaceIndex { kFront = 0, kLeft = 1, kBack = 2, kRight = 3, kTop = 4, kBottom = 5 };

glm::mat4 Rx(float degrees) {
    return glm::rotate(glm::mat4(1.0f), degrees * kViewDegree, glm::vec3(1, 0, 0));
}
glm::mat4 Ry(float degrees) {
    return glm::rotate(glm::mat4(1.0f), degrees * kViewDegree, glm::vec3(0, 1, 0));
}
glm::mat4 Rz(float degrees) {
    return glm::rotate(glm::mat4(1.0f), degrees * kViewDegree, glm::vec3(0, 0, 1));
}
glm::mat4 T(const glm::vec3& p) {
    return glm::translate(glm::mat4(1.0f), p);
}

struct FaceCorner {
    float x, y, z, u, v;
};

// Ties a pick name to its texture slot, so the order of drawing can change without touching
// either.
struct CubeFace {
    int name;
    int textureIndex;
    float normal[3];
    FaceCorner corners[4];  // in units of the half size
};

// Drawing order, names, inward normals and corners with their texture coordinates.
constexpr CubeFace kFaces[6] = {
    {kCubeDown,
     kBottom,
     {0, 1, 0},
     {{-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0}, {1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1}}},
    // Upright in the top view, as every face in its own preset: its lower edge meets the front.
    {kCubeUp, kTop, {0, -1, 0}, {{-1, 1, -1, 0, 1}, {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, -1, 1, 1}}},
    {kCubeRight,
     kRight,
     {-1, 0, 0},
     {{1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}, {1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}}},
    {kCubeLeft,
     kLeft,
     {1, 0, 0},
     {{-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}}},
    {kCubeBack,
     kBack,
     {0, 0, 1},
     {{1, -1, -1, 0, 0}, {-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}}},
    {kCubeFront,
     kFront,
     {0, 0, -1},
     {{1, -1, 1, 1, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}, {-1, -1, 1, 0, 0}}},
};

// Same scaling as the glOrtho call in Draw, whose symmetric limits leave no translation. It
// multiplies rather than loads because gluPickMatrix is already on the projection stack. Change
// both together, or picks will miss the drawn cube.
void MultiplyOrtho(float aspect) {
    float m[16] = {0};
    m[0] = 2.0f / 400.0f;
    m[5] = 2.0f / (400.0f / aspect);
    m[10] = -2.0f / 400.0f;
    m[15] = 1.0f;
    glMultMatrixf(m);
}

// Also fills the caller's viewport array, which gluPickMatrix needs. A viewport of zero height
// gives 1 instead of a division by zero.
float ViewportAspect(GLint viewport[4]) {
    glGetIntegerv(GL_VIEWPORT, viewport);
    return viewport[3] > 0 ? static_cast<float>(viewport[2]) / static_cast<float>(viewport[3]) : 1.0f;
}

}  // namespace

// Makes no GL calls, so the constructor can run without a context; the cleared texture flag leaves
// loading to the next Draw. The home orientation is built last because each build overwrites
// m_cubeMatrix, and the cube is to start at home.
void CViewCube::Init() {
    m_halfSize = 5;
    m_position = {170.0f, -90.0f, 0.0f};
    m_dragAngles = glm::vec3(0.0f);
    m_texturesLoaded = false;
    m_arrowsShown = false;
    m_highlightedName = 0;
    m_cubeMatrix = m_homeOrientation = glm::mat4(1.0f);
    for (glm::mat4& m : m_faceOrientations) m = glm::mat4(1.0f);
    BuildFaceOrientations();
    BuildHomeOrientation();
    m_arrowsShown = false;
}

// Each rotation brings the named face to +z, towards the viewer: Ry(90) takes the left face's
// centre from (-1, 0, 0) to (0, 0, 1). m_cubeMatrix is left at the bottom preset, so callers must
// set it again afterwards.
void CViewCube::BuildFaceOrientations() {
    Lock lock(m_mutex);
    const glm::mat4 p = T(m_position);
    m_faceOrientations[kFront] = p;
    m_faceOrientations[kLeft] = p * Ry(90.0f);
    m_faceOrientations[kBack] = p * Ry(180.0f);
    m_faceOrientations[kRight] = p * Ry(-90.0f);
    m_faceOrientations[kTop] = p * Rx(90.0f);
    m_faceOrientations[kBottom] = p * Rx(-90.0f);
    for (int i = 0; i < 6; ++i) {
        m_faceQuaternions[i] = QuaternionFromMatrix(glm::mat3(m_faceOrientations[i]));
        m_cubeMatrix = m_faceOrientations[i];
    }
}

void CViewCube::BuildHomeOrientation() {
    Lock lock(m_mutex);
    // Ry acts first, then the tilt by Rx, which leaves the front, right and top faces in sight.
    m_homeOrientation = T(m_position) * Rx(10.0f) * Ry(-30.0f);
    m_cubeMatrix = m_homeOrientation;
}

// Swaps the old translation for the new one and keeps the rotation. The matrix is saved first and
// restored last because both builds overwrite it.
void CViewCube::SetPosition(float x, float y, float z) {
    const glm::vec3 next(x, y, z);
    glm::mat4 kept;
    {
        // The lock ends with this block since the builds take the same non-recursive mutex and
        // would deadlock inside it.
        Lock lock(m_mutex);
        kept = T(next) * T(-m_position) * m_cubeMatrix;
        m_position = next;
    }
    BuildFaceOrientations();
    BuildHomeOrientation();
    SetCubeMatrix(kept);
}

glm::mat4 CViewCube::GetCubeMatrix() const {
    Lock lock(m_mutex);
    return m_cubeMatrix;
}

// The matrix should carry the translation to m_position: TurnStep replaces just the rotation, and
// drags turn about that point.
void CViewCube::SetCubeMatrix(const glm::mat4& m) {
    Lock lock(m_mutex);
    m_cubeMatrix = m;
}

void CViewCube::LoadFaceTextures() {
    const std::wstring folder = GetResourcePath();
    const struct {
        const wchar_t* file;
        int index;
    } files[] = {{L"/Front.bmp", kFront}, {L"/Back.bmp", kBack}, {L"/Left.bmp", kLeft},
                 {L"/Right.bmp", kRight}, {L"/Up.bmp", kTop},    {L"/Down.bmp", kBottom}};
    // Stored by index, as the files are listed in another order than the texture slots.
    for (const auto& f : files) m_faceTextures[f.index] = LoadBmpTexture(folder + f.file);
    m_texturesLoaded = true;
}

// Pick names start at 90, so a highlighted name of 0 matches nothing and all parts get the normal
// colour.
void CViewCube::UseColourFor(int name) const {
    const std::uint8_t* c = m_highlightedName == name ? m_highlightColour : m_normalColour;
    glColor4ub(c[0], c[1], c[2], c[3]);
}

// Colour material makes the glColor set by UseColourFor the ambient and diffuse material; without
// it the highlight would not show on lit faces.
void CViewCube::BeginLighting() const {
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glShadeModel(GL_SMOOTH);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat ambient[] = {0.8f, 0.8f, 0.8f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfloat light[] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat position[] = {0.0f, 0.0f, 0.0f, 0.0f};
    glLightfv(GL_LIGHT2, GL_DIFFUSE, light);
    glLightfv(GL_LIGHT2, GL_SPECULAR, light);
    glLightfv(GL_LIGHT2, GL_POSITION, position);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT2);
    glEnable(GL_NORMALIZE);
}

// Undoes the enables alone; the shade model, light model and light 2 values stay as BeginLighting
// set them.
void CViewCube::EndLighting() const {
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_NORMALIZE);
    glDisable(GL_LIGHT2);
    glDisable(GL_LIGHTING);
}

// For picking, the caller must be in GL_SELECT mode with a name on the stack, since glLoadName
// replaces the top entry. It also has to stay outside glBegin and glEnd.
void CViewCube::DrawFaces(bool picking) {
    const float s = static_cast<float>(m_halfSize);
    for (const CubeFace& face : kFaces) {
        if (picking) {
            glLoadName(face.name);
        } else {
            UseColourFor(face.name);
            glBindTexture(GL_TEXTURE_2D, m_faceTextures[face.textureIndex]);
        }
        glBegin(GL_QUADS);
        glNormal3fv(face.normal);
        for (const FaceCorner& c : face.corners) {
            glTexCoord2f(c.u, c.v);
            glVertex3f(c.x * s, c.y * s, c.z * s);
        }
        glEnd();
    }
    // Texturing is still enabled, so the last face's bitmap would otherwise colour the edges and
    // arrows.
    if (!picking) glBindTexture(GL_TEXTURE_2D, 0);
}

void CViewCube::DrawEdges() const {
    const float s = static_cast<float>(m_halfSize);
    glColor3f(0.5f, 0.5f, 0.5f);
    glLineWidth(1.5f);
    glBegin(GL_LINES);
    const float corners[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    for (const auto& c : corners) {
        glVertex3f(c[0], c[1], -s);
        glVertex3f(c[0], c[1], s);
    }
    glEnd();
    // Five points close the square: four edges here, four in the next strip and four along z make
    // twelve.
    glBegin(GL_LINE_STRIP);
    for (const auto& p :
         {glm::vec2(s, -s), glm::vec2(s, s), glm::vec2(-s, s), glm::vec2(-s, -s), glm::vec2(s, -s)}) {
        glVertex3f(p.x, p.y, s);
    }
    glEnd();
    glBegin(GL_LINE_STRIP);
    for (const auto& p :
         {glm::vec2(s, -s), glm::vec2(-s, -s), glm::vec2(-s, s), glm::vec2(s, s), glm::vec2(s, -s)}) {
        glVertex3f(p.x, p.y, -s);
    }
    glEnd();
}

// The tips point at the cube. With half size 5 the right arrow has its base at x = 11.5 and its
// tip near 9.33; that height of about 2.165 makes the 2.5 wide triangle equilateral, so the two
// gaps and the width belong together.
void CViewCube::DrawArrows(bool picking) const {
    const float s = static_cast<float>(m_halfSize);
    const float g = m_arrowGap, w = m_arrowWidth, k = m_arrowTipGap;
    const struct {
        int name;
        float corners[3][2];
    } arrows[] = {
        {kCubeArrowLeft, {{-s - g, w / 2}, {-s - g, -w / 2}, {-s - k, 0}}},
        {kCubeArrowRight, {{s + g, -w / 2}, {s + g, w / 2}, {s + k, 0}}},
        {kCubeArrowUp, {{w / 2, s + g}, {-w / 2, s + g}, {0, s + k}}},
        {kCubeArrowDown, {{-w / 2, -s - g}, {w / 2, -s - g}, {0, -s - k}}},
    };
    for (const auto& arrow : arrows) {
        if (picking) {
            glLoadName(arrow.name);
        } else {
            UseColourFor(arrow.name);
        }
        glBegin(GL_TRIANGLES);
        for (const auto& c : arrow.corners) glVertex3f(c[0], c[1], 0.0f);
        glEnd();
    }
}

void CViewCube::Draw() {
    if (!m_texturesLoaded) LoadFaceTextures();
    glEnable(GL_TEXTURE_2D);
    GLint viewport[4];
    const float aspect = ViewportAspect(viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Dividing by the aspect keeps units square: a 1600 by 800 viewport shows y from -100 to 100
    // at 4 pixels per unit, making the cube's edge 40 pixels.
    glOrtho(-200.0, 200.0, -200.0 / aspect, 200.0 / aspect, -200.0, 200.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const glm::mat4 cube = GetCubeMatrix();
    glLoadMatrixf(glm::value_ptr(cube));
    BeginLighting();
    DrawFaces(false);
    DrawEdges();
    EndLighting();
    glPopMatrix();
    if (m_arrowsShown) {
        glPushMatrix();
        // Translation alone, so the arrows stay upright in the view plane whatever the cube's
        // rotation.
        glLoadMatrixf(glm::value_ptr(T(m_position)));
        DrawArrows(false);
        glPopMatrix();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
}

// x and y are window pixels with y counted from the bottom, as gluPickMatrix expects. The 10 pixel
// square accepts a part up to 5 pixels away from the point along either axis.
void CViewCube::DrawForPicking(int x, int y) {
    GLint viewport[4];
    const float aspect = ViewportAspect(viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(x, y, 10, 10, viewport);
    MultiplyOrtho(aspect);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const glm::mat4 cube = GetCubeMatrix();
    glLoadMatrixf(glm::value_ptr(cube));
    DrawFaces(true);
    glPopMatrix();
    glPushMatrix();
    glLoadMatrixf(glm::value_ptr(T(m_position)));
    DrawArrows(true);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void CViewCube::ShowHome() {
    Lock lock(m_mutex);
    m_cubeMatrix = m_homeOrientation;
    m_arrowsShown = false;
}

// The index is not checked here; the callers pass FaceIndex constants.
void CViewCube::ShowFace(int faceIndex) {
    Lock lock(m_mutex);
    m_cubeMatrix = m_faceOrientations[faceIndex];
    m_arrowsShown = true;
}

void CViewCube::ShowFront() {
    ShowFace(kFront);
}
void CViewCube::ShowBack() {
    ShowFace(kBack);
}
void CViewCube::ShowLeft() {
    ShowFace(kLeft);
}
void CViewCube::ShowRight() {
    ShowFace(kRight);
}
void CViewCube::ShowTop() {
    ShowFace(kTop);
}
void CViewCube::ShowBottom() {
    ShowFace(kBottom);
}

void CViewCube::SetDragRotation(float a, float b, float c) {
    m_dragAngles = {a, b, c};
    m_arrowsShown = false;
}

// Turns from the current pose, so the stored angles act as an increment: two calls with 5 degrees
// about one axis turn the cube by 10.
void CViewCube::ApplyDragRotation() {
    const glm::mat4 r = GetRotationAboutCentre(m_dragAngles.x, m_dragAngles.y, m_dragAngles.z);
    Lock lock(m_mutex);
    m_cubeMatrix = r * m_cubeMatrix;
}

// Moves the centre to the origin, turns about z, then y, then x, and moves back. Without the
// translations, 90 degrees about z would throw the centre from (170, -90) to (90, 170). Multiplied
// from the left, it turns about the view's axes, not the cube's own.
glm::mat4 CViewCube::GetRotationAboutCentre(float a, float b, float c) const {
    return T(m_position) * Rx(a) * Ry(b) * Rz(c) * T(-m_position);
}

// Records the two ends of the turn and leaves the cube where it is; TurnStep does the moving.
void CViewCube::SetTurnTargetByAngles(float a, float b, float c) {
    const glm::mat4 r = GetRotationAboutCentre(a, b, c);
    Lock lock(m_mutex);
    m_turnStart = QuaternionFromMatrix(glm::mat3(m_cubeMatrix));
    m_turnTarget = QuaternionFromMatrix(glm::mat3(r * m_cubeMatrix));
}

void CViewCube::SetTurnTargetFace(int faceIndex) {
    // An index outside 0 to 5 keeps the previous start and target.
    if (faceIndex < 0 || faceIndex > 5) return;
    Lock lock(m_mutex);
    m_turnStart = QuaternionFromMatrix(glm::mat3(m_cubeMatrix));
    m_turnTarget = m_faceQuaternions[faceIndex];
}

// Interpolates from the recorded start, not from the last step, so rounding does not build up:
// step 5 of 20 gives t = 0.25 whatever ran before. Equal ends or a step count of zero or less
// leave the matrix alone.
void CViewCube::TurnStep(int i, int n) {
    Lock lock(m_mutex);
    if (QuaternionsMatch(m_turnStart, m_turnTarget, 0.001f) || n <= 0) return;
    float t = static_cast<float>(i) / static_cast<float>(n);
    // Lands exactly on the target at the end and also caps a step beyond n.
    if (t > 0.999998f) t = 1.0f;
    const glm::mat3 r = MatrixFromQuaternion(SlerpQuaternion(m_turnStart, m_turnTarget, t));
    // Writes the upper 3 by 3 part only; the translation column stays, so the cube turns in place.
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) m_cubeMatrix[c][row] = r[c][row];
    }
}
