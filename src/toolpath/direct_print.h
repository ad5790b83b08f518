#pragma once
// The direct print to older printers: the sliced layer models are compiled layer by layer
// with the layer-to-program compiler and the records go to the printer as they are made, as
// a command stream or as SD-card blocks (toolpath/block_send.h). A first pass compiles every
// layer for the estimate (time, material) and the empty-layer check; the second pass compiles
// again and sends.
//
// Runs on the caller's thread; the user interface shares the progress record's prompt and
// cancel words.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "slicer/sliced_models.h"
#include "toolpath/block_send.h"
#include "toolpath/nc_compiler.h"
#include "toolpath/prog_cmd.h"

struct PrinterInfo;
class C2DCompTable;
class CLayer;

// Results of PrintModel.
enum DirectPrintResult : int32_t {
    kDirectPrintNotReady = 1,
    kDirectPrintEmptyLayer = 2,
    kDirectPrintShortOfMaterial1 = 3,
    kDirectPrintShortOfMaterial2 = 4,
    kDirectPrintCancelled = 5,
    kDirectPrintSendFailed = 6,
    kDirectPrintPrinterStopped = 7,
    kDirectPrintStartProgramFailed = 8,
    kDirectPrintNoTemperatures = 10,
    kDirectPrintDone = 100,
};

// The progress and control record of PrintModel, owned by the caller.
struct DirectPrintProgress {
    std::atomic<int32_t> result{0};
    std::atomic<int32_t> cancel{0};
    int32_t estimateOnly = 0;
    std::atomic<int32_t> layerCount{0};
    std::atomic<int32_t> currentLayer{0};
    double material[2] = {0.0, 0.0};  // grams per nozzle
    double time = 0.0;                // estimated seconds
    // 0 no dialogue possible; 2 or 3 nozzle 1 or 2 short of material, answered by 1 or less;
    // 4 while the Wi-Fi link is reconnected.
    std::atomic<int32_t> prompt{0};
};

// Stored programs 2, 5, 6, 12 and 13 as PrintModel read them (firmware 347 and later).
inline constexpr int kDirectPrintStoredPrograms[5] = {2, 5, 6, 12, 13};
extern ProgCmd DirectPrintStoredPrograms[5][64];

struct CollectedLayer {
    bool found = false;
    double height = -100000.0;
};

// Layer `index` of every model appended to `out`; the height is counted from each model's
// first layer. Sliced models lie in plate coordinates, so they carry no shift of their own.
CollectedLayer CollectLayer(CLayerModelList& models, int index, CLayer& out);
void AddKeepOutBoxes(CNCCompiler& compiler);
void AppendDirectPrintEnd(CNCCompiler& compiler);

// The slicing interface's keep mark (set by the slice calls of an estimate batch); until
// that flag lands this source answers 0. Tests set their own.
void SetKeepSlicedModelsSource(std::function<int()> source);
int KeepSlicedModelsFlag();

// Each compiled layer's records just before they go to the printer (tests compare them with
// what the printer received); empty by default.
void SetDirectPrintProgramObserver(std::function<void(const std::vector<ProgCmd>&)> observer);

// models null: the process-wide sliced models. temperatures null: the print stops with 10.
int PrintModel(CLayerModelList* models, PrinterInfo& printer, int setIndex, DirectPrintParam& settings,
               C2DCompTable* table, DirectPrintProgress& control, const CompilerTemperatures* temperatures);
