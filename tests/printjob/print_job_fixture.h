#pragma once
// A print job's surroundings for the tests: a scene of our own that "slices" into ready-made
// cube tasks (a gate holds the slicing until the test lets it go), recorded dialogs and page
// functions, short waits, and an emulated USB printer that speaks either the classic
// commands only (older printers) or the network-generation words too.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/back_service.h"
#include "geometry/hatch.h"
#include "geometry/layer.h"
#include "geometry/loop.h"
#include "peers/printer_emulator/word_decoder.h"
#include "print_config_fixture.h"
#include "printer/usb_fixture.h"
#include "printer/word_fixture.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"
#include "scene/scene_services.h"
#include "slicer/layer_model.h"
#include "slicer/sliced_models.h"
#include "support/print_sets.h"
#include "toolpath/block_send.h"
#include "toolpath/direct_print.h"
#include "toolpath/path_plan.h"
#include "toolpath/print_material.h"
#include "toolpath/print_set.h"
#include "toolpath/task_export.h"

namespace zq::test {

namespace peers = zq::peers;

// Polls for up to ten seconds.
template <class Condition>
bool Eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A 20 mm square layer with line infill at height h.
inline CLayer* CubeLayer(double h) {
    auto* layer = new CLayer;
    layer->height = h;
    layer->LoopWidth = layer->HatchWidth = layer->SupportWidth = 0.4;
    auto* loop = new CLoop(0);
    loop->Closed = 1;
    CPoint2DList& points = loop->EnsurePoints();
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {20.0, 0.0}, {20.0, 20.0}, {0.0, 20.0}, {0.0, 0.0}})
        points.AddTail(CPoint2D(x, y));
    loop->CalcBoundBox();
    layer->AddLoop(loop);
    auto* hatch = new CHatch;
    hatch->type = 300;
    bool forward = true;
    for (double y = 0.4; y <= 19.6 + 1e-9; y += 0.4, forward = !forward)
        hatch->AddTail(CEdge2D(CPoint2D(forward ? 0.4 : 19.6, y), CPoint2D(forward ? 19.6 : 0.4, y)));
    layer->hatches.AddTail(hatch);
    layer->CalcBoundBox();
    return layer;
}

// A sliced 20 mm cube of `layers` layers exported as the task of a model file `name` ("cube"
// gives the task name "cube.tsk"), for the given printer.
inline std::unique_ptr<CPathPlan> CubeTask(const PrinterInfo& printer, const std::string& name = "cube",
                                           int layers = 5) {
    FreeSlicedModels();
    ResetExportState();
    auto* model = new CLayerModel;
    for (int i = 0; i < layers; ++i) model->AddLayer(CubeLayer(0.2 * (i + 1)));
    AppendSlicedModel(model);
    CPrintMaterial material;
    std::strcpy(material.b2, "PLA");
    material.b4 = 210;
    material.b5 = 60;
    material.b8 = 1.0f;
    material.b10 = 1.0f;
    uint8_t taskName[64] = {}, user[64] = {'u', 0};
    const std::string text = name + ".tsk";
    for (size_t i = 0; i < text.size() && i < 32; ++i) taskName[2 * i] = static_cast<uint8_t>(text[i]);
    DirectPrintParam settings;
    ExportProgress progress;
    auto task = std::make_unique<CPathPlan>();
    EXPECT_EQ(kExportDone, PrintModelToTask_V2(printer, 1, material, zq::test::SampleTaskPrintSet(), settings,
                                               &progress, nullptr, taskName, user, task.get()));
    FreeSlicedModels();
    return task;
}

// The record of a network-generation printer that the cube tasks suit.
inline PrinterInfo NetworkPrinterRecord() {
    PrinterInfo p;
    for (double& s : p.m_dStepsPerUnit) s = 80.0;
    p.m_nVar75 = 20000000;
    p.m_nSystemType = 10105;
    p.m_nMaterialId = 7;
    p.m_nHardwareVer = 10000;
    p.m_dNozzleDiameter = 0.4;
    p.m_dNozzleHeight = 200;
    p.m_dCartridge1A = 1.0;  // kg: 1000 g left
    p.m_dPlateXMin = p.m_dPlateYMin = -100;
    p.m_dPlateXMax = p.m_dPlateYMax = 100;
    std::strcpy(p.m_strSystemSN, "1234567");
    return p;
}

// The scene of a job: counts and flags the print request checks, and a slicing that hands
// out the prepared tasks.
class FakeJobScene {
public:
    std::atomic<bool> slicing{false}, loading{false}, outside{false}, image{false}, locked{false},
        undo{false};
    std::atomic<int> models{1}, selected{0}, selectedNonTask{0}, result{1}, sliceCalls{0};
    std::atomic<bool> stoppedSeen{false};
    std::vector<std::unique_ptr<CPathPlan>> tasks;

