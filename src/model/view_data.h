#pragma once
// Render data of a scene model: one ViewData per model, owning its DataModel parts (the
// model's own mesh first, then support parts). The model code fills the CPU-side lists on
// any thread; only the view's renderer (view/view_data_renderer.h), on the main thread,
// turns them into OpenGL buffers and draws them; destroying a part deletes its buffers.
//
// Conventions:
// - Matrices are 16 floats, column-major (translation in 12..14).
// - Colour words are 32 bits with red in the lowest byte, then green, blue and alpha, so
//   their bytes in memory read R, G, B, A.
// - A part whose kind is not 0 is a support part ("flagged").

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "model/data_model.h"

// Process-wide default model colour, read whenever a model's render data is made and
// replaced by the page request that changes it.
inline constexpr std::uint32_t kInitialDefaultModelColour = 0xFFFFCC33;
extern std::atomic<std::uint32_t> DefaultModelColour;

// m_pickedTriangle when no face is picked: triangles are numbered from 0.
inline constexpr int kNoPickedTriangle = -1;

class ViewData {
public:
    ViewData();
    ~ViewData();
    ViewData(const ViewData&) = delete;
    ViewData& operator=(const ViewData&) = delete;

    // Destroys every part and empties the list.
    void Destroy();
    int GetDataModelSize() const { return static_cast<int>(m_dataModels.size()); }
    // First part, or null without parts.
    DataModel* FirstDataModel() const { return m_dataModels.empty() ? nullptr : m_dataModels.front(); }

    void BuildAABBTrees();
    void DestroyAABBTrees();
    bool HasFlagged() const;
    // A part with a picking tree has a triangle overlapping the box.
    bool BoxHitsAny(const float centre[3], const float halfExtents[3]) const;
    // Odd number of hits along +x over the visible parts with a tree, in their own frames.
    bool IsPointInside(float x, float y, float z) const;
    // Removes the support parts from the list without destroying them; order kept.
    void RemoveFlagged();
    // Every support part's vertices become (P x m_matrix x part m_matrix) x v.
    void TransformFlagged(const float matrix[16]);

    // Picking along the world ray from start to end: the hit count; the nearest distance
    // (1e10 without a hit) goes to `nearest`.
    int PickByRay(const float start[3], const float end[3], float& nearest);
    void GetPickedTriangle(int& triangle, float corners[9]) const;
    void WorldToModel(float& x, float& y, float& z) const;
    // The box of centre and half extents meets a triangle of a part with a picking tree.
    bool RayHitsAny(const float centre[3], const float halfExtents[3]) const;

    void SetUnflaggedAttr(bool value);
    void SetFlaggedVisible(bool value);
    void SetFlaggedAttrA(bool value);
    void SetFlaggedAttrB(bool value);
    // Removes the support parts and destroys them (main thread: buffers are released).
    void DestroyFlagged();

    // The model matrix and the pending transform are written by workers (placement,
    // primitives) while the main thread draws and picks: these take the matrix lock.
    void GetMatrix(float out[16]) const;
    void SetMatrix(const float matrix[16]);
    std::mutex& MatrixMutex() const { return m_matrixMutex; }
    // What the frame draws: the model matrix with an animation's offset on its left. The drop
    // of a new model moves only the offset, so an edit made while it falls is neither undone
    // by its last frame nor measured at its height.
    void GetDrawMatrix(float out[16]) const;
    // nullptr: no offset.
    void SetDrawOffset(const float offset[16]);

    std::vector<DataModel*> m_dataModels;  // owned
    int m_id = 0;
    std::uint8_t m_selected = 0;
    std::uint8_t m_buffersDirty = 0;
    std::uint8_t m_mirrored = 0;
    float m_extent[6] = {};
    std::uint8_t m_reliefPreview = 0;
    std::uint8_t m_visible = 1;
    int m_pickedTriangle = kNoPickedTriangle;
    float m_pickedVertices[9] = {};
    float m_pickedNormal[3] = {};
    std::uint8_t m_supportEditMode = 0;
    std::uint8_t m_ghost = 0;
    std::uint8_t m_pickFaceMode = 0;
    float m_pickedMatrix[16];
    int m_displayMode = 1;
    DataModel* m_pickedPart = nullptr;
    std::uint8_t m_supportReset = 0;
    float m_rotation[3] = {0.0f, 0.0f, 0.0f};
    float m_translation[3] = {0.0f, 0.0f, 0.0f};
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    float m_matrix[16];
    float m_workMatrix[16];
    std::uint32_t m_colour;
    std::uint32_t m_shadeColour = 0xFF333333;
    std::uint32_t m_lineColour = 0xFF191919;
    float m_lineWidth = 1.5f;
    std::uint32_t m_baseColour;

private:
    mutable std::mutex m_matrixMutex;
    bool m_hasDrawOffset = false;
    float m_drawOffset[16] = {};
};

void SetIdentityMatrix(float matrix[16]);

// The bytes of a colour word.
struct Rgba8 {
    std::uint8_t r, g, b, a;
};
Rgba8 ColourBytes(std::uint32_t word);
// The bytes / 255.
void ColourFloats(const Rgba8& colour, float out[4]);
// Cube root of |det| of the matrix's upper 3x3, 0 below 1e-6: the scale distances take on.
float UniformScale(const float matrix[16]);

// The colour of a tinted part by its kind and flags (R, G, B, A).
void KindColour(const DataModel& part, std::uint8_t out[4]);
// Maps the point through the inverse of the matrix.
void TransformPointByInverse(float& x, float& y, float& z, const float matrix[16]);
// T(translation) T(c) Rx Ry Rz S T(-c) of the pending values; the render data is not changed.
void BuildModelMatrix(const ViewData& view, float cx, float cy, float cz, float out[16]);
// Folds the pending values into m_matrix (on its left); a print-task preview keeps only the
// turn about z and the move in x and y. The pending values stay for the caller to reset.
void ApplyModelTransform(ViewData& view, float cx, float cy, float cz);
