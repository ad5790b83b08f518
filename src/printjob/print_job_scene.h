#pragma once
// What a print job asks of the scene: whether it is busy, what it holds, slicing its selected
// models and handing out their tasks. The scene installs its own answers at start-up; tests
// put a scene of their own in place.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/worker_threads.h"
#include "geometry/geometry_types.h"

class CPathPlan;
struct SliceJobProgress;

struct PrintJobScene {
    std::function<bool()> slicing;
    std::function<bool()> loading;
    // A model does not fit the linked printer's build volume.
    std::function<bool()> modelOutsideVolume;
    // The relief editor shows its picture in the 3D view.
    std::function<bool()> imageViewShown;
    // A relief replaces models: no model count, no undo.
    std::function<bool()> locked;
    std::function<int()> modelCount;
    std::function<int()> selectedCount;
    std::function<int()> selectedNonTaskCount;
    std::function<bool()> canUndo;
    std::function<double()> loadingProgress;
    // Slices the selected models, advancing and polling the progress record.
    std::function<void(SliceJobProgress* progress, CBoundBox2D& plate, bool preview)> sliceSelectedModels;
    // 1 when the last slicing succeeded.
    std::function<int()> sliceResult;
    std::function<void(int value)> applyTaskModelTransform;
    // The tasks of the sliced models in scene order; the scene keeps them.
    std::function<void(std::vector<CPathPlan*>& tasks)> slicedModelList;
    // A new printer's build volume in millimetres: xmin, ymin, zmin, xmax, ymax, zmax.
    std::function<void(float, float, float, float, float, float)> changePlaneSize;
};

// Empty answers until the scene installs its own.
void SetPrintJobScene(PrintJobScene scene);
PrintJobScene GetPrintJobScene();

// The send watcher of the running upload or stream; the shutdown joins it with the job's
// slice and monitor threads (shell/worker_threads.h).
extern WorkerThreadHandle SendWatcherThreadHandle;

// The job's dialogs through the printer configuration's services (the application's dialogs
// unless a test installed its own); each blocks until the dialog is closed.
int ShowJobError(int code);
int ShowJobMessage(const std::wstring& text, const std::wstring& message, int type);

struct TaskSendProgress;
// Result -1, no cancel request, total 100, nothing sent. The sender calls it before it starts
// the watcher, so a send that ends at once keeps its result.
void PrepareSendProgress(TaskSendProgress& progress);

// Waits of the print job in milliseconds; tests shorten them.
struct PrintJobTimings {
    uint32_t monitorPoll = 1000;         // slice monitor: the exit wait between looks at the slicing
    uint32_t watcherPoll = 500;          // send watcher: the exit wait between looks at the result
    uint32_t resumeHeatPoll = 1000;      // resume: the exit wait between looks at the heaters
    uint32_t stopPause = 500;            // stop: after the parking program starts
    uint32_t streamPause = 100;          // streaming: before the slot is marked and the program starts
    uint32_t printerChangePause = 1000;  // status reply: after a printer change is seen
};
void SetPrintJobTimings(const PrintJobTimings& timings);
PrintJobTimings GetPrintJobTimings();

// A detached thread of the job (the print message, the print-finished notice): nothing
// waits for it, but tests can see whether one still runs.
void StartDetachedJobThread(std::function<void()> body);
int DetachedJobThreadsRunning();
