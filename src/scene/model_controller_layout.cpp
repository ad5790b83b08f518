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

#include <cjson/cJSON.h>

#include "common/page_script.h"
#include "common/text_conversions.h"
#include "geometry/layout/skyline.h"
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

namespace {

constexpr int kMainPage = 1;
// Rounding room of the fit tests, in millimetres.
constexpr double kFitTolerance = 1e-6;

bool FitsPlate(double width, double depth, double plateWidth, double plateDepth) {
    return width <= plateWidth + kFitTolerance && depth <= plateDepth + kFitTolerance;
}

struct Packed {
    CPoint3D result;  // centre x, y in the layout frame; z 1 when turned by 90 degrees
    bool placed = false;
};

// Bottom-left skyline packing into a strip of the plate's width, largest footprint first, each
// part in the orientation that keeps its top lowest; a part that would reach beyond the
// plate's depth is left out, and the smaller parts after it are still tried.
std::vector<Packed> PackLargestFirst(const std::vector<CPoint3D>& sizes,
                                     const std::vector<std::size_t>& parts, double width, double depth) {
    std::vector<std::size_t> order = parts;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sizes[a].x * sizes[a].y > sizes[b].x * sizes[b].y;
    });
    std::vector<Packed> packed(sizes.size());
    CSkyline<double> skyline(width, order.size());
    for (std::size_t p : order) {
        double bestTop = std::numeric_limits<double>::infinity(), bestLeft = 0, bestLevel = 0;
        bool turned = false;
        for (int turn = 0; turn < 2; ++turn) {
            const double w = turn ? sizes[p].y : sizes[p].x, h = turn ? sizes[p].x : sizes[p].y;
            if (w > width + kFitTolerance) continue;
            double level = 0, left = 0;
            skyline.FindLevel(std::min(w, width), level, left);
            if (level + h > depth + kFitTolerance || level + h >= bestTop) continue;
            bestTop = level + h;
            bestLevel = level;
            bestLeft = left;
            turned = turn == 1;
        }
        if (!std::isfinite(bestTop)) continue;
        const double w = turned ? sizes[p].y : sizes[p].x, h = turned ? sizes[p].x : sizes[p].y;
        skyline.Raise(bestLeft, std::min(w, width), bestTop);
        packed[p].result = CPoint3D(bestLeft + w / 2, bestLevel + h / 2, turned ? 1.0 : 0.0);
        packed[p].placed = true;
    }
    return packed;
}

// The rectangle the placed boxes (without the spacing) take at their layout places.
void PlacedRectangle(const std::vector<CBoundBox3D>& boxes, const std::vector<Packed>& packed,
                     double rect[4]) {
    rect[0] = rect[1] = 1e20;
    rect[2] = rect[3] = -1e20;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!packed[i].placed) continue;
        const CBoundBox3D& b = boxes[i];
        const CPoint3D& r = packed[i].result;
        double hx = (b.m_ptMax.x - b.m_ptMin.x) / 2;
        double hy = (b.m_ptMax.y - b.m_ptMin.y) / 2;
        if (r.z == 1.0) std::swap(hx, hy);
        rect[0] = std::min(rect[0], r.x - hx);
        rect[1] = std::min(rect[1], r.y - hy);
        rect[2] = std::max(rect[2], r.x + hx);
        rect[3] = std::max(rect[3], r.y + hy);
    }
}

}  // namespace

bool ModelController::AutoArrangeModels() {
    std::vector<int> offPlate;
    return ArrangeModels(offPlate);
}

