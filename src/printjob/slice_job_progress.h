#pragma once
// The progress record of a print job's slicing: the slicer writes the layer counts, the job's
// monitor sets the stop request on a user stop or at exit, and the slice thread sets the done
// flag once the scene has sliced its selected models.

#include <cstdint>

#include "toolpath/slice_param.h"

// Fields in record order: stop request, total layers (`heights`), current layer, the
// slicer's working height, then the done flag.
struct SliceJobProgress : SliceProgress {
    std::int32_t done = 0;  // 1 when slicing has ended
};
