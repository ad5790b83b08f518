#pragma once
// A print task: everything the printer needs to print one sliced model or group: the
// information block, the print-parameter block and the ordered layers of paths, plus
// auxiliary layers for multi-nozzle printing. Tasks come from the exporter, the raft
// generator or a task file, are merged into print jobs and written as task files.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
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

class ReplacementFile;

// A task file written while the task's estimate is made, with SaveToFile's bytes and
// answers: the layers go to the temporary file on a thread of their own and reach the disk
// meanwhile; Finish writes the information block again over its place (the estimate's
// time, material and bounds in it) and commits the file. Between the two nothing may
// change the layers, the parameters or the line lists, nor the size of the information
// block (its lists' lengths); layers kept on file are read in by the writer, so nothing
// else may touch those. Dropped unfinished, the old file stays.
class CTaskFileSave {
public:
    CTaskFileSave(CPathPlan& task, const char* path, int version);
    ~CTaskFileSave();
    CTaskFileSave(const CTaskFileSave&) = delete;
    CTaskFileSave& operator=(const CTaskFileSave&) = delete;

    int Finish();

private:
    CPathPlan& m_Task;
    int m_nVersion;
    int m_nResult = 1;  // what Finish answers when the file is not open: -1 or 0
    std::unique_ptr<ReplacementFile> m_File;
    long m_nHeadSize = 0;
    bool m_bLayersWritten = false;
    std::thread m_Writer;
};
