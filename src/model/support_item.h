#pragma once
// One row of a model's support preview: an overhang surface or edge with its support mesh
// and the two render parts that show it. Owned by the model's support maps; the pointers
// it holds are owned by the mesh and by the render data.

#include <cstdint>

class CFeatureEdge;
class CFeatureSurface;
class CSTLModel;
class DataModel;

struct SupportItem {
    std::int32_t id = 0;
    DataModel* regionView = nullptr;
    DataModel* meshView = nullptr;
    CFeatureSurface* surface = nullptr;
    CFeatureEdge* edge = nullptr;
    CSTLModel* supportMesh = nullptr;
    std::uint8_t shown = 1;
    std::uint8_t showMesh = 0;
    // Switched off on the support list: the area filter, which enables every surface it
    // keeps, leaves it off.
    std::uint8_t switchedOff = 0;
    float area = 0.0f;
    float lowestZ = 0.0f;
    float length = 0.0f;
};

// The surface's state or the edge's flags carry the enabled bit (0x100).
bool SupportItemEnabled(const SupportItem& item);
