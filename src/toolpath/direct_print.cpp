/*
 * Prints sliced models in two passes over the same layers with one compiler object. The first pass
 * adds up time and material, and its totals decide whether the print may start and later give the
 * time left and percent done. The second pass compiles again, adds progress records to each layer
 * and hands them to a sender chosen by the firmware mode. PrintModel sets the process-wide link
 * and firmware state before the passes run, because the helpers here read it. Another thread can
 * follow and cancel the work through the atomics of the progress record.
 */
#include "toolpath/direct_print.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "geometry/layer.h"
#include "platform/console_log.h"
#include "toolpath/printer_info.h"
#include "toolpath/path_gen.h"
#include "toolpath/printer_link.h"
#include "toolpath/rom_program.h"

// Filled by PrintModel for a real print on new firmware; an estimate leaves the contents as they
// were. Row i belongs to entry i of kDirectPrintStoredPrograms.
ProgCmd DirectPrintStoredPrograms[5][64];

namespace {

using Clock = std::chrono::steady_clock;

// Indices into the compiler's temperature table.
constexpr int kNozzle1First = 1;
constexpr int kNozzle2First = 3;
constexpr int kPlatform = 4;
// SendStartRecords adds this entry to the kPlatform one to get the platform's starting
// temperature.
constexpr int kPlatformBoost = 8;

constexpr int kStatusReady = 1;
constexpr int kStatusPrinting = 19;

// Guards the two callbacks below. They are copied out under the lock and called after it is
// released, so a callback may itself call a setter without deadlock.
std::mutex g_seamMutex;
std::function<int()> g_keepSource;
std::function<void(const std::vector<ProgCmd>&)> g_observer;

const ProgCmd* StoredProgram(int n) {
    for (int i = 0; i < 5; ++i)
        if (kDirectPrintStoredPrograms[i] == n) return DirectPrintStoredPrograms[i];
    return nullptr;
}

// The records of a stored program up to its first negative code.
std::vector<ProgCmd> StoredRecords(int n) {
    // A number that is not in the table gives an empty list, and a program without an end mark
    // stops at its 64 records.
    std::vector<ProgCmd> records;
    const ProgCmd* program = StoredProgram(n);
    for (int i = 0; program != nullptr && i < 64 && !program[i].IsListEnd(); ++i)
        records.push_back(program[i]);
    return records;
}

ProgCmd SetVar(int variable, int value) {
    ProgCmd cmd;
    return ProgCmd::MakeSetVar(cmd, variable, value);
}

ProgCmd RunStored(int n) {
    ProgCmd cmd;
    // Randomising comes first, so that the code and the program number written next stand in the
    // finished record.
    ProgCmd::Randomize(cmd);
    cmd.m_nCode = ProgCmd::kRunStoredProgram;
    cmd.SetInt(1, n);
    return cmd;
}

// New firmware gets the program's records spliced in at this point; older firmware gets one record
// that runs the printer's own copy of program n.
void AppendStoredOrRun(CNCCompiler& compiler, int n) {
    if (NewFirmwareMode != 0) {
        const std::vector<ProgCmd> records = StoredRecords(n);
        compiler.m_Program.insert(compiler.m_Program.end(), records.begin(), records.end());
    } else {
        compiler.m_Program.push_back(RunStored(n));
    }
}

bool Idle() {
    int32_t idle = 0;
    return ActivePrinterLink().IsSystemIdle(idle) == 1 && idle != 0;
}

// A failed query reads as -1. That is neither ready nor printing, so the periodic check in Print
// takes it for a stopped printer.
int32_t Status() {
    int32_t status = -1;
    return ActivePrinterLink().GetPrinterStatus_Int(status) == 1 ? status : -1;
}

void Observe(const std::vector<ProgCmd>& records) {
    std::function<void(const std::vector<ProgCmd>&)> observer;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        observer = g_observer;
    }
    if (observer) observer(records);
}

