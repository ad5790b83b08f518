#pragma once
// A print job: the tasks printed together, the stored-program records that open and close
// the printer program, and the record buffer into which the job's program is generated and
// from which the senders take it. Also reads and writes the program-command file: the
// task information block followed by raw 20-byte records up to the end of the file.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/worker_pool.h"
#include "toolpath/motion_program.h"
#include "toolpath/path_plan.h"
#include "toolpath/prog_cmd.h"
#include "toolpath/prog_cmd_buffer.h"
#include "toolpath/task_info.h"

struct PrinterInfo;

// A stored program read from the printer holds at most this many records.
inline constexpr int kStoredProgramRecords = 64;

class CPrintJob {
public:
    // What the lines of a path are made from besides its points and the nozzle's position:
    // the job's values at the path, taken when it is generated.
    struct PathWalk {
        bool shifted = false;
        float shift[3] = {0.0f, 0.0f, 0.0f};  // the nozzle offset
        std::int32_t extruder = 0;
        std::int32_t temperature = 0;
        float speed = 0.0f;
        float speedFactor = 1.0f;
        float accel = 0.0f;
        std::int32_t flags = 0;
        bool layerStart = false;
        double heightOffset = 0.0;
        double travelDelay = 0.0;   // the printer's two delays of a travel
        double travelDelay2 = 0.0;
        int burstLimit = 0;
    };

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
    // The whole program from the layer copies, ascending in height
    // (toolpath/job_code_generator.cpp).
    void GenerateProgram(ScanLayerList& layers, const PrinterInfo& printer);

    // Compiles a batch of program lines into the buffer (and writes them to the text file);
    // the program time of the batch in seconds, 0 for an empty batch.
    float CompileLines(const LineList& lines, const PrinterInfo* printer, const TaskPath* path);
    // The same for lines already parsed.
    float CompileParsedLines(std::vector<GCodeLine> lines, const PrinterInfo* printer);
    // A compiled program's records into the buffer; its time.
    float TakeProgram(const CMotionProgam& program);
    // For a job built only for its time and material: the paths' records are not kept (the
    // rand() values they would have drawn are drawn all the same), and the paths are
    // compiled on `threads` threads (0: one per core), their times added in path order.
    void SetEstimateOnly(int threads);
    void CompileLineList(const LineList& lines);
    // Each string gets a newline appended.
    void CompileLineListNL(const LineList& lines, const PrinterInfo& printer);
    void EmitJobStart(int a, int b, int c);
    void EmitJobEnd(int flags);
    // The records of a stored program, or one record that runs stored program n.
    void PutStoredProgram(int n, const std::vector<ProgCmd>& records);
    void PutMovePair(double speed, double x, double y, double z, double e);
    void PutAxisMovePair(double speed, double x, double y, double z, double e);
    // Material and printer corrections applied to every layer before generation.
    void PlaceLayers(ScanLayerList& layers, const PrinterInfo& printer, double vx, double vy, double vz);
    // One group of layers at one height.
    void GenLayers(std::vector<CScanLayer*>& group, const PrinterInfo& printer);
    void GenLayerGroup(std::vector<CScanLayer*>& group, const PrinterInfo& printer);
    // The path is the job's own copy; an estimate takes its points, which nothing reads once
    // the path is generated.
    void GenNCCodeofPath(TaskPath& path, const PrinterInfo& printer);
    void GenNCCodeofLayers_MultiNozzle(std::vector<CScanLayer*>& group, const PrinterInfo& printer);
    void EmitLayerStart(int n, float h);
    void EmitPauseSequence();
    void NozzleSwitch(int from, int to, CScanLayer* target, const PrinterInfo& printer, float h);
    void PrintAuxLayer(int a, int b, const PrinterInfo& printer, float h);
    // Extrusion scale and speed (-1: unchanged) of the auxiliary layer of nozzle `index`.
    void CalcAuxiFeedAndSpeed(int index, float h, float& scale, float& speed);
    // Word 25 of the first task's parameter block; needs a task.
    float RaftLayerThick() const;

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
    // The layer copies take their paths at once, not as their heights come: the plain way the
    // tests compare with.
    bool m_bCopyPathsAtOnce = false;
    int m_nBurstLimit = 2147483647;
    int m_nNozzle = 1;
    int m_nCurNozzle = -1;
    int m_nSwitchCount = 0;
    float m_fLastAuxHeight = -2147483648.0f;
    float m_fAuxThick = 0.0f;
    ProgCmdBuffer m_ProgBuffer;

private:
    // A working copy of an in-memory task layer takes that layer's paths only when its
    // height's group is made (TakePaths): the job never holds a second copy of every path.
    struct PathSource {
        const CScanLayer* layer = nullptr;
        bool placed = false;
        float m[9] = {};
    };
    void TakePaths(CScanLayer& layer);
    std::unordered_map<const CScanLayer*, PathSource> m_PathSources;

    struct PendingPath {
        // The path's points and what its lines are made from besides them, with the
        // nozzle's position before it: its lines are made where they are compiled.
        std::vector<TaskPoint> points;
        PathWalk walk;
        float startX = 0.0f;
        float startY = 0.0f;
        float startZ = 0.0f;
        double travelTime = 0.0;
        float time = 0.0f;
        long undrawnRecords = 0;
    };
    // An estimate's queued paths: the batch being filled goes to the pool when it is full,
    // and is compiled while the next one is filled.
    void StartPendingPaths();
    // Waits for the batch on the pool and adds its times in path order.
    void WaitPendingPaths();
    void FinishPendingPaths();

    // State of one generation run.
    float m_fGenX = 0.0f;
    float m_fGenY = 0.0f;
    float m_fGenZ = -1000.0f;
    bool m_bLayerStart = false;
    bool m_bEstimateOnly = false;
    std::unique_ptr<CWorkerPool> m_pEstimatePool;
    std::vector<PendingPath> m_PendingPaths;
    std::vector<PendingPath> m_RunningPaths;
    std::function<void(int)> m_RunningWork;
    bool m_bPathsRunning = false;
    std::size_t m_nPendingLines = 0;
    const PrinterInfo* m_pPendingPrinter = nullptr;
    long m_nUndrawnRecords = 0;
};

// The nozzle whose switch lines apply (the target layer's own first line list when its
// nozzle matches, else the auxiliary layer's), -1 and no lines when none has it.
int GetSwitchCode(CScanLayer* layer, ScanLayerList& auxLayers, int nozzle, LineList& lines);
// The first auxiliary layer on another nozzle than `from`, with its first line list; -1.
int FindOtherNozzleSwitchCode(ScanLayerList& auxLayers, int from, LineList& lines);
