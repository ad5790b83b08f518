#pragma once
// Draws the printer's build volume: twelve grey edges, the plate as a translucent checker of
// 10 mm cells with a triangle on its +x side (the side the front view looks from) and, for
// one printer model, four circle-and-cross marks. Extents are in millimetres, lower x, y, z
// then upper x, y, z. The caller draws it in the scene's model-view space with back-face
// culling on, so the filled plate is seen from above only.

#include <cstdint>

class CPlatformRenderer {
public:
    CPlatformRenderer() { Init(); }
    void Init();

    void Draw(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) const;
    void DrawPlate(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) const;
    void DrawPlateWithMarks(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) const;
    void DrawWireBox(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) const;
    void DrawChecker(float xmin, float ymin, float xmax, float ymax) const;
    void DrawMarks(float xmin, float ymin) const;
    void BeginBlend() const;
    void EndBlend() const;

    std::uint8_t m_evenColour[4];
    std::uint8_t m_oddColour[4];
    std::uint8_t m_edgeColour[4];
    std::uint8_t m_arrowColour[4];
    // Set by the plate-size change: true exactly for printer model index 8.
    bool m_marks = false;
};
