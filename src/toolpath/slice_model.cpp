/*
 * Turns one mesh into a layer model in the process-wide list. SliceModel copies the parameters
 * into the part slicer's settings, runs it, then copies its layers one at a time into a new
 * CLayerModel, leaving out the low ones when no raft is wanted. A stop is noticed before anything
 * is appended, while missing support is noticed only after the copying, which is then undone.
 * KeepSlicedModels carries the batch state from one call to the next, so the order of calls
 * matters.
 */
#include "toolpath/slice_model.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "common/config_store.h"
#include "common/worker_pool.h"
#include "geometry/layer.h"
#include "geometry/stl_model.h"
#include "platform/console_log.h"
#include "slicer/layer_model.h"
#include "slicer/part_slice.h"
#include "slicer/sliced_models.h"

namespace {

// snprintf returns the length the whole text would have had, so it is capped at the 255 characters
// that fit: a text of 300 comes back cut, not read past the buffer.
std::string Format(const char* format, auto... args) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n < 0 ? std::string()
                 : std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// `packedEdges`: the edges of hatches held packed, which count none of their own.
int LayerSize(CLayer& layer, int packedEdges) {
    layer.BuildNesting();
    int size = packedEdges;
    for (const CLoop* loop : layer.allLoops) size += loop->GetPointCount();
    for (const CHatch* hatch : layer.hatches) size += hatch->GetCount();
    return size;
}

}  // namespace

int ConfiguredSliceThreads() {
    std::string text;
    if (FindConfigText("Global", "SliceThreads", text)) {
        int n = 0;
        const char* end = text.data() + text.size();
        // The whole text must be a number: from_chars skips no spaces and takes no plus sign, so
        // "8" gives 8, while " 8", "+8" and "8x" fall through to 0.
        const auto [rest, error] = std::from_chars(text.data(), end, n);
        if (error == std::errc() && rest == end && n >= 1 && n <= 1024) return n;
    }
    return 0;
}

int SliceThreadCount() {
    const int n = ConfiguredSliceThreads();
    return n > 0 ? n : CoreCount();
}

void PrintSliceParam(const SliceParam& p) {
    const std::string l1 =
        Format("LayerThick:%.2f, BaseHeight:%.2f, LoopWidth:%.2f,   HatchWidth:%.2f, SupportWidth: %.2f \n",
               p.LayerThick, p.BaseHeight, p.LoopWidth, p.HatchWidth, p.SupportWidth);
    const std::string l2 =
        Format("OffsetTime:%d, Overlap:%.2f, HatchMode:%d,  HatchInterval:%d, SupportInterval: %d \n",
               p.OffsetTime, p.Overlap, p.HatchMode, p.HatchInterval, p.SupportInterval);
    const std::string l3 =
        Format("SurfAngle:%.2f, SurfLayer:%d, SupportAngle:%.2f,  SupportArea:%.2f, SupportLayer: %d \n",
               p.SurfAngle, p.SurfLayer, p.SupportAngle, p.SupportArea, p.SupportLayer);
    const std::string l4 =
        Format("bDoubleNozzle:%d, bStableSupport:%d, bUnsolidModel:%d,  bNoZComp:%d, bThicken: %d \n",
               p.bDoubleNozzle, p.bStableSupport, p.bUnsolidModel, p.bNoZComp, p.bThicken);
    const std::string l5 = Format(
        "bNoRaft:%d, bThinWall:%d, PartSupportHatchScale:%.2f,  RaftLayerThick:%.2f, RaftPathWidth:%.2f \n",
        p.bNoRaft, p.bThinWall, p.PartSupportHatchScale, p.RaftLayerThick, p.RaftPathWidth);
    platform::ConsoleLog(l1 + " " + l2 + " " + l3 + " " + l4 + " " + l5);
}

unsigned ReleaseSlicedModels(unsigned* out, unsigned value) {
    FreeSlicedModels();
    if (out != nullptr) *out = value;
    return value;
}

