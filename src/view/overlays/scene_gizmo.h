#pragma once
// The manipulator drawn over the selected models: rotate rings with a ball, scale and move
// handles (a centre cube and three axis arrows), a height plane and the clip frame of the
// clip plane. Every pickable part loads its selection name in GL_SELECT mode so that the
// scene's handle pick can tell which handle lies under the mouse. The gizmo also keeps the
// readouts it labels during a drag and the frame matrix of the clip plane. It never changes
// models. Main thread only, with the view's context current.

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "geometry/geometry_types.h"
#include "view/overlays/text_renderer.h"

// Selection names of the handles.
enum GizmoName : unsigned {
    kGizmoX = 10,
    kGizmoY = 20,
    kGizmoZ = 30,
    kGizmoCentre = 70,
    kGizmoClipArrowX = 80,
    kGizmoClipArrowY = 84,
    kGizmoClipArrowZ = 88,
    kGizmoBall = 90,
};

class CSceneGizmo {
public:
    CSceneGizmo();

    glm::vec4 UpdateDrawPosition(const glm::vec3& eye, const glm::mat4& m);
    void EnableSmoothing() const;

    void DrawRotateRings(int renderMode);
    void DrawSector();
    void DrawRingArrows();
    void DrawScaleHandles(int renderMode);
    void DrawMoveHandles(int renderMode);
    void DrawAngleLabel();
    void DrawScaleLabel();
    void DrawMoveLabel();
    void DrawMoveDimensions(float x, float y);
    void DrawHeightPlane(int renderMode);
    void DrawFrameBoxCorners();
    void DrawClipOutline();
    void DrawClipHandles(int renderMode);

    void InitClipFrame(int axis, bool reversed);
    void RefitClipFrame();
    void SetClipPosition(float position);
    void SetRotationAngles(float ax, float ay, float az);
    void MoveAlongAxis(float distance);
    float MoveHeightPlane(float amount);
    void GetClipRingReference(float& x, float& y, float& z) const;

    // The handle a picked name selects (the pick table); `uniformScale` is the scene's
    // uniform-scale toggle. Answers the new active handle.
    int HandleForPickedName(unsigned name, bool uniformScale) const;
    bool IsShown() const { return m_rotateMode || m_scaleMode || m_moveMode || m_planeMode || m_clipMode; }
    // Vertices of the sector fan the last DrawSector drew (centre included).
    int LastSectorVertexCount() const { return m_lastSectorVertices; }

    glm::vec3 m_drawPosition{0.0f};
    glm::vec3 m_centre{0.0f};
    float m_size = 45.0f;
    float m_handleLineWidth = 2.0f;
    bool m_rotateMode = false;
    bool m_scaleMode = false;
    bool m_moveMode = false;
    bool m_showSector = false;
    bool m_planeMode = false;
    bool m_clipMode = false;
    bool m_showLabels = false;
    std::uint8_t m_xColour[4] = {17, 131, 224, 255};
    std::uint8_t m_xHighlight[4] = {16, 155, 12, 255};
    std::uint8_t m_yColour[4] = {17, 131, 224, 255};
    std::uint8_t m_yHighlight[4] = {16, 155, 12, 255};
    std::uint8_t m_zColour[4] = {17, 131, 224, 255};
    std::uint8_t m_zHighlight[4] = {16, 155, 12, 255};
    std::uint8_t m_centreColour[4] = {10, 96, 166, 255};
    std::uint8_t m_centreHighlight[4] = {252, 241, 73, 255};
    std::uint8_t m_heightLineColour[4] = {255, 255, 255, 255};
    std::uint8_t m_ringArrowColour[4] = {252, 218, 32, 255};

    // The page's axis highlight: 0, 1, 2 one axis, 3 all axes; the axis colours that the
    // highlight restores while the scale handles show.
    int m_axisMode = 0;
    std::uint8_t m_savedAxisColours[3][4] = {{17, 131, 224, 255}, {17, 131, 224, 255}, {17, 131, 224, 255}};
    // 0 x, 1 y, 2 z, 3 centre, 4, 5, 6 the clip arrow along x, y, z, 7 none.
    int m_activeHandle = 7;
    int m_moveReadout[3] = {0, 0, 0};
    float m_scaleReadout[3] = {1.0f, 1.0f, 1.0f};
    int m_angleReadout[3] = {0, 0, 0};
    int m_labelPosition[2] = {0, 0};
    GLTextRenderer m_labelFont;
    float m_planeExtent[4] = {0, 0, 0, 0};
    float m_planeZMin = 0.0f;
    float m_planeZMax = 0.0f;
    float m_planeZ = 0.0f;
    CBoundBox3D m_frameBox;
    float m_clipOffset = 0.0f;
    int m_frameAxis = 0;
    bool m_reversed = false;
    glm::vec3 m_clipNormal{1.0f, 0.0f, 0.0f};
    glm::vec4 m_clipQuad[4] = {glm::vec4(0.0f), glm::vec4(0.0f), glm::vec4(0.0f), glm::vec4(0.0f)};
    std::vector<float> m_coneVertices;
    std::vector<float> m_shaftVertices;
    glm::mat4 m_frame{1.0f};
    glm::vec3 m_clipPosition{0.0f};
    glm::vec3 m_dragStartAngles{0.0f};
    bool m_dragStarted = false;
    float m_sectorStart = 0.0f;

private:
    void AxisColour(int axis) const;
    void CentreColour() const;
    void DrawSphere(const glm::vec3& centre, float diameter, int stacks, int slices) const;
    void DrawRing(int axis) const;
    void DrawCentreCube(int renderMode) const;
    void DrawAxisArrow(int axis, int renderMode);
    void DrawShaft(float radius, float length);
    void DrawCone(float radius, float height, float offset);
    void DrawHalfRing(int planeFirst, int planeSecond, float start, float extent, int axis) const;
    void DrawClipArrow(int axis, int planeSecond, float extent) const;
    void DrawLabel(const char* text);
    void FitClipQuad();

    int m_lastSectorVertices = 0;
};
