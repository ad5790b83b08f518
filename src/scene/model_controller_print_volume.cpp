// Whether the models fit the printer's build volume: a model fails when it and a raft of
// seven layers rise above the nozzle's reach, when it is no thicker than one raft layer in
// some axis, or when its footprint is not inside the build area.

#include <cstdlib>
#include <string>

#include "printjob/print_config.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

// Reads volume, nozzle height and raft thickness once per pass, then tests each model's
// transformed box against them. One pass only answers whether some model fails, the other
// recolours the models; both go through FailsPrintVolume, so they agree when given the same
// thickness.
constexpr double kVolumeMargin = 0.0001;
constexpr double kRelationTolerance = 0.000001;

// The fallback holds six floats, minimum x, y, z and then maximum x, y, z. The margin widens a
// local copy, so the stored volume keeps its exact bounds.
CBoundBox3D WidenedPrintVolume(GLSence* scene, const float* fallback) {
    CBoundBox3D box;
    if (scene != nullptr) {
        box = scene->GetPrintVolumeBox();
    } else {
        box = CBoundBox3D(CPoint3D(fallback[0], fallback[1], fallback[2]),
                          CPoint3D(fallback[3], fallback[4], fallback[5]));
    }
    box.m_ptMin.x -= kVolumeMargin;
    box.m_ptMin.y -= kVolumeMargin;
    box.m_ptMin.z -= kVolumeMargin;
    box.m_ptMax.x += kVolumeMargin;
    box.m_ptMax.y += kVolumeMargin;
    box.m_ptMax.z += kVolumeMargin;
    return box;
}

double CompensatedNozzleHeight() {
    double height = 0.0;
    CPrintConfig::instance()->GetCompensatedNozzleHeight(&height);
    return height;
}

// The stored raft layer thickness, as the single-precision value the test uses.
double StoredRaftThickness() {
    std::string text;
    CPrintConfig::instance()->GetRaftLayerThickText(text);
    // Text that does not start with a number gives 0, and then the raft adds no height.
    return static_cast<double>(static_cast<float>(std::strtod(text.c_str(), nullptr)));
}

}  // namespace

// Compares x and y only: 0 when a encloses b, 1 when b encloses a, 2 when they are apart, 3 for a
// partial overlap.
int ModelController::BoxRelation(const CBoundBox3D& a, const CBoundBox3D& b) {
    const double e = kRelationTolerance;
    const CPoint3D &alo = a.m_ptMin, &ahi = a.m_ptMax, &blo = b.m_ptMin, &bhi = b.m_ptMax;
    if (alo.x - bhi.x > e || ahi.x - blo.x < e || alo.y - bhi.y > e || ahi.y - blo.y < e) return 2;
    // The upper sides must differ by more than the tolerance. The widened volume allows for that:
    // a box ending at 200 in a volume of 200 gives 200.0001 - 200 = 0.0001, which is above
    // 0.000001, so it is inside.
    if (ahi.y - bhi.y > e && ahi.x - bhi.x > e && alo.x - blo.x < e && alo.y - blo.y < e) return 0;
    if (alo.y - blo.y > e && alo.x - blo.x > e && ahi.x - bhi.x < e && ahi.y - bhi.y < e) return 1;
    return 3;
}

bool ModelController::FailsPrintVolume(const CBoundBox3D& box, const CBoundBox3D& volume, double nozzleHeight,
                                       double t) {
    const double sx = box.m_ptMax.x - box.m_ptMin.x;
    const double sy = box.m_ptMax.y - box.m_ptMin.y;
    const double sz = box.m_ptMax.z - box.m_ptMin.z;
    // With t = 0.3 and a nozzle height of 100 the raft takes 2.1, so a model may be about 97.9
    // high.
    if (sz + 7 * t - nozzleHeight > kVolumeMargin) return true;
    if (sx - t < kVolumeMargin || sy - t < kVolumeMargin || sz - t < kVolumeMargin) return true;
    return BoxRelation(volume, box) != 0;
}

bool ModelController::CheckModelsInPrintVolume() {
    const CBoundBox3D volume = WidenedPrintVolume(m_scene, m_printVolume);
    const double height = CompensatedNozzleHeight();
    const double t = StoredRaftThickness();
    bool fails = false;
    ForEachModel([&](Model* model) {
        if (!fails) fails = FailsPrintVolume(model->GetTransformedBoundBox(nullptr), volume, height, t);
    });
    return fails;
}

void ModelController::MarkOutOfVolumeModels(bool useStoredThickness, float layerThickness) {
    const CBoundBox3D volume = WidenedPrintVolume(m_scene, m_printVolume);
    const double height = CompensatedNozzleHeight();
    const double t = useStoredThickness ? StoredRaftThickness() : static_cast<double>(layerThickness);
    ForEachModel([&](Model* model) {
        const bool fails = FailsPrintVolume(model->GetTransformedBoundBox(nullptr), volume, height, t);
        if (model->m_viewData == nullptr) return;
        // A model that fits again gets its base colour back, so a repeated call clears old marks.
        model->m_viewData->m_colour = fails ? kOutOfVolumeColour : model->m_viewData->m_baseColour;
    });
}
