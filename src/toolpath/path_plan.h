#pragma once
// A print task: everything the printer needs to print one sliced model or group: the
// information block, the print-parameter block and the ordered layers of paths, plus
// auxiliary layers for multi-nozzle printing. Tasks come from the exporter, the raft
// generator or a task file, are merged into print jobs and written as task files.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "toolpath/print_param_block.h"
#include "toolpath/scan_layer.h"
#include "toolpath/task_info.h"

using ScanLayerList = std::vector<std::unique_ptr<CScanLayer>>;

// Inserts before the first layer whose height is strictly greater, so layers of equal
// height keep their insertion order.
void InsertLayerByHeight(ScanLayerList& layers, std::unique_ptr<CScanLayer> layer);

class CPathPlan {
public:
    CPathPlan();
    ~CPathPlan() = default;
    CPathPlan(const CPathPlan&) = delete;
    CPathPlan& operator=(const CPathPlan&) = delete;

    // Shares the source's open task file; auxiliary layers are not copied. Returns 1.
    int CopyFrom(const CPathPlan& source);

    static void GetLayersBounds(ScanLayerList& layers, float minCorner[3], float maxCorner[3]);
    void UpdateBoundBox();
    static void OffsetLayers(ScanLayerList& layers, const float offset[3]);
    static void MoveLayers(ScanLayerList& layers, const float matrix[9]);

    // Task file (versions 102 to 104). SaveToFile: 1 written, -1 the file cannot be
    // created, 0 a write failed or a point flag does not fit the version.
    int SaveToFile(const char* path, int mode, int version);
    // 1 read, 0 failure; layers kept on file keep the file open through the task.
    int LoadTaskFile(const char* path, int headerOnly, const int* cancel, int* progress);
    int ReadTaskFile(const TaskFileRef& file, int headerOnly, const int* cancel, int* progress);
    // The information block; also opens the program-command file of a print job.
    static int WriteTaskInfo(std::FILE* file, const TaskInfo& info);
    static int ReadTaskInfo(std::FILE* file, TaskInfo& info);

    TaskInfo m_TaskInfo;
    PrintParamBlock m_PrintParam;
    // When set before a file is read, its layers stay in the file and the task keeps it.
    int m_bKeepOnFile = 0;
    ScanLayerList m_Layers;
    LineList m_StartLines;
    LineList m_EndLines;
    ScanLayerList m_AuxLayers;
    LineList m_AuxLineLists[2];  // never stored
    TaskFileRef m_File;
};
