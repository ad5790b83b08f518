#pragma once
// The orientation cube drawn over the 3D view: six textured faces, twelve grey edges and,
// after a side preset was chosen, four arrows. It shows the scene's orientation and is a
// control (faces pick a preset, arrows turn by 90 degrees). The cube is modelled y-up with its
// front face along +z, in an orthographic overlay of 400 units across the view.
//
// Threads: the cube-turn thread steps the cube matrix while the main thread draws, so the
// matrix is read and written under the cube's lock.

#include <atomic>
#include <cstdint>
#include <mutex>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "view/camera/view_quaternion.h"

// Pick names of the faces and the arrows.
enum ViewCubeName : int {
    kCubeFront = 90,
    kCubeBack = 92,
    kCubeLeft = 94,
    kCubeRight = 96,
    kCubeUp = 98,
    kCubeDown = 100,
    kCubeArrowLeft = 102,
    kCubeArrowRight = 104,
    kCubeArrowUp = 106,
    kCubeArrowDown = 108,
};

class CViewCube {
public:
    CViewCube() { Init(); }
    void Init();

    void BuildFaceOrientations();
    void BuildHomeOrientation();
    // Moves the cube to a new overlay position, keeping its orientation.
    void SetPosition(float x, float y, float z);

    void Draw();
    void DrawForPicking(int x, int y);
    void LoadFaceTextures();

    void ShowHome();
    void ShowFront();
    void ShowBack();
    void ShowLeft();
    void ShowRight();
    void ShowTop();
    void ShowBottom();

    void SetDragRotation(float a, float b, float c);
    void ApplyDragRotation();
    glm::mat4 GetRotationAboutCentre(float a, float b, float c) const;
    void SetTurnTargetByAngles(float a, float b, float c);
    void SetTurnTargetFace(int faceIndex);
    void TurnStep(int i, int n);

    glm::mat4 GetCubeMatrix() const;
    void SetCubeMatrix(const glm::mat4& m);
    glm::mat4 GetFaceOrientation(int faceIndex) const { return m_faceOrientations[faceIndex]; }
    glm::mat4 GetHomeOrientation() const { return m_homeOrientation; }
    bool ArrowsShown() const { return m_arrowsShown; }

    int m_halfSize = 5;
    glm::vec3 m_position{170.0f, -90.0f, 0.0f};
    glm::vec3 m_dragAngles{0.0f};
    bool m_texturesLoaded = false;
    // Set by the cube-turn thread at its end while the main thread draws.
    std::atomic<bool> m_arrowsShown{false};
    std::uint8_t m_highlightColour[4] = {0x66, 0x66, 0x66, 0xff};
    std::uint8_t m_normalColour[4] = {0xcc, 0xcc, 0xcc, 0xff};
    // Pick name under the mouse, 0 for none; written by the cube pick.
    int m_highlightedName = 0;
    float m_arrowGap = 6.5f;
    float m_arrowWidth = 2.5f;
    float m_arrowTipGap = 4.33493614f;
    // Texture names in the order front, left, back, right, up, down.
    unsigned m_faceTextures[6] = {0, 0, 0, 0, 0, 0};

private:
    void ShowFace(int faceIndex);
    void DrawFaces(bool picking);
    void DrawEdges() const;
    void DrawArrows(bool picking) const;
    void BeginLighting() const;
    void EndLighting() const;
    void UseColourFor(int name) const;

    mutable std::mutex m_mutex;
    ViewQuaternion m_turnTarget;
    ViewQuaternion m_turnStart;
    glm::mat4 m_cubeMatrix{1.0f};
    glm::mat4 m_faceOrientations[6];
    glm::mat4 m_homeOrientation{1.0f};
    ViewQuaternion m_faceQuaternions[6];
};