bool ModelController::ArrangeModels(std::vector<int>& offPlate) {
    offPlate.clear();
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
    const double plateWidth = static_cast<double>(plate[3] - plate[0]);
    const double plateDepth = static_cast<double>(plate[4] - plate[1]);
    if (!(plateWidth >= 1.0 && plateDepth >= 1.0)) return false;
    // Only the models that fit the plate on their own, in one orientation or the other, are
    // laid out; a larger one would push the whole group off the plate.
    std::vector<std::size_t> fitting;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const double sx = boxes[i].m_ptMax.x - boxes[i].m_ptMin.x,
                     sy = boxes[i].m_ptMax.y - boxes[i].m_ptMin.y;
        if (FitsPlate(sx, sy, plateWidth, plateDepth) || FitsPlate(sy, sx, plateWidth, plateDepth))
            fitting.push_back(i);
    }

    std::vector<Packed> packed(models.size());
    double rect[4] = {1e20, 1e20, -1e20, -1e20};  // min x, min y, max x, max y
    if (!fitting.empty()) {
        // The footprints carry the spacing on one side each: the layout's plate does too.
        std::vector<CPoint3D> fittingSizes, results(fitting.size());
        for (std::size_t i : fitting) fittingSizes.push_back(sizes[i]);
        AutoLayoutJob job;
        job.count = static_cast<int>(fitting.size());
        job.sizes = fittingSizes.data();
        job.results = results.data();
        job.plateX = plateWidth + gap;
        job.plateY = plateDepth + gap;
        job.plateZ = static_cast<double>(plate[5] - plate[2]);
        if (AutoLayout(job, m_layoutOptions, &m_layoutRandom) != 1) return false;
        for (std::size_t k = 0; k < fitting.size(); ++k) packed[fitting[k]] = {results[k], true};
        PlacedRectangle(boxes, packed, rect);
        // The genetic layout may end deeper than the plate although the models fit: the
        // packing largest first then decides, and leaves out only what finds no room.
        if (!FitsPlate(rect[2] - rect[0], rect[3] - rect[1], plateWidth, plateDepth)) {
            packed = PackLargestFirst(sizes, fitting, plateWidth + gap, plateDepth + gap);
            PlacedRectangle(boxes, packed, rect);
        }
    }

    std::vector<bool> fits(models.size());
    for (std::size_t i = 0; i < models.size(); ++i) fits[i] = packed[i].placed;
    // With no model that fits, the first one is centred on the plate all the same (and still
    // named): scaled down to fit, it is then on the plate.
    if (std::find(fits.begin(), fits.end(), true) == fits.end()) {
        packed[0] = {CPoint3D(), true};
        PlacedRectangle(boxes, packed, rect);
    }
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (!packed[i].placed) continue;
        ViewData& view = *models[i]->m_viewData;
        const CBoundBox3D& b = boxes[i];
        const CPoint3D& r = packed[i].result;
        const double cx = (b.m_ptMin.x + b.m_ptMax.x) / 2;
        const double cy = (b.m_ptMin.y + b.m_ptMax.y) / 2;
        const double cz = (b.m_ptMin.z + b.m_ptMax.z) / 2;
        std::memcpy(view.m_workMatrix, view.m_matrix, sizeof(view.m_workMatrix));
        SetPending(view, r.z == 1.0 ? 90.0f : 0.0f, static_cast<float>(r.x - cx),
                   static_cast<float>(r.y - cy), 0.0f);
        PrependPending(view, static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz));
    }

    const float shiftX =
        static_cast<float>(static_cast<double>(plate[3] + plate[0]) / 2 - (rect[0] + rect[2]) / 2);
    const float shiftY =
        static_cast<float>(static_cast<double>(plate[4] + plate[1]) / 2 - (rect[1] + rect[3]) / 2);
    // The models left out are set down in a row beside the plate, clear of it and of each other.
    double besideX = static_cast<double>(plate[3]) + kBesidePlateClearance;
    for (std::size_t i = 0; i < models.size(); ++i) {
        ViewData& view = *models[i]->m_viewData;
        const CBoundBox3D& b = boxes[i];
        if (packed[i].placed) {
            SetPending(view, 0.0f, shiftX, shiftY, static_cast<float>(plate[2] - b.m_ptMin.z));
        } else {
            std::memcpy(view.m_workMatrix, view.m_matrix, sizeof(view.m_workMatrix));
            SetPending(view, 0.0f, static_cast<float>(besideX - b.m_ptMin.x),
                       static_cast<float>(plate[1] - b.m_ptMin.y),
                       static_cast<float>(plate[2] - b.m_ptMin.z));
            besideX += b.m_ptMax.x - b.m_ptMin.x + gap;
        }
        if (!fits[i]) offPlate.push_back(static_cast<int>(models[i]->m_nId));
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
    MarkModelsOffPlate(offPlate);
    MoveGizmoToSelection();
    return true;
}

