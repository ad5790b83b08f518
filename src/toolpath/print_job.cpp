/*
 * Merges tasks into one print job: AddTask combines their information blocks, and CreatePrintJob
 * copies their layers into one list sorted by height and has GenerateProgram turn it into commands
 * for m_ProgBuffer. Paths held in memory are not copied with their layers; m_PathSources remembers
 * where they are until TakePaths fetches them. The tasks must therefore stay alive and unchanged
 * until generation ends. The buffer can also be saved to a file or filled from one.
 */
#include "toolpath/print_job.h"

#include <algorithm>
#include <memory>

#include "common/worker_pool.h"
#include "platform/replace_file.h"
#include "toolpath/printer_info.h"

CPrintJob::~CPrintJob() {
    // A batch still on the pool refers to this job.
    if (m_bPathsRunning) {
        try {
            // An exception leaving a destructor would end the program, so a failed batch is
            // swallowed here.
            m_pEstimatePool->Wait();
        } catch (...) {
        }
    }
    m_TaskList.clear();
}

void CPrintJob::SetEstimateOnly(int threads) {
    m_bEstimateOnly = true;
    m_pEstimatePool = std::make_unique<CWorkerPool>(threads);
}

void CPrintJob::AddTask(CPathPlan* task) {
    const TaskInfo& t = task->m_TaskInfo;
    if (m_TaskList.empty()) {
        CopyTaskJobInfo(m_JobInfo, t);
        m_nNozzle = t.GetNozzleCount();
    } else {
        // Tasks share the job's height range, so layer count and height take the maximum while
        // time and material add up: heights 10 and 25 with times 100 and 50 give 25 and 150. The
        // nozzle count remains the first task's.
        m_JobInfo.m_nLayerCount = std::max(m_JobInfo.m_nLayerCount, t.m_nLayerCount);
        m_JobInfo.m_fHeight = std::max(m_JobInfo.m_fHeight, t.m_fHeight);
        m_JobInfo.m_fPrintTime += t.m_fPrintTime;
        const std::size_t shared = std::min(m_JobInfo.m_MaterialAmounts.size(), t.m_MaterialAmounts.size());
        for (std::size_t i = 0; i < shared; ++i) m_JobInfo.m_MaterialAmounts[i] += t.m_MaterialAmounts[i];
        m_JobInfo.m_nFlags |= t.m_nFlags & (kTaskFlagEndProgram6 | kTaskFlagForSender);
    }
    m_TaskList.push_back(task);
}

void CPrintJob::ClearTasks(int deleteTasks) {
    // Pass nonzero only for tasks created with new that nobody else will delete; otherwise just
    // the pointers are dropped.
    if (deleteTasks != 0)
        for (CPathPlan* task : m_TaskList) delete task;
    m_TaskList.clear();
}

void CPrintJob::SetCommandLists(const ProgCmd* start, const ProgCmd* end, const ProgCmd* extra) {
    auto append = [](std::vector<ProgCmd>& to, const ProgCmd* from) {
        if (from == nullptr) return;
        // Stops at the end mark, which is not stored, or at the record limit. Commands are
        // appended, so a second call adds to the first.
        for (int i = 0; i < kStoredProgramRecords && !from[i].IsListEnd(); ++i) to.push_back(from[i]);
    };
    append(m_StartCmds, start);
    append(m_EndCmds, end);
    append(m_ExtraCmds, extra);
}

int CPrintJob::CollectLayers(ScanLayerList& working) {
    for (CPathPlan* task : m_TaskList) {
        m_fPlannedTime += task->m_TaskInfo.m_fPrintTime;
        const bool onRaft = (task->m_TaskInfo.m_nFlags & kTaskFlagOnRaft) != 0;
        int copied = 0;
        for (const auto& layer : task->m_Layers) {
            if ((layer->m_nFlags & kLayerFlagModelRaft) != 0) continue;
            auto copy = std::make_unique<CScanLayer>();
            const bool inMemory = !m_bCopyPathsAtOnce && layer->m_nStoreMode == CScanLayer::SCANLAYER_IN_MEM;
            copy->CopyFrom(*layer, !inMemory);
            // Keyed by the copy's address, which stays the same while its unique_ptr moves about
            // in the working list.
            if (inMemory) m_PathSources[copy.get()].layer = layer.get();
            // Skipped raft layers do not count, so these are the task's first two copied layers.
            if (onRaft && copied < 2) copy->m_nFlags |= kLayerFlagFirstOnRaft;
            ++copied;
            copy->m_fLayerThick = task->m_TaskInfo.m_fLayerThick;
            InsertLayerByHeight(working, std::move(copy));
            if (m_nStop != 0) return 0;
        }
    }
    return 1;
}

void CPrintJob::TakePaths(CScanLayer& layer) {
    const auto found = m_PathSources.find(&layer);
    // No record means the paths came with the layer or were fetched before, so a repeated call
    // does nothing.
    if (found == m_PathSources.end()) return;
    layer.m_Paths = found->second.layer->m_Paths;
    if (found->second.placed) TransformTaskPaths(layer.m_Paths, found->second.m);
    m_PathSources.erase(found);
}

int CPrintJob::CreatePrintJob(const PrinterInfo& printer) {
    m_fPlannedTime = 0.0f;
    ScanLayerList working;
    m_PathSources.clear();
    if (CollectLayers(working) == 0) {
        m_PathSources.clear();
        // Both ways out mark the buffer finished, so its reader learns that no more commands
        // follow.
        m_ProgBuffer.SetFinished();
        return 0;
    }
    GenerateProgram(working, printer);
    // The keys are addresses of layers that die with `working`.
    m_PathSources.clear();
    // The sum of the tasks' times served during generation; the job's own time replaces it.
    m_fPlannedTime = m_JobInfo.m_fPrintTime;
    m_ProgBuffer.SetFinished();
    return 1;
}

int CPrintJob::SaveProgCmdFile(const char* path, int version) {
    if (path == nullptr) return 0;
    ReplacementFile file(path);
    std::FILE* f = file.Stream();
    if (f == nullptr) return 0;
    m_JobInfo.m_nVersion = version;
    bool ok = CPathPlan::WriteTaskInfo(f, m_JobInfo) == 1;
    m_ProgBuffer.RewindList();
    // Takes what the buffer holds without waiting: before generation has finished there
    // is no producer that could still deliver.
    ProgCmd cmd;
    std::uint8_t bytes[kProgCmdSize];
    while (ok && m_ProgBuffer.TryGet(cmd) == 1) {
        cmd.ToBytes(bytes);
        ok = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    }
    // Commit runs only if every write succeeded.
    return ok && file.Commit() ? 1 : 0;
}

int CPrintJob::LoadProgCmdFile(const char* path, int skipInfo) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    m_ProgBuffer.ClearList();
    m_ProgBuffer.ResetCounts();
    bool ok = true;
    // A nonzero skipInfo does not jump over an information block: records are then read from the
    // first byte, so the file must hold none.
    if (skipInfo == 0) ok = CPathPlan::ReadTaskInfo(f, m_JobInfo) == 1;
    if (ok) {
        std::uint8_t bytes[kProgCmdSize];
        for (;;) {
            const std::size_t got = std::fread(bytes, 1, sizeof bytes, f);
            if (got != sizeof bytes) {
                // A partial record at the end means the file was cut short.
                ok = got == 0 && std::ferror(f) == 0;
                break;
            }
            // Records go in as they are read, so after a failure the buffer may hold the commands
            // before the break.
            m_ProgBuffer.Put(ProgCmd::FromBytes(bytes));
        }
    }
    std::fclose(f);
    return ok ? 1 : 0;
}
