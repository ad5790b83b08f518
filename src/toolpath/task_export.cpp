/*
 * Turns the oldest sliced model into a print task, optionally writes it to a file, and estimates
 * its time and material. PrintModelToTask_V2 drives this: it fills a block of numbered parameter
 * words, then ExportSlicedLayers orders a layer's paths, gives them speed and extrusion, and
 * copies them into scan layers. EstimateTask then replaces the running totals with those of an
 * estimate-only job. The last positions are kept at file level and carry over between layers and
 * models, so layers must be exported one after another in print order, with ResetExportState for a
 * fresh start. The functions at the end edit point lists and paths for retraction, priming,
 * lead-outs and short fill segments.
 */
#include "toolpath/task_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "geometry/layer.h"
#include "geometry/loop.h"
#include "slicer/layer_model.h"
#include "slicer/layer_travel.h"
#include "slicer/sliced_models.h"
#include "toolpath/print_job.h"
#include "toolpath/print_material.h"
#include "toolpath/print_set.h"
#include "toolpath/printer_info.h"
#include "toolpath/slice_model.h"

// An x of -100000 or less means no start point is set. Odd layers start at x and y; even layers
// add an offset packed into z (see OrderLayerLoops).
CPoint3D LayerStartPoint(-1e10, -1e10, -1e10);
// Multiplies the speed of the first sliced layer when the task stands on a raft. Raft path kinds
// take their own speed afterwards and are not scaled by it.
double FirstRaftLayerSpeedScale = 0.5;
int ExportIndex = 0;

namespace {

// Point markers of a loop's first attribute word (see SetLoopProcessValues).
constexpr float kRetractMark = -12303.0f;
// Both marks are whole numbers that a float holds exactly, which is why SetLoopProcessValues can
// compare them with ==.
constexpr float kPrimeMark = -12304.0f;
constexpr int kLayerRaft = 0x10;
constexpr int kTaskSupportOnSecond = 0x20;

// Where the last loop ordering ended, and the last point turned into a path point.
CPoint2D g_lastOrderPosition(0.0, 0.0);
// Kept across loops, so the time of a loop's first point includes the travel from the end of the
// loop before it.
CPoint2D g_previousPathPoint(0.0, 0.0);

// The result is an offset into the three-word groups at 6, 9, 12 and 15 of the parameter block.
// 0x4 wins when both bits are set.
int LoopRole(const CLoop& loop) {
    if ((loop.flags & 0x4) != 0) return 1;
    if ((loop.flags & 0x8) != 0) return 2;
    return 0;
}

// These kinds extrude at the rate of role 0 and take the short-loop slowdown, whatever their role.
bool IsShortLoopKind(int kind) {
    return kind == 101 || kind == 301;
}

// An empty loop leaves the search position where it was.
CPoint2D LastPoint(const CLoop& loop, const CPoint2D& otherwise) {
    return loop.GetPointCount() > 0 ? loop.points->GetTail() : otherwise;
}

// Guards divisors: zero, negatives, infinities and NaN are refused.
bool UsablePositive(double v) {
    return std::isfinite(v) && v > 0.0;
}

// The scan layer of one work layer, placed into the task; its extrusion joins the slot of
// its material index when `addAmount` is set.
void AddWorkLayer(CLayer& work, CPathPlan& task, int flags, bool addAmount) {
    // The time counts for raft layers too, but their areaSum holds an area instead of a material
    // slot, so ExportSlicedLayers passes addAmount as false for them.
    auto scan = std::make_unique<CScanLayer>();
    scan->m_nFlags = flags;
    LayerToScanLayer(work, *scan);
    task.m_TaskInfo.m_fPrintTime += scan->m_fTime;
    const auto slot = static_cast<std::size_t>(work.areaSum);
    if (addAmount && work.areaSum >= 0 && slot < task.m_TaskInfo.m_MaterialAmounts.size())
        task.m_TaskInfo.m_MaterialAmounts[slot] += scan->m_fExtrusion;
    // The scan layer is handed over here, so its time and extrusion have to be read before this
    // line.
    InsertLayerByHeight(task.m_Layers, std::move(scan));
}

}  // namespace

// The two positions influence path order and travel time, so without this the next export would
// depend on where the last one ended. Models still waiting in SlicedModels are left alone.
void ResetExportState() {
    g_lastOrderPosition = CPoint2D(0.0, 0.0);
    g_previousPathPoint = CPoint2D(0.0, 0.0);
    SlicedModelCount = 0;
    ExportIndex = 0;
    LayerStartPoint = CPoint3D(-1e10, -1e10, -1e10);
    FirstRaftLayerSpeedScale = 0.5;
}

