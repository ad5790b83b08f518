/*
 * Queues layer models in one global list; appending and removing the newest adjust the count,
 * while taking the oldest or freeing all leaves it alone.
 */
#include "slicer/sliced_models.h"

CLayerModelList SlicedModels(10);
int SlicedModelCount = 0;
int KeepSlicedModels = 0;

void AppendSlicedModel(CLayerModel* model) {
    SlicedModels.AddTail(model);
    ++SlicedModelCount;
}

CLayerModel* TakeOldestSlicedModel() {
    return SlicedModels.m_nCount > 0 ? SlicedModels.RemoveHead() : nullptr;
}

void FreeSlicedModels() {
    for (CLayerModel* model : SlicedModels) delete model;
    SlicedModels.RemoveAll();
}

void RemoveNewestSlicedModel() {
    if (SlicedModels.m_nCount == 0) return;
    delete SlicedModels.RemoveTail();
    // The count can differ from the list's length, so it is kept from going below zero.
    if (SlicedModelCount > 0) --SlicedModelCount;
}