int SliceModel(CSTLModel& mesh, CLayerModel* second, SliceParam& param, SliceProgress& progress,
               const CBoundBox2D* clip) {
    // Printed before the keep mark is taken off, so a batch call logs a thickness such as 1000.20.
    PrintSliceParam(param);
    int keep = 0;
    // A call with 1000.2 slices at 0.2 and sets keep, which leaves the list alone. The next call
    // with a plain 0.2 finds KeepSlicedModels at 1 and empties the list; a plain call after a
    // plain one frees nothing here.
    if (param.LayerThick > 1000.0) {
        param.LayerThick -= 1000.0;
        keep = 1;
    } else if (KeepSlicedModels == 1) {
        FreeSlicedModels();
    }
    KeepSlicedModels = keep;

    const CBoundBox3D& box = mesh.m_VertexTree.m_Box;
    PartSliceSettings settings;
    settings.FirstHeight = box.m_ptMin.z - param.BaseHeight;
    settings.LastHeight = box.m_ptMax.z;
    settings.LayerThick = param.LayerThick;
    settings.LoopWidth = param.LoopWidth;
    settings.HatchWidth = param.HatchWidth;
    settings.SupportWidth = param.SupportWidth;
    settings.OffsetTime = param.OffsetTime;
    settings.SurfAngle = param.SurfAngle;
    settings.SurfLayer = param.SurfLayer;
    settings.HatchInterval = param.HatchInterval;
    settings.SupportInterval = param.SupportInterval;
    settings.SupportAngle = param.SupportAngle;
    settings.SupportLayer = param.SupportLayer;
    settings.SupportArea = param.SupportArea;
    settings.Overlap = param.Overlap;
    // Half a support line plus 0.1: a width of 0.5 gives 0.35.
    settings.SupportGap = param.SupportWidth * 0.5 + 0.1;
    settings.SolidModel = param.bUnsolidModel == 0 ? 1 : 0;
    settings.bDoubleNozzle = param.bDoubleNozzle;
    settings.bStableSupport = param.bStableSupport;
    settings.bRaftOutlineOnly = param.bRaftOutlineOnly;
    settings.FirstShellStep = param.bThicken != 0 || param.bThinWall != 0 ? 2.0 : 0.02;
    settings.PartSupportHatchScale = param.PartSupportHatchScale;
    settings.ToleranceCompensation = param.ToleranceCompensation;

    auto slicer = std::make_unique<CPartSlice>();
    slicer->model = &mesh;
    // The slicer holds pointers to the local settings and to the caller's progress record, so
    // these must outlive Slice().
    slicer->settings = &settings;
    slicer->clipBox = const_cast<CBoundBox2D*>(clip);
    slicer->stopRequest = &progress.stop;
    slicer->heightCount = &progress.heights;
    slicer->heightNumber = &progress.current;
    slicer->currentHeight = &progress.height;
    slicer->ShellMode = param.HatchMode == 1 ? 1 : 0;
    slicer->SurfaceMode = param.HatchMode == 2 ? 1 : 0;
    slicer->bThicken = param.bThicken;
    // A nonzero bThicken forces this flag to 1, whatever param.bNoZComp holds.
    slicer->bNoZComp = param.bThicken != 0 ? 1 : param.bNoZComp;
    slicer->RaftLayerThick = param.RaftLayerThick;
    slicer->RaftPathWidth = param.RaftPathWidth;
    // Unset, the part slicer takes as many threads as the part is worth.
    slicer->threadCount = ConfiguredSliceThreads();
    slicer->packLayers = true;
    slicer->dropsLowLayers = param.bNoRaft != 0;

    platform::ConsoleLog("Begin slice\n");
    slicer->Slice();
    platform::ConsoleLog("End slice\n");
    // Read atomically because stop can be set from another thread while the slice runs. On this
    // return the list has gained nothing from the call.
    if (std::atomic_ref<int32_t>(progress.stop).load() != 0) {
        KeepSlicedModels = keep;
        return kSliceModelStopped;
    }

    auto* result = new CLayerModel;
    AppendSlicedModel(result);
    const int secondBefore = second != nullptr ? second->GetLayerCount() : 0;
    int index = 0;
    bool dropping = param.bNoRaft != 0;
    // Each slicer layer goes once it is copied: the two forms of the print are never held
    // whole at the same time.
    CLayerList& sliced = slicer->layerModel.layers;
    while (!sliced.IsEmpty()) {
        const std::unique_ptr<CLayer> layer(sliced.RemoveHead());
        if (layer == nullptr) break;
        auto copy = std::make_unique<CLayer>();
        // Held packed, a layer's hatches are copied packed: not unpacked to be packed again.
        const int packedEdges = copy->CopyPackedFrom(*layer);
        // A negative count means the packed copy was not made, and the layer is copied in full.
        if (packedEdges < 0) copy->CopyFrom(*layer);
        copy->LoopWidth = param.LoopWidth;
        copy->HatchWidth = param.HatchWidth;
        copy->SupportWidth = param.SupportWidth;
        if (dropping) {
            copy->BuildNesting();
            // index counts the slicer's layers, dropped ones included. Layers 0 to 3 go in any
            // case, and so do loopless ones directly after them: if layer 4 has no loops and layer
            // 5 has, 5 becomes the first layer kept. From then on dropping is false and even empty
            // layers stay.
            if (index < 4 || copy->allLoops.GetCount() == 0) {
                ++index;
                continue;
            }
            dropping = false;
        }
        ++index;
        CLayer* kept = copy.release();
        result->AddLayer(kept);
        // A negative packedEdges means the hatches were copied unpacked and count themselves, so
        // it enters the sum as 0.
        if (LayerSize(*kept, std::max(packedEdges, 0)) <= 2)
            platform::ConsoleLog(Format("Layer at height: %.2f is null layer\n", kept->height));
        if (second != nullptr) {
            auto* twin = new CLayer;
            twin->height = kept->height;
            twin->units = kept->units;
            twin->box = kept->box;
            twin->AppendFrom(*kept, kAppendAll, 0.0, 0.0);
            second->AddLayer(twin);
        }
        // Held packed until the export, as the slicer held it.
        kept->PackHatches();
    }
    KeepSlicedModels = keep;
#if defined(__GLIBC__)
    // The slicer's layers were made on its threads and freed here into their heaps, which
    // the export on this thread does not allocate from: their free pages go back.
    if (slicer->threadsUsed > 1) malloc_trim(0);
#endif
    if ((slicer->resultFlags & kSliceNoSupport) != 0) {
        // The caller counts this as a failed slice: nothing it appended may stay behind for
        // the next export to take.
        RemoveNewestSlicedModel();
        // second may have held layers before this call, so only those past secondBefore come off
        // its tail.
        if (second != nullptr)
            while (second->GetLayerCount() > secondBefore) second->RemoveTailLayer();
        return kSliceModelNoSupport;
    }
    return kSliceModelDone;
}