// Overwrites the words it knows and leaves the rest, so the block needs its defaults first. The
// return value is p2, which the caller stores as the nozzle diameter.
float FillPrintParams(PrintParamBlock& w, int materialKind, const CPrintMaterial& material,
                      const VH_MAT_PRINTSET& p, const DirectPrintParam& settings) {
    SetParamWord(w, 0, static_cast<float>(p.p6));
    SetParamWord(w, 1, GetParamWord(w, 0));
    SetParamWord(w, 2, static_cast<float>(material.b5));
    SetParamWord(w, 3, 0.0f);
    SetParamWord(w, 4, 1.0f);
    SetParamWord(w, 5, p.p5);
    // One entry per loop role: speed at 6, acceleration at 9, extrusion per length at 12, and at
    // 15 a temperature offset that is added to word 0.
    for (int i = 0; i < 3; ++i) {
        SetParamWord(w, 6 + i, p.p12[i]);
        SetParamWord(w, 9 + i, p.p15[i]);
        SetParamWord(w, 12 + i, p.p13[i]);
        SetParamWord(w, 15 + i, static_cast<float>(p.p14[i]));
    }
    SetParamWord(w, 18, static_cast<float>(p.p7 - p.p6));
    SetParamWord(w, 19, p.p21);
    // The trim length for closed paths, as a share of the first line width: 0.25 of 0.4 gives 0.1.
    SetParamWord(w, 20, p.p22 * p.p11[0]);
    SetParamWord(w, 21, static_cast<float>(p.p9));
    SetParamWord(w, 22, 0.0f);
    SetParamWord(w, 23, 0.0f);
    float above = 0.0f;
    // Word 24 is the height by which model layers are lifted over support layers, and it stays 0
    // unless there is one material kind. With p10 = 30 and p3 = 0.2 it is 0.7 * 0.2 = 0.14; with
    // flag 0x8 set, 0.9 * 0.2 = 0.18. The clamp keeps the share between 0 and 1.
    if (materialKind == 1) {
        const float g = (settings.m_nFlags & 0x8) != 0 ? 0.2f : 0.0f;
        above = (1.0f - std::min(1.0f, std::max(0.0f, static_cast<float>(p.p10) / 100.0f - g))) * p.p3;
    }
    SetParamWord(w, 24, above);
    SetParamWord(w, 25, p.p23);
    SetParamWord(w, 26, p.p24);
    // Multiples of word 26, one per raft pass; EstimateTask uses the product as the line pitch. A
    // p2 of 0.2 gives 4, 4, 2, 2 and a p2 of 0.4 gives 8, 8, 2, 2.
    const bool fine = p.p2 < 0.21f;
    const std::int32_t spacing[4] = {fine ? 4 : 8, fine ? 4 : 8, 2, 2};
    std::copy(std::begin(spacing), std::end(spacing), w.m_nRaftSpacing);
    // Extrusion per length and speed of the four raft passes, stored from words 31 and 35.
    // SetLoopProcessValues picks them by path kind, and EstimateTask reads the same words, so the
    // two must keep the same order.
    const float raftE[4] = {5.0f * p.p25, 1.4f * p.p25, p.p25, p.p25};
    const float raftV[4] = {p.p28, 2.0f * p.p28, 2.5f * p.p28, 2.5f * p.p28};
    for (int i = 0; i < 4; ++i) {
        SetParamWord(w, 31 + i, raftE[i]);
        SetParamWord(w, 35 + i, raftV[i]);
    }
    return p.p2;
}