// Waits until the user interface answers a material prompt. False when the user cancelled or
// the program is exiting.
bool AskForMaterial(DirectPrintProgress& control, int prompt) {
    // The prompt word is a handshake: 2 or 3 goes out, and the loop ends once the other side
    // stores 1 or less. Answering 1 keeps dialogues possible, while after an answer of 0
    // CheckMaterial returns the code of a later shortage without asking.
    control.prompt.store(prompt);
    while (control.prompt.load() > 1) {
        if (control.cancel.load() != 0) return false;
        if (WaitOrAppExit(GetDirectPrintTimings().promptPoll)) return false;
    }
    return control.cancel.load() == 0;
}

// One print from the first pass on; the caller frees the sliced models after it.
class DirectPrint {
public:
    // `printer` is the working copy the compiler reads; `stored` the caller's record, which
    // only takes the material used and is what goes back to the printer's card.
    DirectPrint(CLayerModelList& models, PrinterInfo& printer, PrinterInfo& stored,
                const PrinterParamSet& set, DirectPrintParam& settings, DirectPrintProgress& control)
        : m_models(models),
          m_printer(printer),
          m_stored(stored),
          m_set(set),
          m_settings(settings),
          m_control(control) {}

    // Runs the estimate, the material check, the start records and the print in that order. The
    // compiler's totals are cleared between the passes, or the second would count on top of the
    // first.
    int Run(C2DCompTable* table, const CompilerTemperatures* temperatures);

private:
    int Estimate();
    int CheckMaterial();
    void SendStartRecords();
    int Print();

    CLayerModelList& m_models;
    PrinterInfo& m_printer;
    PrinterInfo& m_stored;
    const PrinterParamSet& m_set;
    DirectPrintParam& m_settings;
    DirectPrintProgress& m_control;
    CNCCompiler m_compiler;
    // Number of layers the estimate found; Print recognises the last layer by it.
    int m_layers = 0;
};

// Compiles every layer once for its totals. Returns 0 to go on, or the result code that ends the
// print.
int DirectPrint::Estimate() {
    const bool estimateOnly = m_control.estimateOnly != 0;
    const auto keepAlive = GetDirectPrintTimings().keepAlive;
    auto lastPoll = Clock::now();
    // Starting with true lets an empty first layer through until a filled one follows it.
    bool previousHadMaterial = true;
    int i = 1;
    for (;; ++i) {
        CLayer layer;
        const CollectedLayer collected = CollectLayer(m_models, i, layer);
        if (!collected.found) break;
        m_compiler.CompileLayer(layer, i);
        // Only the totals count here; the records are made again in the second pass.
        m_compiler.ClearProgram();
        const bool hasMaterial = m_compiler.m_dLayerMaterial[0] > 0.0 || m_compiler.m_dLayerMaterial[1] > 0.0;
        // A gap shows only when material comes back: with layer 4 empty and layer 5 filled, the
        // check fires at i = 5 and names layer 4. Empty layers at the very top therefore pass.
        if (hasMaterial && !previousHadMaterial) {
            char message[96];
            std::snprintf(message, sizeof message, "NULL Layer at: %d, Height:%.2f - LayerThick\n", i - 1,
                          collected.height);
            platform::ConsoleLog(message);
            return kDirectPrintEmptyLayer;
        }
        previousHadMaterial = hasMaterial;
        if (m_control.cancel.load() != 0) return kDirectPrintCancelled;
        m_control.currentLayer.store(i);
        // Compiling can take long without any traffic, so the printer is polled at intervals; the
        // answer is not used. An estimate alone does not need the link.
        if (!estimateOnly && Clock::now() - lastPoll >= keepAlive) {
            Idle();
            lastPoll = Clock::now();
        }
    }
    // The loop ended on the first index no model had, so the last real layer is one before it.
    m_layers = i - 1;
    m_control.layerCount.store(m_layers);
    for (int k = 0; k < 2; ++k)
        m_control.material[k] = m_settings.m_dDensity[k] * m_compiler.m_dMaterialTotal[k] * 0.0001;
    m_control.time = m_compiler.m_dTotalTime;
    return 0;
}

