#include "printjob/calibration_model.h"

#include <array>

#include "geometry/stl_model.h"
#include "model/t_model.h"
#include "model/view_data.h"

namespace {

using Ring = std::array<CPoint3D, 4>;

// Counter-clockwise seen from above.
Ring Square(double low, double high, double z) {
    return {CPoint3D(low, low, z), CPoint3D(high, low, z), CPoint3D(high, high, z), CPoint3D(low, high, z)};
}

// The quad a-b-c-d, its corners in the order that makes it face outwards.
void AddQuad(CSTLModel& mesh, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c, const CPoint3D& d) {
    mesh.AddFacet(a, b, c);
    mesh.AddFacet(a, c, d);
}

}  // namespace

void BuildCalibrationModel(CSTLModel& mesh) {
    const double side = kCalibrationFrameSide, width = kCalibrationFrameWidth;
    const Ring outerBottom = Square(0, side, 0), outerTop = Square(0, side, kCalibrationFrameHeight);
    const Ring innerBottom = Square(width, side - width, 0),
               innerTop = Square(width, side - width, kCalibrationFrameHeight);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        AddQuad(mesh, outerBottom[i], outerBottom[j], outerTop[j], outerTop[i]);        // outer wall
        AddQuad(mesh, innerBottom[j], innerBottom[i], innerTop[i], innerTop[j]);        // wall of the hole
        AddQuad(mesh, outerTop[i], outerTop[j], innerTop[j], innerTop[i]);              // top
        AddQuad(mesh, outerBottom[j], outerBottom[i], innerBottom[i], innerBottom[j]);  // bottom
    }
}

bool WriteCalibrationModel(const std::string& path) {
    CSTLModel mesh;
    BuildCalibrationModel(mesh);
    // The first default model colour: the scene shows the frame like any loaded model. The
    // name is kept as given (the model writer would lower-case the extension).
    const std::string header = MakeColourHeader(kInitialDefaultModelColour);
    return mesh.WriteCSM(1, path.c_str(), 1, header.data(), static_cast<int>(header.size())) != 0;
}
