#pragma once
// A print job: the tasks printed together, the stored-program records that open and close
// the printer program, and the record buffer into which the job's program is generated and
// from which the senders take it. Also reads and writes the program-command file: the
// task information block followed by raw 20-byte records up to the end of the file.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "toolpath/path_plan.h"
#include "toolpath/prog_cmd.h"
#include "toolpath/prog_cmd_buffer.h"
#include "toolpath/task_info.h"

struct PrinterInfo;

// A stored program read from the printer holds at most this many records.
inline constexpr int kStoredProgramRecords = 64;

class CPrintJob {
public:
    CPrintJob() = default;
    // The tasks are not owned; they are left to their creator.
    ~CPrintJob();
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    void AddTask(CPathPlan* task);
    void ClearTasks(int deleteTasks);
    // Each array is read up to its first negative code, at most 64 records.
    void SetCommandLists(const ProgCmd* start, const ProgCmd* end, const ProgCmd* extra);
    // 1 built, 0 stopped by the stop flag.
    int CreatePrintJob(const PrinterInfo& printer);
    // Copies the tasks' printed layers into one list ordered by height; 0 when stopped.
    int CollectLayers(ScanLayerList& working);
    // The whole program from the layer copies, ascending in height.
    void GenerateProgram(ScanLayerList& layers, const PrinterInfo& printer);

    // 1 written or read, 0 the file cannot be opened, a write fails or the file is corrupt.
    int SaveProgCmdFile(const char* path, int version);
    int LoadProgCmdFile(const char* path, int skipInfo);

    TaskInfo m_JobInfo;
    std::vector<ProgCmd> m_StartCmds;
    std::vector<ProgCmd> m_EndCmds;
    std::vector<ProgCmd> m_ExtraCmds;
    float m_fPlannedTime = 0.0f;
    int m_nStop = 0;
    int* m_pProgress = nullptr;
    std::FILE* m_pTextFile = nullptr;
    std::vector<CPathPlan*> m_TaskList;
    int m_nBurstLimit = 2147483647;
    int m_nNozzle = 1;
    int m_nCurNozzle = -1;
    int m_nSwitchCount = 0;
    float m_fLastAuxHeight = -2147483648.0f;
    float m_fAuxThick = 0.0f;
    ProgCmdBuffer m_ProgBuffer;
};