int DirectPrint::CheckMaterial() {
    // The cartridge fields count in thousands of the material unit: 1.0 less 0.4 used leaves 600,
    // and a print needing 100 adds 0.1 to the used field.
    const double left1 = (m_printer.m_dCartridge1A - m_printer.m_dCartridge1B) * 1000.0;
    if (m_control.material[0] > left1) {
        if (m_control.prompt.load() == 0) return kDirectPrintShortOfMaterial1;
        if (!AskForMaterial(m_control, 2)) return kDirectPrintCancelled;
    }
    const double left2 = (m_printer.m_dCartridge2A - m_printer.m_dCartridge2B) * 1000.0;
    if (m_control.material[1] > left2) {
        if (m_control.prompt.load() == 0) return kDirectPrintShortOfMaterial2;
        if (!AskForMaterial(m_control, 3)) return kDirectPrintCancelled;
    }
    // The full estimate is booked before the first record is sent, in the working copy and in the
    // caller's record. Only the caller's goes to the card, since the working copy may carry this
    // print's changed nozzle offset.
    for (PrinterInfo* record : {&m_printer, &m_stored}) {
        record->m_dCartridge1B += m_control.material[0] / 1000.0;
        record->m_dCartridge2B += m_control.material[1] / 1000.0;
        record->m_dCartridge1Total += m_control.material[0] / 1000.0;
        record->m_dCartridge2Total += m_control.material[1] / 1000.0;
    }
    ActivePrinterLink().SavePrinterInfoToSD(m_stored);
    return 0;
}

void DirectPrint::SendStartRecords() {
    const int* t = m_compiler.m_nTemperature;
    const int nozzle1 = t[kNozzle1First], nozzle2 = t[kNozzle2First];
    const int platform = t[kPlatform] + t[kPlatformBoost];
    std::vector<ProgCmd> records = {SetVar(57, nozzle1), SetVar(58, nozzle2), SetVar(59, platform)};
    // On new firmware the records wait in the compiler's program, which Print moves into its
    // pending list; on older firmware each one leaves at once in a packet of its own.
    auto put = [&](std::vector<ProgCmd>&& more) {
        if (NewFirmwareMode != 0) {
            m_compiler.m_Program.insert(m_compiler.m_Program.end(), more.begin(), more.end());
            return;
        }
        for (const ProgCmd& record : more) {
            ProgCmdList one = {record};
            SendProgCmdPacket(one);
        }
    };
    put(std::move(records));
    ActivePrinterLink().SetTemperature(1, nozzle1);
    ActivePrinterLink().SetTemperature(2, nozzle2);
    ActivePrinterLink().SetTemperature(11, platform);
    std::vector<ProgCmd> more;
    if (m_printer.m_nSystemType == 10105) more.push_back(SetVar(73, 80));
    // Variable 77 takes the seconds left and 76 the percent done; Print renews both after every
    // layer.
    more.push_back(SetVar(77, static_cast<int>(m_control.time)));
    more.push_back(SetVar(76, 0));
    more.push_back(SetVar(10, 0));
    more.push_back(SetVar(11, 0));
    put(std::move(more));
}