// Builds the travel order greedily: support hatches first, then loops with their hatches, then the
// fill list, the next piece being the one nearest to the current position q. The sliced layer is
// used up in the process.
void OrderLayerLoops(CLayer& sliced, CLayer& modelLayer, CLayer& supportLayer, int layerNumber, double width,
                     double trim) {
    sliced.SortLoops(1);
    sliced.BuildNesting();
    sliced.ResetLoopMarks();
    CPoint2D q = g_lastOrderPosition;

    CHatchList support(10), fill(10);
    // The flag marks a hatch as placed, so leftovers from earlier work are cleared before the
    // searches start.
    for (CHatch* hatch : sliced.hatches) {
        hatch->flags &= ~kTravelPlacedFlag;
        (hatch->type >= kSupportHatchKind ? support : fill).AddTail(hatch);
    }
    while (CHatch* hatch = FindNearestHatch(support, q)) {
        hatch->flags |= kTravelPlacedFlag;
        CLoop* loop = CLoop::FromHatch(*hatch, 8, sliced.height);
        supportLayer.AddLoop(loop);
        q = LastPoint(*loop, q);
    }

    // This replaces the position reached by the supports, so the model part begins at the chosen
    // spot.
    if (LayerStartPoint.x > -100000.0) {
        if (layerNumber % 2 != 0) {
            q = CPoint2D(LayerStartPoint.x, LayerStartPoint.y);
        } else {
            // z packs two whole offsets as thousands and remainder: 5010 moves the start by 5 in x
            // and 10 in y. The range test keeps the conversion to int from overflowing; a value of
            // 0 leaves q at the end of the supports.
            const double z = std::trunc(LayerStartPoint.z);
            const int m = std::isfinite(z) && std::fabs(z) < 2e9 ? static_cast<int>(z) : 0;
            if (m != 0) q = CPoint2D(LayerStartPoint.x + m / 1000, LayerStartPoint.y + m % 1000);
        }
    }

    while (CLoop* loop = sliced.FindNearestLoop(q)) {
        loop->flags |= kTravelPlacedFlag;
        // The sliced layer goes with its model after the export: its hatches need no copies.
        OptimizeLoopAndChildLoopHatch(sliced, loop, q, modelLayer, width, trim, SourceHatches::kUse);
    }

    while (CHatch* hatch = FindNearestHatch(fill, q)) {
        hatch->flags |= kTravelPlacedFlag;
        CLoop* loop = CLoop::FromHatch(*hatch, 4, sliced.height);
        // A path that ends on its own first point loses a piece governed by `trim`. The call is
        // made for its effect on the loop, and the piece itself is discarded.
        if (loop->GetPointCount() > 1 && loop->points->GetHead().IsEqual(loop->points->GetTail())) {
            delete loop->ExtractPiece(1, 0, trim, 3.0);
        }
        modelLayer.AddLoop(loop);
        q = LastPoint(*loop, q);
    }
    // The next layer starts its search here.
    g_lastOrderPosition = q;
}

// Run this once per layer, after the marks are set: it reads a point's first attribute word as a
// mark and overwrites it with the extrusion of the segment leading to that point. Speed,
// acceleration and temperature go to exportValue1 to 3, where LoopToTaskPath picks them up.
void SetLoopProcessValues(CLayer& work, const PrintParamBlock& w, int supportOnSecond, int firstRaftLayer) {
    work.BuildNesting();
    for (CLoop* loop : work.allLoops) {
        // Comes before the lengths are measured, so that the extrusion is spread over the points
        // that remain.
        loop->Simplify(0.02);
        const int role = LoopRole(*loop);
        const int kind = loop->type;
        loop->height = work.height;
        loop->exportTag = work.areaSum;
        // Becomes the path's extruder index: 1 for support loops when the task puts support on the
        // second extruder.
        loop->exportFlag = role == 2 && supportOnSecond != 0 ? 1 : 0;

        double v = static_cast<double>(GetParamWord(w, 6 + role)) * GetParamWord(w, 4);
        const double accel = GetParamWord(w, 9 + role);
        const double temperature = static_cast<double>(GetParamWord(w, 0)) + GetParamWord(w, 15 + role);
        if (firstRaftLayer != 0) v *= FirstRaftLayerSpeedScale;

        double g = static_cast<double>(GetParamWord(w, 12 + role)) * GetParamWord(w, 5);
        double k = IsShortLoopKind(kind) ? static_cast<double>(GetParamWord(w, 5)) * GetParamWord(w, 12) : g;
        bool raftOverride = true;
        if (role == 1) {
            g *= GetParamWord(w, 19);
            // Kind 200 fill extrudes at the role's rate times word 19. Away from the first raft
            // layer it also runs at 0.6 of its speed, so 50 becomes 30.
            if (kind == 200) {
                k = g;
                if (firstRaftLayer == 0) {
                    v *= 0.6;
                    raftOverride = false;
                }
            }
        }
        if (raftOverride) {
            // Raft kinds replace both speed and rate, dropping the first-layer scale set above.
            // Kind 2150, for example, is pass 1 and reads words 36 and 32.
            int raftRole = -1;
            if (kind >= 2000 && kind <= 2099)
                raftRole = 0;
            else if (kind >= 2100 && kind <= 2199)
                raftRole = 1;
            else if (kind >= 2200 && kind <= 2399)
                raftRole = 2;
            else if (kind >= 2400 && kind <= 2499)
                raftRole = 3;
            if (raftRole >= 0) {
                v = GetParamWord(w, 35 + raftRole);
                k = GetParamWord(w, 31 + raftRole);
            }
        }

        // The loop's length as GetLength sums it: the same distances in the same order.
        double length = 0.0;
        if (loop->points != nullptr) {
            bool first = true;
            CPoint2D previous;
            for (CPoint2D& point : *loop->points) {
                // No segment leads to the first point, so it carries word 21 instead of an amount.
                if (first) {
                    previous = point;
                    SetPointValue(point, GetParamWord(w, 21));
                    first = false;
                    continue;
                }
                const float marker = GetPointValue(point);
                const double distance = PointDistance(previous, point);
                length += distance;
                // With k = 0.03 and a distance of 10 the segment gets 0.3; ending at a retract
                // mark it gets 0, at a prime mark 0.6.
                double value = k * distance;
                if (marker == kRetractMark)
                    value = 0.0;
                else if (marker == kPrimeMark)
                    value *= 2.0;
                previous = point;
                SetPointValue(point, static_cast<float>(value));
            }
        }
        // Short loops are slowed in proportion to their length, with a floor: length 12 gives 0.4
        // of the speed, and anything up to 9 gives 0.3. This applies after the raft speeds too.
        if ((role == 0 || IsShortLoopKind(kind)) && length < 30.0) v *= std::max(0.3, length / 30.0);
        loop->exportValue1 = v;
        loop->exportValue2 = accel;
        loop->exportValue3 = temperature;
    }
}