namespace {

// Candidate centres lie on a grid of this pitch about the place asked for.
constexpr double kFreeSpotPitch = 1.0;

struct Footprint {
    double minX, minY, maxX, maxY;
};

// The candidate centres of a footprint of half extent `half` on one axis of the plate
// [low, high], on the grid about `target`; an axis in which the footprint is wider than the
// plate offers only the target.
std::vector<double> GridAlong(double target, double half, double low, double high) {
    if (2 * half > high - low) return {target};
    const int first = static_cast<int>(std::ceil((low + half - target) / kFreeSpotPitch - 1e-9));
    const int last = static_cast<int>(std::floor((high - half - target) / kFreeSpotPitch + 1e-9));
    std::vector<double> along;
    for (int i = first; i <= last; ++i) along.push_back(target + i * kFreeSpotPitch);
    return along;
}

// The centre nearest to (cx, cy) on the grid about it where a footprint of half extents
// (hx, hy) lies inside [lo, hi] in x and y and `gap` clear of every taken footprint.
std::optional<std::pair<double, double>> FreeSpot(double cx, double cy, double hx, double hy,
                                                  const double lo[2], const double hi[2],
                                                  const std::vector<Footprint>& taken, double gap) {
    const std::vector<double> xs = GridAlong(cx, hx, lo[0], hi[0]), ys = GridAlong(cy, hy, lo[1], hi[1]);
    std::optional<std::pair<double, double>> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (double x : xs) {
        for (double y : ys) {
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

std::vector<CBoundBox3D> ModelController::TakenFootprints(const Model* except) {
    std::vector<CBoundBox3D> taken;
    ForEachModel([&](Model* other) {
        if (other == except) return;
        const CBoundBox3D b = other->GetTransformedBoundBox(nullptr);
        if (HasExtent(b)) taken.push_back(b);
    });
    return taken;
}

bool ModelController::FindFreePlace(const CBoundBox3D& box, double targetX, double targetY,
                                    const std::vector<CBoundBox3D>& taken, double& x, double& y) {
    const float* v = m_printVolume;
    const double lo[2] = {v[0], v[1]}, hi[2] = {v[3], v[4]};
    const double hx = (box.m_ptMax.x - box.m_ptMin.x) / 2.0, hy = (box.m_ptMax.y - box.m_ptMin.y) / 2.0;
    std::vector<Footprint> footprints;
    footprints.reserve(taken.size());
    for (const CBoundBox3D& b : taken)
        footprints.push_back({b.m_ptMin.x, b.m_ptMin.y, b.m_ptMax.x, b.m_ptMax.y});
    const auto spot = FreeSpot(targetX, targetY, hx, hy, lo, hi, footprints, m_layoutSpacing);
    if (!spot) return false;
    x = spot->first;
    y = spot->second;
    return true;
}

void ModelController::PlaceModelInFreeSpace(Model* model) {
    if (model == nullptr || model->m_viewData == nullptr) return;
    const std::vector<CBoundBox3D> taken = TakenFootprints(model);
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    const float* v = m_printVolume;
    const double cx = (v[0] + v[3]) / 2.0, cy = (v[1] + v[4]) / 2.0;
    double x = cx, y = cy;
    if (!FindFreePlace(box, cx, cy, taken, x, y)) x = cx, y = cy;

    ViewData& view = *model->m_viewData;
    const float centre[3] = {static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2.0),
                             static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2.0),
                             static_cast<float>((box.m_ptMin.z + box.m_ptMax.z) / 2.0)};
    for (int i = 0; i < 3; ++i) {
        view.m_rotation[i] = 0.0f;
        view.m_scale[i] = 1.0f;
    }
    view.m_translation[0] = static_cast<float>(x - centre[0]);
    view.m_translation[1] = static_cast<float>(y - centre[1]);
    view.m_translation[2] = static_cast<float>(v[2] - box.m_ptMin.z);
    ApplyModelTransform(view, centre[0], centre[1], centre[2]);
    for (int i = 0; i < 3; ++i) view.m_translation[i] = 0.0f;
    UpdateModelBounds(model);
}

bool ModelController::LiesOnPlate(const CBoundBox3D& box) const {
    // The margin of the build-volume check, so that what lies on the plate here also passes it.
    constexpr double kMargin = 1e-4;
    const float* v = m_printVolume;
    return box.m_ptMin.x >= v[0] - kMargin && box.m_ptMax.x <= v[3] + kMargin &&
           box.m_ptMin.y >= v[1] - kMargin && box.m_ptMax.y <= v[4] + kMargin;
}

void ModelController::MarkModelsOffPlate(const std::vector<int>& ids) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    for (int id : ids) {
        Model* model = FindModel(id);
        if (model == nullptr || model->m_viewData == nullptr) continue;
        model->m_viewData->m_colour = kOutOfVolumeColour;
        m_offPlateIds.insert(id);
    }
    m_anyOffPlate.store(!m_offPlateIds.empty());
}

void ModelController::FollowOffPlateMark(Model* model) {
    const int id = static_cast<int>(model->m_nId);
    if (m_offPlateIds.count(id) == 0 || !LiesOnPlate(model->m_boundBox)) return;
    m_offPlateIds.erase(id);
    m_anyOffPlate.store(!m_offPlateIds.empty());
    if (model->m_viewData != nullptr) model->m_viewData->m_colour = model->m_viewData->m_baseColour;
}

bool ModelController::IsMarkedOffPlate(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    return m_offPlateIds.count(id) != 0;
}

std::string ModelController::ModelNamesJson(const std::vector<int>& ids) {
    cJSON* list = cJSON_CreateArray();
    {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        for (int id : ids) {
            const Model* model = FindModel(id);
            if (model == nullptr) continue;
            const std::wstring& name = model->m_strShortName;
            cJSON_AddItemToArray(
                list,
                cJSON_CreateString(WStringToString(name.empty() ? L"error_fileName.zq3" : name).c_str()));
        }
    }
    char* text = cJSON_PrintUnformatted(list);
    cJSON_Delete(list);
    std::string json = text != nullptr ? text : "[]";
    cJSON_free(text);
    return json;
}

void ModelController::TellModelsOffPlate(const std::wstring& what, const std::vector<int>& ids) {
    if (!ids.empty())
        RunJSFunc(kMainPage, L"SYNC.modelsOffPlate", what, StringToWString(ModelNamesJson(ids)));
}
