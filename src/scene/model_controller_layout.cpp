// Automatic placement of the scene's models: footprints (box plus spacing) go to the layout
// genetic algorithm; each model is turned about z where the layout says so, moved to its
// place, the group is centred on the plate and every model set on the plate floor.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "model/view_data.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

// work = pending transform of the view (about the pivot) x work.
void PrependPending(ViewData& view, float px, float py, float pz) {
    float pending[16];
    BuildModelMatrix(view, px, py, pz, pending);
    const glm::mat4 m = glm::make_mat4(pending) * glm::make_mat4(view.m_workMatrix);
    std::memcpy(view.m_workMatrix, glm::value_ptr(m), sizeof(view.m_workMatrix));
}

void SetPending(ViewData& view, float turn, float tx, float ty, float tz) {
    const float rotation[3] = {0.0f, 0.0f, turn};
    const float translation[3] = {tx, ty, tz};
    for (int i = 0; i < 3; ++i) {
        view.m_rotation[i] = rotation[i];
        view.m_translation[i] = translation[i];
        view.m_scale[i] = 1.0f;
    }
}

bool HasExtent(const CBoundBox3D& box) {
    const double lo[3] = {box.m_ptMin.x, box.m_ptMin.y, box.m_ptMin.z};
    const double hi[3] = {box.m_ptMax.x, box.m_ptMax.y, box.m_ptMax.z};
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || hi[a] < lo[a]) return false;
    }
    return true;
}

}  // namespace

bool ModelController::SetLayoutSpacing(double millimetres) {
    if (!std::isfinite(millimetres) || millimetres < 0.0 || millimetres > kMaxLayoutSpacing) return false;
    m_layoutSpacing = millimetres;
    return true;
}

bool ModelController::SetLayoutOptions(const AutoLayoutOptions& options) {
    if (!options.IsValid()) return false;
    m_layoutOptions = options;
    return true;
}

bool ModelController::AutoArrangeModels() {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    std::vector<Model*> models;
    std::vector<CBoundBox3D> boxes;
    std::vector<CPoint3D> sizes;
    const double gap = m_layoutSpacing;
    ForEachModel([&](Model* model) {
        if (model->m_viewData == nullptr) return;
        const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
        // A model without geometry has no footprint (its box is empty): it stays where it is
        // rather than making the layout refuse the whole scene.
        if (!HasExtent(box)) return;
        models.push_back(model);
        boxes.push_back(box);
        sizes.emplace_back(box.m_ptMax.x - box.m_ptMin.x + gap, box.m_ptMax.y - box.m_ptMin.y + gap,
                           box.m_ptMax.z - box.m_ptMin.z + gap);
    });
    if (models.empty()) return false;

    const float* plate = m_printVolume;
    std::vector<CPoint3D> results(models.size());
    AutoLayoutJob job;
    job.count = static_cast<int>(models.size());
    job.sizes = sizes.data();
    job.results = results.data();
    job.plateX = static_cast<double>(plate[3] - plate[0]);
    job.plateY = static_cast<double>(plate[4] - plate[1]);
    job.plateZ = static_cast<double>(plate[5] - plate[2]);
    if (AutoLayout(job, m_layoutOptions, &m_layoutRandom) != 1) return false;

    double rect[4] = {1e20, 1e20, -1e20, -1e20};  // min x, min y, max x, max y
    for (std::size_t i = 0; i < models.size(); ++i) {
        ViewData& view = *models[i]->m_viewData;
        const CBoundBox3D& b = boxes[i];
        const CPoint3D& r = results[i];
        const double cx = (b.m_ptMin.x + b.m_ptMax.x) / 2;
        const double cy = (b.m_ptMin.y + b.m_ptMax.y) / 2;
        const double cz = (b.m_ptMin.z + b.m_ptMax.z) / 2;
        const bool turned = r.z == 1.0;
        std::memcpy(view.m_workMatrix, view.m_matrix, sizeof(view.m_workMatrix));
        SetPending(view, turned ? 90.0f : 0.0f, static_cast<float>(r.x - cx), static_cast<float>(r.y - cy),
                   0.0f);
        PrependPending(view, static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz));
        double hx = (b.m_ptMax.x - b.m_ptMin.x) / 2;
        double hy = (b.m_ptMax.y - b.m_ptMin.y) / 2;
        if (turned) std::swap(hx, hy);
        rect[0] = std::min(rect[0], r.x - hx);
        rect[1] = std::min(rect[1], r.y - hy);
        rect[2] = std::max(rect[2], r.x + hx);
        rect[3] = std::max(rect[3], r.y + hy);
    }

    const float shiftX =
        static_cast<float>(static_cast<double>(plate[3] + plate[0]) / 2 - (rect[0] + rect[2]) / 2);
    const float shiftY =
        static_cast<float>(static_cast<double>(plate[4] + plate[1]) / 2 - (rect[1] + rect[3]) / 2);
    for (std::size_t i = 0; i < models.size(); ++i) {
        ViewData& view = *models[i]->m_viewData;
        SetPending(view, 0.0f, shiftX, shiftY, static_cast<float>(plate[2] - boxes[i].m_ptMin.z));
        PrependPending(view, 0.0f, 0.0f, 0.0f);
    }
    for (Model* model : models) {
        ViewData& view = *model->m_viewData;
        {
            std::lock_guard<std::mutex> matrixLock(view.MatrixMutex());
            std::memcpy(view.m_matrix, view.m_workMatrix, sizeof(view.m_matrix));
        }
        UpdateModelBounds(model);
    }
    MoveGizmoToSelection();
    return true;
}