// Needs the values that SetLoopProcessValues left on the loop and its points. A loop without a
// point list still yields its header values and does not move the previous position.
void LoopToTaskPath(const CLoop& loop, TaskPath& path) {
    path.m_nKind = loop.type;
    path.m_nFlags = loop.flags;
    path.m_fHeight = static_cast<float>(loop.height);
    path.m_fSpeed = static_cast<float>(loop.exportValue1);
    path.m_fAccel = static_cast<float>(loop.exportValue2);
    path.m_nMaterialIndex = loop.exportTag;
    path.m_nExtruderIndex = loop.exportFlag;
    path.m_nTemperature = static_cast<int>(loop.exportValue3);
    path.m_fTime = 0.0f;
    path.m_fExtrusion = 0.0f;
    if (loop.points == nullptr) return;
    path.m_Points.reserve(path.m_Points.size() + static_cast<std::size_t>(loop.points->m_nCount));
    bool first = true;
    for (const CPoint2D& point : *loop.points) {
        const float value = GetPointValue(point);
        path.m_Points.push_back(TaskPoint{static_cast<float>(point.x), static_cast<float>(point.y),
                                          path.m_fHeight, value, path.m_fSpeed, point.m_nAttr2});
        // A speed of zero or less adds no time, which avoids the division. Travel to the first
        // point is charged at this path's own speed.
        if (path.m_fSpeed > 0.0f)
            path.m_fTime += static_cast<float>(PointDistance(g_previousPathPoint, point) / path.m_fSpeed);
        // The first point's value is word 21, not a segment's amount, so it is stored but not
        // summed.
        if (!first) path.m_fExtrusion += value;
        first = false;
        g_previousPathPoint = point;
    }
}

// areaSum and lengthSum travel in the index fields: material and nozzle numbers for ordinary
// layers, area and total length for raft layers. EstimateTask relies on the latter.
void LayerToScanLayer(CLayer& work, CScanLayer& scan) {
    scan.m_fHeight = static_cast<float>(work.height);
    scan.m_nMaterialIndex = work.areaSum;
    scan.m_nNozzleIndex = work.lengthSum;
    scan.m_fTime = 0.0f;
    scan.m_fExtrusion = 0.0f;
    TaskPathList* paths = scan.GetPaths();
    if (paths == nullptr) return;
    for (TaskPath& path : *paths) {
        path.m_nMaterialIndex = work.areaSum;
        path.m_nExtruderIndex = work.lengthSum;
    }
    work.BuildNesting();
    for (const CLoop* loop : work.allLoops) {
        TaskPath path;
        LoopToTaskPath(*loop, path);
        scan.m_fTime += path.m_fTime;
        scan.m_fExtrusion += path.m_fExtrusion;
        paths->push_back(std::move(path));
    }
}

