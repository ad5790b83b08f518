#pragma once
// The process-wide sliced-model list: every slice appends its layer model at the tail, the
// task export takes the oldest off the head (first in, first out), the direct print frees
// them all. One user at a time (the slice thread, then the exporter).

#include "geometry/vh_list.h"
#include "slicer/layer_model.h"

using CLayerModelList = VH_CList<CLayerModel*, CLayerModel*>;

// Owned layer models, oldest first. At program end only the node storage is released.
extern CLayerModelList SlicedModels;
// Models appended since the last export batch.
extern int SlicedModelCount;
// 1 when the last slice carried the keep mark (its models stay for the next slice).
extern int KeepSlicedModels;

// Appends a model (the list takes ownership) and counts it.
void AppendSlicedModel(CLayerModel* model);
// Deletes the model appended last and uncounts it (a slice that failed after appending).
void RemoveNewestSlicedModel();
// Unlinks the oldest model and hands it to the caller; null when the list is empty.
CLayerModel* TakeOldestSlicedModel();
// Deletes every model and empties the list; the count is not touched.
void FreeSlicedModels();