int DirectPrint::Print() {
    // The senders take records from the front of this list. What one of them leaves behind goes
    // out ahead of the next layer's records.
    ProgCmdList pending;
    const double total = m_control.time;
    for (int i = 1;; ++i) {
        if (m_control.cancel.load() != 0) {
            FinishDirectPrint(1);
            return kDirectPrintCancelled;
        }
        CLayer layer;
        if (!CollectLayer(m_models, i, layer).found) break;
        m_compiler.CompileLayer(layer, i);
        m_control.currentLayer.store(i);
        m_control.layerCount.store(std::max(m_control.layerCount.load(), i));
        // Preset 1 comes with layer 7, so a print of fewer layers stays on preset 0.
        if (i == 1) m_compiler.EmitOutputPresets(0);
        if (i == 7) m_compiler.EmitOutputPresets(1);
        // The total was cleared before this pass, so it now counts the time up to and including
        // this layer. With 200 s estimated and 50 s elapsed, 77 becomes 150 and 76 becomes 25.
        const double elapsed = m_compiler.m_dTotalTime;
        m_compiler.m_Program.push_back(SetVar(77, static_cast<int>(std::max(0.0, total - elapsed))));
        // A print of no estimated time is complete at once.
        m_compiler.m_Program.push_back(
            SetVar(76, total > 0.0 ? static_cast<int>(elapsed / total * 100.0) : 100));
        m_compiler.CheckPauseLayer(i);
        const bool last = i == m_layers;
        // The end records must join the last layer's batch, because the new-firmware sender is
        // told with the same call that nothing follows.
        if (last) AppendDirectPrintEnd(m_compiler);
        Observe(m_compiler.m_Program);
        pending.insert(pending.end(), m_compiler.m_Program.begin(), m_compiler.m_Program.end());
        m_compiler.ClearProgram();
        int sent;
        if (NewFirmwareMode != 0) {
            sent = SendCmdbyNewWifiMode(pending, last ? 1 : 0, nullptr);
        } else {
            sent = SendProgCmdList(pending, nullptr);
            // Older firmware is asked for its status at layers 20, 40 and so on, not after each
            // layer, which would cost a round trip every time.
            if (sent == 1 && i % 20 == 0) {
                const int32_t status = Status();
                if (status != kStatusPrinting && status != kStatusReady) {
                    FinishDirectPrint(3);
                    return kDirectPrintPrinterStopped;
                }
            }
        }
        if (sent != 1) {
            FinishDirectPrint(2);
            return kDirectPrintSendFailed;
        }
        if (last) break;
    }
    if (NewFirmwareMode != 0) {
        ActivePrinterLink().SetPrinterStatus(kStatusReady);
    } else {
        // Waits for the printer to report ready, but for no more than 31 polls; the job block is
        // written in either case.
        for (int poll = 0; poll < 31 && Status() != kStatusReady; ++poll)
            if (WaitOrAppExit(GetDirectPrintTimings().idlePoll)) break;
    }
    // Replaces the block that Run wrote with its first byte cleared, so the slot counts as
    // complete from here on.
    WriteJobInfoBlock(JobInfoHeader, m_control.time, m_control.material[0]);
    if (m_settings.m_bNoRestart == 0) {
        ActivePrinterLink().ClearProgramBuf();
        // Second argument 0 selects the slot for running; Run passes 1 when the slot is to be
        // filled.
        ActivePrinterLink().UseSDProgramBuf(JobSlot, 0);
        std::this_thread::sleep_for(GetDirectPrintTimings().storePause);
        ActivePrinterLink().StartResumeProgram();
    }
    return kDirectPrintDone;
}