void ExportSlicedLayers(CLayerModel& model, CPathPlan& task, int supportOnSecond, int* counter,
                        bool dropExported) {
    const PrintParamBlock& w = task.m_PrintParam;
    const bool onRaft = (task.m_TaskInfo.m_nFlags & kTaskFlagOnRaft) != 0;
    const CLayer* lowest = model.GetLayer(1);
    if (lowest == nullptr) return;
    // Heights are counted from the lowest layer. On a raft with word 24 = 0.14, word 25 = 0.05 and
    // a thickness of 0.2, the base shifts by 0.14 + (0.05 - 0.2) = -0.01, which puts the first
    // model layer at 0.01 + 0.14 = 0.15.
    double base = lowest->height;
    if (onRaft) base += GetParamWord(w, 24) + (GetParamWord(w, 25) - task.m_TaskInfo.m_fLayerThick);

    int i = 0;
    CLayerPosition position = model.GetHeadPosition();
    while (position != nullptr) {
        CLayer* sliced = model.GetNextLayer(position);
        if (sliced == nullptr) break;
        if (counter != nullptr) ++*counter;
        CLayer modelLayer, supportLayer;
        // Index 0 is the model's material and nozzle, index 1 the support's.
        modelLayer.areaSum = 0;
        modelLayer.lengthSum = 0;
        supportLayer.areaSum = 1;
        supportLayer.lengthSum = 1;
        OrderLayerLoops(*sliced, modelLayer, supportLayer, i + 1, task.m_TaskInfo.m_fPathWidth,
                        GetParamWord(w, 20));

        supportLayer.height = sliced->height - base;
        modelLayer.height = supportLayer.height + GetParamWord(w, 24);
        int firstRaft = 0;
        // On the raft's first layer the support lies just 0.02 below the model layer instead of
        // the full word 24, so it still comes first by height.
        if (onRaft && i == 0) {
            supportLayer.height = modelLayer.height - 0.02;
            firstRaft = 1;
        }
        const bool raftLayer = (sliced->flags & kLayerRaft) != 0;
        if (raftLayer) {
            modelLayer.areaSum = sliced->areaSum;
            modelLayer.lengthSum = sliced->lengthSum;
        }
        SetLoopProcessValues(supportLayer, w, supportOnSecond, firstRaft);
        SetLoopProcessValues(modelLayer, w, supportOnSecond, firstRaft);

        // The upper 16 bits hold the sliced layer number from 1, so layer 3 gives 0x30000. Support
        // and model layers cut from the same slice share it.
        const int flags = (raftLayer ? kLayerFlagModelRaft : 0) | ((i + 1) << 16) | kLayerFlagExported;
        if (supportLayer.loops.GetCount() > 0) AddWorkLayer(supportLayer, task, flags, true);
        if (modelLayer.loops.GetCount() > 0) AddWorkLayer(modelLayer, task, flags, !raftLayer);
        // The ordered layers hold copies of its paths alone.
        if (dropExported) sliced->Clear();
        // Slices that yield no paths are counted too, which keeps the numbers in step with the
        // model.
        ++i;
    }
}

int ExportSlicedLayersEntry(CLayerModel& model, CPathPlan& task, int* counter) {
    ExportSlicedLayers(model, task, task.m_TaskInfo.m_nFlags & kTaskSupportOnSecond, counter);
    return 1;
}

// One thread per kEstimatePointsPerThread points, at least one and at most SliceThreadCount(),
// which must itself be at least 1 for the clamp to be valid.
int EstimateThreads(const CPathPlan& task) {
    long long points = 0;
    for (const auto& layer : task.m_Layers)
        for (const TaskPath& path : layer->m_Paths) points += static_cast<long long>(path.m_Points.size());
    return static_cast<int>(
        std::clamp(points / kEstimatePointsPerThread, 1LL, static_cast<long long>(SliceThreadCount())));
}

// Clears the time and amounts gathered while exporting, then takes both from the job, so the
// totals are not counted twice.
int EstimateTask(CPathPlan& task, const PrinterInfo& printer, int* counter) {
    TaskInfo& info = task.m_TaskInfo;
    std::fill(info.m_MaterialAmounts.begin(), info.m_MaterialAmounts.end(), 0.0f);
    info.m_fPrintTime = 0.0f;
    auto job = std::make_unique<CPrintJob>();
    job->m_pProgress = counter;
    job->AddTask(&task);
    job->SetEstimateOnly(EstimateThreads(task));
    for (NozzleOffset& offset : job->m_JobInfo.m_NozzleOffsets) offset = NozzleOffset{};
    job->CreatePrintJob(printer);
    // The job was given the address of the caller's task, which is still in use after this
    // function, so the list is cleared before the job is destroyed.
    job->ClearTasks(0);

    info.m_fPrintTime = job->m_JobInfo.m_fPrintTime;
    // The job's amounts already carry the density factor of their slot; it is not applied
    // a second time here.
    const std::size_t slots =
        std::min(info.m_MaterialAmounts.size(), job->m_JobInfo.m_MaterialAmounts.size());
    for (std::size_t i = 0; i < slots; ++i)
        info.m_MaterialAmounts[i] = job->m_JobInfo.m_MaterialAmounts[i] * 1e-4f;

    if (!task.m_Layers.empty() && (task.m_Layers.front()->m_nFlags & kLayerFlagModelRaft) != 0) {
        // The raft layers are skipped by the job; their time and material come from the
        // first layer's area sum and total length.
        const PrintParamBlock& w = task.m_PrintParam;
        const double area = task.m_Layers.front()->m_nMaterialIndex;
        const double length = task.m_Layers.front()->m_nNozzleIndex;
        const double density = info.m_Materials.empty() ? 1.0 : info.m_Materials.front().m_fDensity;
        double e0 = 0.0, e1 = 0.0;
        // A pass covers the area at its pitch plus the total length, which the first two passes
        // count twice. Area 10000, length 400 and pitch 3.2 give 3125 + 400 + 400 = 3925; at speed
        // 20 with the 1.05 allowance that is about 206 of time.
        for (int i = 0; i < 4; ++i) {
            const double pitch = static_cast<double>(w.m_nRaftSpacing[i]) * GetParamWord(w, 26);
            const double speed = GetParamWord(w, 35 + i);
            if (!UsablePositive(pitch) || !UsablePositive(speed)) continue;
            double h = area / pitch + length;
            if (i < 2) h += length;
            e0 += 1.05 * h / speed;
            e1 += density * GetParamWord(w, 31 + i) * h * 1e-4;
        }
        // The whole part is the full time, and the fraction carries the raft share in thousandths:
        // 1000.4 plus a raft time of 250 gives 1250.25.
        info.m_fPrintTime = static_cast<float>(std::trunc(info.m_fPrintTime + e0) + e0 / 1000.0);
        if (info.m_MaterialAmounts.size() > 1) info.m_MaterialAmounts[1] += static_cast<float>(e1);
    }
    return 1;
}