    void Hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_cv.notify_all();
    }

    PrintJobScene Hooks() {
        PrintJobScene s;
        s.slicing = [this] { return slicing.load(); };
        s.loading = [this] { return loading.load(); };
        s.modelOutsideVolume = [this] { return outside.load(); };
        s.imageViewShown = [this] { return image.load(); };
        s.locked = [this] { return locked.load(); };
        s.modelCount = [this] { return models.load(); };
        s.selectedCount = [this] { return selected.load(); };
        s.selectedNonTaskCount = [this] { return selectedNonTask.load(); };
        s.canUndo = [this] { return undo.load(); };
        s.loadingProgress = [] { return 0.5; };
        s.sliceResult = [this] { return result.load(); };
        s.applyTaskModelTransform = [](int) {};
        s.slicedModelList = [this](std::vector<CPathPlan*>& list) {
            list.clear();
            for (auto& t : tasks) list.push_back(t.get());
        };
        s.sliceSelectedModels = [this](SliceJobProgress* progress, CBoundBox2D&, bool) {
            ++sliceCalls;
            slicing = true;
            std::atomic_ref<int32_t>(progress->heights).store(100);
            std::atomic_ref<int32_t>(progress->current).store(1);
            std::atomic_ref<int32_t> stop(progress->stop);
            std::unique_lock lock(m_mutex);
            while (m_held && stop.load() == 0) m_cv.wait_for(lock, std::chrono::milliseconds(1));
            if (stop.load() != 0) {
                stoppedSeen = true;
                result = 0;
            }
            slicing = false;
        };
        return s;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
};

// The network words of an emulated printer, with a gate on the upload's block words that a
// test can close to hold an upload halfway; a vanished printer answers nothing at all.
class GatedWords {
public:
    void InstallOn(peers::EmulatedUsbPrinter& printer, std::shared_ptr<peers::WordDecoder> words) {
        printer.Decoder().SetOpcodeHandler('E',
                                           [this, words](const uint8_t* f, size_t n, peers::PrinterState&) {
                                               if (vanished.load()) return peers::Replies{};
                                               if (n > 1 && f[1] == 0x3E) {
                                                   ++blocks;
                                                   std::unique_lock lock(m_mutex);
                                                   m_cv.wait(lock, [this] { return !m_held; });
                                               }
                                               return words->Answer(f, n);
                                           });
    }
    void Close() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_cv.notify_all();
    }

    std::atomic<int> blocks{0};
    std::atomic<bool> vanished{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
};

inline PrintJobTimings FastJobTimings() {
    PrintJobTimings t;
    t.monitorPoll = 2;
    t.watcherPoll = 2;
    t.resumeHeatPoll = 1;
    t.stopPause = 0;
    t.streamPause = 0;
    t.printerChangePause = 0;
    return t;
}

struct Dialog {
    std::wstring text;
    int type = 0;
    std::wstring title;
};

// Everything a job needs but the printer; the printer comes from the suites below.
class PrintJobEnvironment : public PrintConfigEnvironment {
public:
    void InstallJob() {
        Install();
        SetPrintJobScene(scene.Hooks());
        SetPrintJobTimings(FastJobTimings());
        CPrintConfig::ResetPageStatusState();
        PrintConfigServices services;
        services.showErrorMessage = [this](int code, int) {
            std::lock_guard lock(m_dialogMutex);
            errors.push_back(code);
        };
        services.showMessageBox = [this](const std::wstring& text, const std::wstring& title, int type) {
            std::lock_guard lock(m_dialogMutex);
            messages.push_back({text, type, title});
            return answers.empty() ? 1 : [&] {
                const int a = answers.front();
                answers.erase(answers.begin());
                return a;
            }();
        };
        m_config->SetServices(services);
        model = CPrintModel::instance();
        model->m_sendProgress.result = 0;
    }
    void RemoveJob() {
        // A job thread still running would outlive the test's scene.
        SignalSemaphore(ProcessSemaphores[UserStopSemaphore]);
        scene.Release();
        SliceThreadHandle.Join();
        SliceMonitorThreadHandle.Join();
        SendWatcherThreadHandle.Join();
        // The message threads call into this fixture's dialogs.
        Eventually([] { return DetachedJobThreadsRunning() == 0; });
        SetPrintJobScene(ScenePrintJobScene());
        SetPrintJobTimings(PrintJobTimings{});
        CPrintConfig::ResetPageStatusState();
        Remove();
    }
    std::vector<int> Errors() {
        std::lock_guard lock(m_dialogMutex);
        return errors;
    }
    std::vector<Dialog> Messages() {
        std::lock_guard lock(m_dialogMutex);
        return messages;
    }
    bool Called(const std::string& name) {
        for (const PageCall& c : Calls())
            if (c.first == name) return true;
        return false;
    }
    void Answer(std::vector<int> list) {
        std::lock_guard lock(m_dialogMutex);
        answers = std::move(list);
    }
    // Waits until the job's monitor thread has ended.
    void AwaitJob() { SliceMonitorThreadHandle.Join(); }

    FakeJobScene scene;
    CPrintModel* model = nullptr;
    std::mutex m_dialogMutex;
    std::vector<int> errors;
    std::vector<Dialog> messages;
    std::vector<int> answers;
};

}  // namespace zq::test
