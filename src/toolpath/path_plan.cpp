/*
 * Copies a task, keeps layers ordered by height, and measures or moves whole layer lists. The
 * moving functions work on the list alone, so a task's stored bounds are out of date until
 * UpdateBoundBox runs.
 */
#include "toolpath/path_plan.h"

#include <algorithm>

void InsertLayerByHeight(ScanLayerList& layers, std::unique_ptr<CScanLayer> layer) {
    const float h = layer->m_fHeight;
    // Needs a list already sorted by height: 0.4 put into 0.2, 0.4, 0.6 lands before 0.6.
    auto pos = std::find_if(layers.begin(), layers.end(), [h](const auto& l) { return l->m_fHeight > h; });
    layers.insert(pos, std::move(layer));
}

CPathPlan::CPathPlan() {
    DefaultPrintParams(m_PrintParam);
}

int CPathPlan::CopyFrom(const CPathPlan& source) {
    m_bKeepOnFile = source.m_bKeepOnFile;
    m_File = source.m_File;
    CopyTaskJobInfo(m_TaskInfo, source.m_TaskInfo);
    m_PrintParam = source.m_PrintParam;
    // The source must be another task, as its layers are read after this clear.
    m_Layers.clear();
    for (const auto& layer : source.m_Layers) {
        auto copy = std::make_unique<CScanLayer>();
        copy->CopyFrom(*layer);
        m_Layers.push_back(std::move(copy));
    }
    m_StartLines = source.m_StartLines;
    m_EndLines = source.m_EndLines;
    return 1;
}

void CPathPlan::GetLayersBounds(ScanLayerList& layers, float minCorner[3], float maxCorner[3]) {
    for (int i = 0; i < 3; ++i) {
        // An empty list returns these two markers unchanged.
        minCorner[i] = kUnknownLow;
        maxCorner[i] = kUnknownHigh;
    }
    for (auto& layer : layers) {
        float lo[3];
        float hi[3];
        layer->GetBounds(lo, hi);
        for (int i = 0; i < 3; ++i) {
            minCorner[i] = std::min(minCorner[i], lo[i]);
            maxCorner[i] = std::max(maxCorner[i], hi[i]);
        }
    }
}

void CPathPlan::UpdateBoundBox() {
    float lo[3];
    float hi[3];
    GetLayersBounds(m_Layers, lo, hi);
    for (int i = 0; i < 3; ++i) {
        // Minimum and maximum alternate by axis: Y fills slots 2 and 3.
        m_TaskInfo.m_fBounds[2 * i] = lo[i];
        m_TaskInfo.m_fBounds[2 * i + 1] = hi[i];
    }
}

void CPathPlan::OffsetLayers(ScanLayerList& layers, const float offset[3]) {
    for (auto& layer : layers) layer->Offset(offset);
}

void CPathPlan::MoveLayers(ScanLayerList& layers, const float matrix[9]) {
    for (auto& layer : layers) layer->Transform(matrix);
}