// Exports the model at the head of SlicedModels into `task`, or into a temporary one when it is
// null. Layers, materials and printer models are appended, so a task passed in should start empty.
// The result is returned and also stored in the progress record.
int PrintModelToTask_V2(const PrinterInfo& printer, int materialKinds, const CPrintMaterial& material,
                        const VH_MAT_PRINTSET& printSet, const DirectPrintParam& settings,
                        ExportProgress* progress, const char* path, const std::uint8_t* taskName,
                        const std::uint8_t* userName, CPathPlan* task) {
    std::puts("begin PrintModelToTask_V2()");
    std::fflush(stdout);
    ExportProgress local;
    ExportProgress& record = progress != nullptr ? *progress : local;
    // There is no model to take off the list here, so this path bypasses `finish` and restarts the
    // batch counters.
    if (SlicedModels.GetCount() == 0) {
        SlicedModelCount = 0;
        ExportIndex = 0;
        record.result = kExportNothingSliced;
        return kExportNothingSliced;
    }
    CLayerModel* model = SlicedModels.GetHead();
    // Deletes the model that `model` points to, so nothing may touch it after this call; the exits
    // below return at once.
    auto finish = [&](int result) {
        delete TakeOldestSlicedModel();
        ++ExportIndex;
        record.result = result;
        return result;
    };
    // A part thinner than one layer slices to no layer at all: there is nothing to print,
    // and an empty task must not pass for a finished one.
    if (model->GetLayerCount() == 0) return finish(kExportNothingSliced);

    PrintParamBlock block;
    DefaultPrintParams(block);
    const float nozzle = FillPrintParams(block, materialKinds, material, printSet, settings);
    if (const CLayer* first = model->GetLayer(1)) {
        const double widths[3] = {first->LoopWidth, first->HatchWidth, first->SupportWidth};
        for (int i = 0; i < 3; ++i) {
            // Line widths come from outside data; a width that cannot be divided by refuses
            // the export, and the model is taken off the list all the same.
            if (!UsablePositive(printSet.p11[i])) return finish(kExportWriteFailed);
            // Scales the extrusion rate by the width actually sliced: a layer width of 0.48
            // against a setting of 0.4 extrudes 1.2 times as much.
            SetParamWord(block, 12 + i,
                         static_cast<float>(GetParamWord(block, 12 + i) * widths[i] / printSet.p11[i]));
        }
    }

    std::unique_ptr<CPathPlan> made;
    if (task == nullptr) {
        made = std::make_unique<CPathPlan>();
        task = made.get();
    }
    TaskInfo& info = task->m_TaskInfo;
    task->m_PrintParam = block;
    // Copies a fixed number of bytes whatever the text length, so the caller's buffer must be at
    // least that long. The last two bytes are zeroed so that a full field still ends.
    if (taskName != nullptr) std::memcpy(info.m_TaskName, taskName, kTaskNameSize);
    info.m_TaskName[kTaskNameSize - 2] = info.m_TaskName[kTaskNameSize - 1] = 0;
    if (userName != nullptr) std::memcpy(info.m_UserName, userName, kTaskNameSize - 2);
    info.m_UserName[kTaskNameSize - 2] = info.m_UserName[kTaskNameSize - 1] = 0;
    info.m_nExportMark = kTaskExportMark;
    info.m_PrinterModels.push_back(printer.m_nSystemType);
    info.m_fNozzleDiameter = nozzle;
    info.m_fLayerThick = printSet.p3;
    info.m_fPathWidth = printSet.p11[0];
    info.m_nFlags = settings.m_nFlags;
    const int slicedLayers = model->GetLayerCount();
    info.m_nLayerCount = slicedLayers;
    info.m_fHeight = 0.0f;

    for (int kind = 0; kind < materialKinds; ++kind) {
        MaterialRecord m;
        // The name may fill its field without a terminator, hence the bounded length.
        m.SetName(std::string(material.b2, strnlen(material.b2, 23)));
        m.m_nMaterialId = kind == 0 ? printer.m_nMaterialId : printer.m_nMaterialInfo1;
        m.m_nNozzleTemp = material.b4;
        m.m_nPlatformTemp = material.b5;
        m.m_nColor = 0xFFFFFF;
        std::copy(std::begin(material.b9), std::end(material.b9), m.m_fScale);
        m.m_fCarried = material.b10;
        m.m_fDensity = material.b8;
        info.AddMaterial(m, 0.0f, NozzleOffset{});
        // With a single kind the same record is entered twice, so that index 1, used by support
        // layers and the raft amount, has a slot as well.
        if (materialKinds == 1) info.AddMaterial(m, 0.0f, NozzleOffset{});
    }

    SlicedModelCount = std::max(1, SlicedModelCount);
    if (ExportIndex >= SlicedModelCount) ExportIndex = 0;
    // Export and estimate each take half of a model's share. For 100 layers and 3 models, the
    // second model starts at 200 of 600.
    record.total = slicedLayers * SlicedModelCount * 2;
    record.current = slicedLayers * ExportIndex * 2;
    // The model goes once exported, whatever the outcome.
    ExportSlicedLayers(*model, *task, info.m_nFlags & kTaskSupportOnSecond, &record.current, true);

    // Pause numbers count model layers from 1, so support layers do not shift them. The flags must
    // be set before saving starts, because the layers are written from then on.
    int modelLayer = 0;
    for (auto& layer : task->m_Layers) {
        if (layer->m_nMaterialIndex != 0) continue;
        ++modelLayer;
        if (settings.IsPauseLayer(modelLayer)) layer->m_nFlags |= kLayerFlagPause;
    }

    const int taskLayers = static_cast<int>(task->m_Layers.size());
    // Support and model layers are separate in the task, so the scale is redone with the task's
    // own count. With 150 task layers, the second of 3 models continues at 450 of 900, halfway
    // through its share.
    record.total = taskLayers * SlicedModelCount * 2;
    record.current = taskLayers * (2 * ExportIndex + 1);
    // The estimate reads the layers alone and fills in the information block: the layers
    // are written meanwhile, the block once it is known.
    std::optional<CTaskFileSave> save;
    if (path != nullptr) save.emplace(*task, path, 104);
    EstimateTask(*task, printer, &record.current);

    // The record adds up over the models of a batch: `material` takes both slots, `material1` the
    // second slot alone.
    record.printTime += info.m_fPrintTime;
    if (!info.m_MaterialAmounts.empty()) record.material += info.m_MaterialAmounts[0];
    if (info.m_MaterialAmounts.size() > 1) {
        record.material += info.m_MaterialAmounts[1];
        record.material1 += info.m_MaterialAmounts[1];
    }
    task->UpdateBoundBox();

    int result = kExportDone;
    if (save) result = save->Finish() == 1 ? kExportDone : kExportWriteFailed;
    // The writer was built on the task, so it goes before a temporary task does.
    save.reset();
    made.reset();
    return finish(result);
}

