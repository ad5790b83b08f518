#pragma once
// Task export: the last step from model to printer file for network printers. The oldest
// layer model of the sliced-model list (slicer/sliced_models.h) becomes a print task
// (CPathPlan): loops and hatches ordered for travel, with speeds, accelerations,
// temperatures and per-point extrusion from the material's print set, and a time and
// material estimate made by generating a throw-away print job. The task can be written as
// a task file.
//
// Work layers: a CLayer per role (model, support) whose `areaSum` and `lengthSum` words
// carry the material and nozzle index of the scan layer they become (on a raft layer: the
// sliced layer's area sum and total length, which the estimate reads). A loop of a work
// layer carries its path values in its export fields: `exportTag` material index,
// `exportFlag` extruder index, `exportValue1` speed, `exportValue2` acceleration,
// `exportValue3` temperature; each point's first attribute word holds its extrusion.
//
// One export at a time; the ordering position and the previous path point carry over
// from call to call.

#include <cstdint>

#include "geometry/geometry_types.h"
#include "geometry/plane_geometry.h"
#include "toolpath/path_plan.h"
#include "toolpath/print_param_block.h"
#include "toolpath/print_settings.h"

class CLayer;
class CLayerModel;
class CLoop;
class CPrintMaterial;
struct PrinterInfo;
struct TaskPath;
struct VH_MAT_PRINTSET;

// Results of PrintModelToTask_V2.
inline constexpr int kExportDone = 100;
inline constexpr int kExportNothingSliced = 101;
inline constexpr int kExportWriteFailed = 12;

// The print-job control's record of a batch of exports, accumulated over its models.
struct ExportProgress {
    std::int32_t result = 0;
    std::int32_t total = 0;
    std::int32_t current = 0;
    double material = 0.0;   // both slots
    double material1 = 0.0;  // slot 1: support material and the raft estimate
    double printTime = 0.0;  // seconds
};

// Where the outline ordering of every layer begins; x = -1e10 means not set. z carries a
// code for even layers: m = trunc(z), offset (m / 1000, m % 1000).
extern CPoint3D LayerStartPoint;
// Speed factor of the first work layers of a model on a raft.
extern double FirstRaftLayerSpeedScale;
// Batch state: models sliced since the last batch (see SlicedModelCount) and exported.
extern int ExportIndex;

// 100 done, 101 the sliced list is empty or its oldest model has no layer (taken off the
// list), 12 the task file cannot be written. Without a
// task one is made and deleted inside. The result is also stored in the progress record.
int PrintModelToTask_V2(const PrinterInfo& printer, int materialKinds, const CPrintMaterial& material,
                        const VH_MAT_PRINTSET& printSet, const DirectPrintParam& settings,
                        ExportProgress* progress, const char* path, const std::uint8_t* taskName,
                        const std::uint8_t* userName, CPathPlan* task);

// The parameter block from the print set; returns the nozzle diameter.
float FillPrintParams(PrintParamBlock& block, int materialKind, const CPrintMaterial& material,
                      const VH_MAT_PRINTSET& p, const DirectPrintParam& settings);

// With dropExported, each sliced layer is emptied once its paths are in the task (for a
// model that goes after its export): the sliced layers and the task's are not both held
// whole.
void ExportSlicedLayers(CLayerModel& model, CPathPlan& task, int supportOnSecond, int* counter,
                        bool dropExported = false);
int ExportSlicedLayersEntry(CLayerModel& model, CPathPlan& task, int* counter);
void OrderLayerLoops(CLayer& sliced, CLayer& modelLayer, CLayer& supportLayer, int layerNumber, double width,
                     double trim);
void SetLoopProcessValues(CLayer& work, const PrintParamBlock& w, int supportOnSecond, int firstRaftLayer);
void LayerToScanLayer(CLayer& work, CScanLayer& scan);
void LoopToTaskPath(const CLoop& loop, TaskPath& path);
// The estimate plans the paths on a pool of EstimateThreads(task) threads.
int EstimateTask(CPathPlan& task, const PrinterInfo& printer, int* counter);
// Points of the layers' paths per thread of an estimate: a small task is planned sooner on a
// few threads than on one per core, which each start with their own empty heap (measured on
// a screw, a row of tori and a cone against a bunny and a gear).
inline constexpr long long kEstimatePointsPerThread = 4000;
// One thread per kEstimatePointsPerThread points of the layers held in memory, at least one
// and at most SliceThreadCount().
int EstimateThreads(const CPathPlan& task);
// Back to program start: no remembered ordering position or previous point, no batch.
void ResetExportState();

// Point marks of a loop's point list; nothing in the export uses them. Both do nothing for
// distance <= 0 or fewer than three points. MarkTailRetract gives the last point and every
// earlier one within `distance` mm along the loop the retract marker; where the distance
// ends inside a segment a point with extrusion value 0 is inserted there, and where it ends
// within 0.05 mm of a point the walk stops before that point. MarkHeadPrime gives every point
// after the first within `distance` the prime marker; a point inserted where the distance
// ends carries the marker too, and a point within 0.05 mm of the end is marked and ends it.
void MarkTailRetract(CPoint2DList& points, double distance);
void MarkHeadPrime(CPoint2DList& points, double distance);
// Lead-outs (fewer than two points: nothing). At the head: a new first point `distance`
// from the first, turned by 0.7 pi from the direction to the second point; it takes over
// the first point's attribute word, which becomes 0. At the tail: a new last point
// `distance` from the last, turned by 0.3 pi from the last segment's direction, attribute 0.
void AddLeadOutAtHead(CPoint2DList& points, double distance);
void AddLeadOutAtTail(CPoint2DList& points, double distance);
// Slows the short straight pieces of a fill path (flag 0x4, kind other than 101, at least
// three points): see task_export.cpp.
void SlowShortFillSegments(TaskPath& path);