namespace {

// Candidate centres lie on a grid of this pitch about the plate's centre.
constexpr double kFreeSpotPitch = 1.0;

struct Footprint {
    double minX, minY, maxX, maxY;
};

// The centre nearest to (cx, cy) on the grid about it where a footprint of half extents
// (hx, hy) lies inside [lo, hi] in x and y and `gap` clear of every taken footprint. An axis
// in which the footprint is wider than the plate offers only the plate's centre.
std::optional<std::pair<double, double>> FreeSpot(double cx, double cy, double hx, double hy,
                                                  const double lo[2], const double hi[2],
                                                  const std::vector<Footprint>& taken, double gap) {
    auto steps = [](double half, double low, double high) {
        return std::max(0, static_cast<int>(std::floor(((high - low) / 2.0 - half) / kFreeSpotPitch)));
    };
    const int nx = steps(hx, lo[0], hi[0]), ny = steps(hy, lo[1], hi[1]);
    std::optional<std::pair<double, double>> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = -nx; i <= nx; ++i) {
        for (int j = -ny; j <= ny; ++j) {
            const double x = cx + i * kFreeSpotPitch, y = cy + j * kFreeSpotPitch;
            const double distance = std::hypot(x - cx, y - cy);
            if (distance >= bestDistance) continue;
            bool free = true;
            for (const Footprint& t : taken) {
                if (x + hx + gap > t.minX && x - hx - gap < t.maxX && y + hy + gap > t.minY &&
                    y - hy - gap < t.maxY) {
                    free = false;
                    break;
                }
            }
            if (!free) continue;
            best = std::make_pair(x, y);
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

void ModelController::PlaceModelInFreeSpace(Model* model) {
    if (model == nullptr || model->m_viewData == nullptr) return;
    std::vector<Footprint> taken;
    ForEachModel([&](Model* other) {
        if (other == model) return;
        const CBoundBox3D b = other->GetTransformedBoundBox(nullptr);
        if (b.m_ptMin.x > b.m_ptMax.x) return;
        taken.push_back({b.m_ptMin.x, b.m_ptMin.y, b.m_ptMax.x, b.m_ptMax.y});
    });
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    const float* v = m_printVolume;
    const double lo[2] = {v[0], v[1]}, hi[2] = {v[3], v[4]};
    const double cx = (lo[0] + hi[0]) / 2.0, cy = (lo[1] + hi[1]) / 2.0;
    const double hx = (box.m_ptMax.x - box.m_ptMin.x) / 2.0, hy = (box.m_ptMax.y - box.m_ptMin.y) / 2.0;
    const std::pair<double, double> spot =
        FreeSpot(cx, cy, hx, hy, lo, hi, taken, m_layoutSpacing).value_or(std::make_pair(cx, cy));

    ViewData& view = *model->m_viewData;
    const float centre[3] = {static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2.0),
                             static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2.0),
                             static_cast<float>((box.m_ptMin.z + box.m_ptMax.z) / 2.0)};
    for (int i = 0; i < 3; ++i) {
        view.m_rotation[i] = 0.0f;
        view.m_scale[i] = 1.0f;
    }
    view.m_translation[0] = static_cast<float>(spot.first - centre[0]);
    view.m_translation[1] = static_cast<float>(spot.second - centre[1]);
    view.m_translation[2] = static_cast<float>(v[2] - box.m_ptMin.z);
    ApplyModelTransform(view, centre[0], centre[1], centre[2]);
    for (int i = 0; i < 3; ++i) view.m_translation[i] = 0.0f;
    UpdateModelBounds(model);
}