namespace {

// A point this close to the wanted distance is used as it is, which avoids inserting a tiny
// segment.
constexpr double kMarkSnap = 0.05;

// Coincident points give `from` back instead of dividing by zero.
CPoint2D PointToward(const CPoint2D& from, const CPoint2D& to, double along) {
    const double length = PointDistance(from, to);
    const double t = length > 0.0 ? along / length : 0.0;
    return CPoint2D(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
}

CPoint2D PointAtAngle(const CPoint2D& from, double angle, double distance) {
    return CPoint2D(from.x + distance * std::cos(angle), from.y + distance * std::sin(angle));
}

}  // namespace

// Walks back from the tail, marking points whose incoming segment lies in the last `distance`.
// With segments of 3 and a distance of 5, the last two points are marked and a plain point is
// inserted 2 before the second of them, so exactly 5 runs without extrusion.
void MarkTailRetract(CPoint2DList& points, double distance) {
    if (distance <= 0.0 || points.GetCount() < 3) return;
    CPointNode* node = points.GetTailPosition();
    SetPointValue(node->data, kRetractMark);
    double walked = 0.0;
    for (CPointNode* earlier = node->pPrev; earlier != nullptr; node = earlier, earlier = earlier->pPrev) {
        const double reach = walked + PointDistance(node->data, earlier->data);
        if (reach < distance - kMarkSnap) {
            SetPointValue(earlier->data, kRetractMark);
            walked = reach;
            continue;
        }
        if (reach > distance + kMarkSnap) {
            CPoint2D inserted = PointToward(node->data, earlier->data, distance - walked);
            SetPointValue(inserted, 0.0f);
            points.InsertAfter(earlier, inserted);
        }
        return;
    }
}

// The mirror of MarkTailRetract, but here the inserted point is marked, since the segment leading
// to it belongs to the primed stretch. With segments of 3 and a distance of 5, the second point
// and a new one 2 further on are marked.
void MarkHeadPrime(CPoint2DList& points, double distance) {
    if (distance <= 0.0 || points.GetCount() < 3) return;
    CPointNode* node = points.GetHeadPosition();
    double walked = 0.0;
    for (CPointNode* later = node->pNext; later != nullptr; node = later, later = later->pNext) {
        const double reach = walked + PointDistance(node->data, later->data);
        if (reach <= distance + kMarkSnap) {
            SetPointValue(later->data, kPrimeMark);
            if (reach < distance - kMarkSnap) {
                walked = reach;
                continue;
            }
            return;
        }
        CPoint2D inserted = PointToward(node->data, later->data, distance - walked);
        SetPointValue(inserted, kPrimeMark);
        points.InsertBefore(later, inserted);
        return;
    }
}

// The new point lies 126 degrees to the left of the first segment's direction: from (0,0) heading
// to (10,0), a distance of 1 gives about (-0.59, 0.81).
void AddLeadOutAtHead(CPoint2DList& points, double distance) {
    if (points.GetCount() < 2) return;
    CPoint2D& first = points.GetHeadPosition()->data;
    const CPoint2D& second = points.GetHeadPosition()->pNext->data;
    const double direction = std::atan2(second.y - first.y, second.x - first.x);
    CPoint2D lead = PointAtAngle(first, direction + 0.7 * M_PI, distance);
    // The first attribute word belongs to the head of the list, so it moves to the new head and
    // the old one becomes an ordinary point.
    lead.m_nAttr1 = first.m_nAttr1;
    first.m_nAttr1 = 0;
    points.AddHead(lead);
}

// Continues past the end, turned 54 degrees to the left: a path arriving at (0,0) along +x gains
// about (0.59, 0.81) for a distance of 1.
void AddLeadOutAtTail(CPoint2DList& points, double distance) {
    if (points.GetCount() < 2) return;
    const CPoint2D& last = points.GetTailPosition()->data;
    const CPoint2D& before = points.GetTailPosition()->pPrev->data;
    const double direction = std::atan2(last.y - before.y, last.x - before.x);
    CPoint2D lead = PointAtAngle(last, direction + 0.3 * M_PI, distance);
    points.AddTail(lead);
}

// With the first segment's direction as reference and the second point as the reference
// point, each later point within a squared distance of 2.5 of the reference point is slowed:
// when it continues the reference direction (or its reverse) to 0.01 radians its speed
// becomes 0.5 x (d2 / 9) x speed + 0.5, otherwise it takes the reference point's speed; it
// then becomes the reference point. Farther points keep their speed.
void SlowShortFillSegments(TaskPath& path) {
    // Affects fill paths other than kind 101; three points are needed for a reference segment and
    // a point to slow. The point speeds change, while the path's m_fSpeed and m_fTime stay as they
    // were.
    if ((path.m_nFlags & 0x4) == 0 || path.m_nKind == 101 || path.m_Points.size() < 3) return;
    std::vector<TaskPoint>& p = path.m_Points;
    const double reference = std::atan2(p[1].y - p[0].y, p[1].x - p[0].x);
    size_t ref = 1;
    for (size_t i = 2; i < p.size(); ++i) {
        const double dx = p[i].x - p[ref].x;
        const double dy = p[i].y - p[ref].y;
        const double d2 = dx * dx + dy * dy;
        if (d2 > 2.5) continue;
        const double direction = std::atan2(dy, dx);
        const bool straight = std::fabs(direction - reference) < 0.01 ||
                              std::fabs(direction - (reference + M_PI)) < 0.01 ||
                              std::fabs(direction - (reference + 2.0 * M_PI)) < 0.01;
        // At speed 60 and a squared distance of 2.25, a straight continuation gets 0.5 * 0.25 * 60
        // + 0.5 = 8.
        p[i].v = straight ? static_cast<float>(0.5 * (d2 / 9.0) * p[i].v + 0.5) : p[ref].v;
        ref = i;
    }
}