int DirectPrint::Run(C2DCompTable* table, const CompilerTemperatures* temperatures) {
    const bool estimateOnly = m_control.estimateOnly != 0;
    if (m_settings.m_bKeepOut != 0 && (m_printer.m_nSystemType == 10114 || m_printer.m_nSystemType == 10105))
        AddKeepOutBoxes(m_compiler);
    m_compiler.Setup(m_printer, m_set, m_settings, table);
    // Stored programs 12 and 13 become the switching programs of nozzles 0 and 1.
    if (NewFirmwareMode != 0)
        for (int k = 0; k < 2; ++k) m_compiler.m_NozzleProgram[k] = StoredRecords(12 + k);
    PathGenTimerFrequency = m_printer.m_nVar75;
    OnePacketForm = m_printer.m_bFirmwareAbove320 != 0 ? 1 : 0;
    const bool wifi = ActivePrinterLink().GetWifiMode() != 0;
    if (wifi && KeepSlicedModelsFlag() == 0) ActivePrinterLink().ResetWifiPackageCount();

    m_compiler.m_nFirstLayer = 1;
    // CollectLayer already counts heights from each model's first layer, so there is no base left
    // to add.
    m_compiler.m_dBaseHeight = 0.0;
    m_compiler.m_dLayerThickness = m_set.m_dValues[1];
    // Firmware below 332 gets paths in short pieces of at most 120 points and 600 segments; for
    // later firmware the limits are set so high that they hardly matter.
    const bool small = m_printer.m_nFirmwareVer < 332;
    m_compiler.m_nPointsPerPiece = small ? 120 : 1000000;
    m_compiler.m_nSegmentsPerPiece = small ? 600 : 2000000;
    m_compiler.m_dMaterialTotal[0] = m_compiler.m_dMaterialTotal[1] = 0.0;
    m_compiler.m_dTotalTime = 0.0;
    m_control.time = 0.0;

    // An estimate needs no ready printer, so it skips this check.
    if (!estimateOnly && (Status() != kStatusReady || !Idle())) return kDirectPrintNotReady;
    if (const int stopped = Estimate(); stopped != 0) return stopped;
    // An estimate, or a batch that keeps its models, ends here, before material is booked or the
    // job slot is touched.
    if (estimateOnly || KeepSlicedModelsFlag() == 1) return kDirectPrintDone;
    if (const int short_ = CheckMaterial(); short_ != 0) return short_;

    // The slot reads as incomplete while the print is stored.
    uint8_t incomplete[kJobInfoSize];
    std::memcpy(incomplete, JobInfoHeader, sizeof incomplete);
    incomplete[0] = 0;
    WriteJobInfoBlock(incomplete, m_control.time, m_control.material[0]);
    ActivePrinterLink().ClearProgramBuf();
    m_compiler.ClearProgram();
    m_compiler.m_dMaterialTotal[0] = m_compiler.m_dMaterialTotal[1] = 0.0;
    m_compiler.m_dTotalTime = 0.0;
    if (m_printer.m_nFirmwareVer < 347) ActivePrinterLink().UseSDProgramBuf(JobSlot, 1);
    ActivePrinterLink().SetPrinterStatus(kStatusPrinting);

    if (temperatures == nullptr) return kDirectPrintNoTemperatures;
    m_compiler.SetTemperatures(*temperatures);
    SendStartRecords();
    if (NewFirmwareMode != 0) {
        AppendStoredOrRun(m_compiler, 2);
    } else if (ActivePrinterLink().LoadRomProg(2) == 0) {
        return kDirectPrintStartProgramFailed;
    }
    ActivePrinterLink().SetLedFreq(20);
    return Print();
}

}  // namespace

void SetKeepSlicedModelsSource(std::function<int()> source) {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_keepSource = std::move(source);
}

int KeepSlicedModelsFlag() {
    std::function<int()> source;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        source = g_keepSource;
    }
    return source ? source() : 0;
}

void SetDirectPrintProgramObserver(std::function<void(const std::vector<ProgCmd>&)> observer) {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_observer = std::move(observer);
}

// Merges the layers with the same index, whatever their own heights are. A model without that
// layer is skipped, and the height of the last model that has it becomes the merged height. A
// first layer at 0.3 and a third at 0.7 give 0.4 for index 3.
CollectedLayer CollectLayer(CLayerModelList& models, int index, CLayer& out) {
    CollectedLayer collected;
    for (CLayerModel* model : models) {
        // A model bound to a layer file reads every layer into one buffer: take the first
        // layer's height before asking for the next.
        const CLayer* first = model->GetLayer(1);
        if (first == nullptr) continue;
        const double base = first->height;
        const CLayer* layer = model->GetLayer(index);
        if (layer == nullptr) continue;
        collected.found = true;
        collected.height = layer->height - base;
        out.height = collected.height;
        out.AppendFrom(*layer, kAppendAll, 0.0, 0.0);
    }
    out.height = collected.height;
    return collected;
}

