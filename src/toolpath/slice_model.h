#pragma once
// The slicing interface: the one entry through which a scene model's mesh becomes sliced
// layers. SliceModel runs the part slicer with the model's slicer parameters and appends
// the resulting layer model to the process-wide sliced-model list
// (slicer/sliced_models.h), from which the task export and the direct print take it.

#include "geometry/geometry_types.h"
#include "toolpath/slice_param.h"

class CLayerModel;
class CSTLModel;

// Results of SliceModel.
inline constexpr int kSliceModelDone = 1;
inline constexpr int kSliceModelNoSupport = 2;
inline constexpr int kSliceModelStopped = -1;

// 1 sliced and appended; 2 the slicer found no support region (the caller counts it as a
// failure, so nothing stays appended); -1 stopped, nothing appended. A LayerThick above
// 1000 is the keep mark: 1000 is taken off in `param` and the earlier models stay; an
// ordinary call after such a batch frees the batch first. With `second`, every kept layer
// is also copied into it; with `clip`, hatch lines are clipped to the rectangle.
int SliceModel(CSTLModel& mesh, CLayerModel* second, SliceParam& param, SliceProgress& progress,
               const CBoundBox2D* clip);
// The configuration's "Global" value "SliceThreads" when it is a whole number from 1 to
// 1024: a slice runs on exactly that many threads. Otherwise (absent, 0 or anything else) 0:
// the part slicer takes as many as the part's work is worth, at most one per core. The
// layers come out the same for any count.
int ConfiguredSliceThreads();
// ConfiguredSliceThreads, one per core where that is 0: the threads of the task export's
// estimate.
int SliceThreadCount();
// The parameter dump on the console log.
void PrintSliceParam(const SliceParam& param);
// Frees the sliced models, stores `value` through `out` and returns it.
unsigned ReleaseSlicedModels(unsigned* out, unsigned value);