void AddKeepOutBoxes(CNCCompiler& compiler) {
    static constexpr double kPoints[10][2] = {{46.5, -198}, {46.5, -66},   {100, -264},  {100, -132},
                                              {100, 0},     {153.5, -198}, {153.5, -66}, {207, -264},
                                              {207, -132},  {207, 0}};
    compiler.m_nKeepOutCount = 10;
    for (int i = 0; i < 10; ++i) {
        const double x = kPoints[i][0], y = kPoints[i][1];
        // Each box reaches 4 left, 10 right and 6 to either side in y of its point: (46.5, -198)
        // gives (42.5, -204) to (56.5, -192).
        compiler.m_KeepOut[i] = CBoundBox2D(CPoint2D(x - 4, y - 6), CPoint2D(x + 10, y + 6));
    }
}

// Switches variable 22 off and reports 100 percent before the stored end programs, then closes
// with three identical end records.
void AppendDirectPrintEnd(CNCCompiler& compiler) {
    compiler.m_Program.push_back(SetVar(22, 0));
    compiler.m_Program.push_back(SetVar(76, 100));
    AppendStoredOrRun(compiler, 5);
    if (EndProgram6 != 0) AppendStoredOrRun(compiler, 6);
    ProgCmd end;
    ProgCmd::Randomize(end);
    end.m_nCode = ProgCmd::kEndOfProgram;
    compiler.m_Program.insert(compiler.m_Program.end(), 3, end);
}

int PrintModel(CLayerModelList* models, PrinterInfo& printer, int setIndex, DirectPrintParam& settings,
               C2DCompTable* table, DirectPrintProgress& control, const CompilerTemperatures* temperatures) {
    CLayerModelList& source = models != nullptr ? *models : SlicedModels;
    // An index out of range picks the nearest set instead of reading past the array.
    const int set = std::clamp(setIndex, 0, kPrinterParamSetCount - 1);
    const PrinterParamSet& params = printer.m_ParamSets[set];
    // The second-nozzle offset is this print's own: the caller's record and the copy on the
    // printer's card keep theirs.
    PrinterInfo working = printer;
    if (settings.m_bDoubleNozzle == 0) {
        // Only a share of the layer thickness stays as offset: a fraction of 0.8 at 0.2 thickness
        // gives 0.04, and a fraction of 1 gives none.
        const double f = std::clamp(settings.m_dSupportFraction, 0.0, 1.0);
        working.m_dBlock14[2] = (1.0 - f) * params.m_dValues[1];
    }
    ReconnectSerial = printer.m_strSystemSN;
    ReconnectState = &control;
    if (ActivePrinterLink().GetWifiMode() != 0) ActivePrinterLink().SetWifiWaitTime(15);
    // Must be settled before Run, since the senders' choice and the stored-program helpers depend
    // on it.
    NewFirmwareMode = printer.m_nFirmwareVer >= 347 ? 1 : 0;
    if (NewFirmwareMode != 0 && control.estimateOnly == 0) {
        for (int i = 0; i < 5; ++i) GetRomProg(kDirectPrintStoredPrograms[i], DirectPrintStoredPrograms[i]);
        SdBlockBase = SdBlockNext = 0;
    }
    settings.m_nPlanMode = 1;
    EndProgram6 = settings.m_bEndProgram6;
    control.result.store(0);
    // A cancel set before this call is lost here. The prompt and estimateOnly words are the
    // caller's input and stay untouched.
    control.cancel.store(0);
    control.layerCount.store(0);
    control.currentLayer.store(0);
    control.material[0] = control.material[1] = 0.0;

    const int result =
        DirectPrint(source, working, printer, params, settings, control).Run(table, temperatures);
    FreeSlicedModels();
    // The record is the caller's: later sends must not write into it once the print is over.
    ReconnectState = nullptr;
    // Stored last, so a thread that loads a nonzero result also sees the finished material and
    // time, which are plain doubles.
    control.result.store(result);
    return result;
}
