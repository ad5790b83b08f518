// The direct print against an emulated older printer on USB: sliced models made in code are
// compiled layer by layer and streamed (firmware below 347) or stored as SD blocks; the
// printer's received records equal the compiled program. Failure results and their faults.

#include <algorithm>
#include <thread>

#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "direct_print_fixture.h"
#include "printer/printer_ctrl.h"

namespace {

using namespace zq::test;
namespace peers = zq::peers;

// Prints models on the emulated printer and checks that what it received is what was compiled. An
// observer collects the compiled records in m_compiled and counts its calls, and a test can hook
// m_onLayer to cancel, unplug or change the printer between layers. Afterwards a snapshot of the
// printer's state is compared with the collected records, or the result code with the expected
// failure. Prompts are answered from a second thread through m_control. Word reads a record's
// 32-bit words low byte first, word 1 from bytes 4 to 7.
int32_t Word(const peers::RecordBytes& r, int word) {
    const uint8_t* p = r.data() + 4 * word;
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

class DirectPrintTest : public DirectPrintUsbFixture {
protected:
    void SetUp() override {
        // The base SetUp comes first because it resets the process-wide state and opens the
        // printer; its TearDown removes the observer, which holds this fixture's address.
        DirectPrintUsbFixture::SetUp();
        m_settings = PrintSettings();
        m_temperatures = PrintTemperatures();
        SetDirectPrintObserver([this](const std::vector<ProgCmd>& records) {
            m_compiled.insert(m_compiled.end(), records.begin(), records.end());
            // The count goes up before the hook runs, so the hook gets 1 for the first layer.
            ++m_layersSeen;
            if (m_onLayer) m_onLayer(m_layersSeen);
        });
    }

    int Print(PrinterInfo& printer, CLayerModelList* models, const CompilerTemperatures* temperatures) {
        return PrintModel(models, printer, 0, m_settings, &m_table, m_control, temperatures);
    }
    int Print(PrinterInfo& printer, int layers = 3) {
        m_models.Add(SquareModel(layers));
        return Print(printer, &m_models.list, &m_temperatures);
    }

    DirectPrintParam m_settings;
    CompilerTemperatures m_temperatures;
    C2DCompTable m_table;
    DirectPrintProgress m_control;
    OwnedModels m_models;
    std::vector<ProgCmd> m_compiled;
    int m_layersSeen = 0;
    std::function<void(int)> m_onLayer;
};

// ---- layers, keep-out boxes and the end of the program ----

TEST_F(DirectPrintTest, CollectLayerJoinsTheModelsAtTheirOwnFirstLayer) {
    OwnedModels models;
    models.Add(SquareModel(3, -50, -50, 10));
    CLayerModel* second = SquareModel(2, 20, 20, 10);
    for (CLayer* layer : second->layers) layer->height += 0.05;  // sliced from another base
    models.Add(second);
    CLayer out;
    // Layer 2 lies at 0.4 in the first model and at 0.45 in the second, but in both it is 0.2
    // above that model's own first layer, so the two join at 0.2.
    const CollectedLayer two = CollectLayer(models.list, 2, out);
    EXPECT_TRUE(two.found);
    EXPECT_NEAR(two.height, 0.2, 1e-9);
    EXPECT_NEAR(out.height, 0.2, 1e-9);
    EXPECT_EQ(out.loops.m_nCount, 2);
    EXPECT_EQ(out.hatches.m_nCount, 2);
    CLayer third;
    const CollectedLayer three = CollectLayer(models.list, 3, third);
    EXPECT_TRUE(three.found);
    EXPECT_EQ(third.loops.m_nCount, 1);
    CLayer none;
    const CollectedLayer four = CollectLayer(models.list, 4, none);
    // Past the top of both models the height is -100000, so a caller must look at found first.
    EXPECT_FALSE(four.found);
    EXPECT_EQ(none.height, -100000.0);
    EXPECT_EQ(none.loops.m_nCount, 0);
}

TEST_F(DirectPrintTest, KeepOutBoxesSurroundTheTenPoints) {
    CNCCompiler compiler;
    AddKeepOutBoxes(compiler);
    ASSERT_EQ(compiler.m_nKeepOutCount, 10);
    // Both checked boxes reach 7 from their point in x and 6 in y: 42.5 to 56.5 and -204 to -192
    // lie around (49.5, -198), and 203 to 217 and -6 to 6 around (210, 0).
    EXPECT_EQ(compiler.m_KeepOut[0].m_ptMin.x, 42.5);
    EXPECT_EQ(compiler.m_KeepOut[0].m_ptMin.y, -204);
    EXPECT_EQ(compiler.m_KeepOut[0].m_ptMax.x, 56.5);
    EXPECT_EQ(compiler.m_KeepOut[0].m_ptMax.y, -192);
    EXPECT_EQ(compiler.m_KeepOut[9].m_ptMin.x, 203);
    EXPECT_EQ(compiler.m_KeepOut[9].m_ptMin.y, -6);
    EXPECT_EQ(compiler.m_KeepOut[9].m_ptMax.x, 217);
    EXPECT_EQ(compiler.m_KeepOut[9].m_ptMax.y, 6);
}

struct EndCase {
    // With 1 the records of the stored programs are copied into the end; with 0 one code 10 record
    // per program names it in word 1.
    int newFirmware;
    int endProgram6;
    std::vector<std::pair<int, int>> records;  // (code, word 1); code 6 also word 2 = second below
    std::vector<int> values;
};

class DirectPrintEnd : public DirectPrintTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DirectPrintEnd, TheProgramEndsWithStoredProgramsAndThreeEndRecords) {
    const EndCase& c = GetParam();
    NewFirmwareMode = c.newFirmware;
    EndProgram6 = c.endProgram6;
    // Stored program 5: two records (code 6, 90 + i); program 6: one.
    for (int i = 0; i < 64; ++i)
        DirectPrintStoredPrograms[1][i].m_nCode = DirectPrintStoredPrograms[2][i].m_nCode = -1;
    // Index 1 holds stored program 5 and index 2 program 6. Both were first filled with code -1,
    // so just the records set here reach the program: 90 and 91 with value 5, then 95 with value
    // 6.
    for (int i = 0; i < 2; ++i) ProgCmd::MakeSetVar(DirectPrintStoredPrograms[1][i], 90 + i, 5);
    ProgCmd::MakeSetVar(DirectPrintStoredPrograms[2][0], 95, 6);
    CNCCompiler compiler;
    AppendDirectPrintEnd(compiler);
    ASSERT_EQ(compiler.m_Program.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
        EXPECT_EQ(compiler.m_Program[i].m_nCode, c.records[i].first) << i;
        if (c.records[i].first != 1) {
            EXPECT_EQ(compiler.m_Program[i].GetInt(1), c.records[i].second) << i;
        }
        if (c.records[i].first == 6) {
            EXPECT_EQ(compiler.m_Program[i].GetInt(2), c.values[i]) << i;
        }
    }
    const size_t n = compiler.m_Program.size();
    EXPECT_EQ(compiler.m_Program[n - 1], compiler.m_Program[n - 2]);
    EXPECT_EQ(compiler.m_Program[n - 2], compiler.m_Program[n - 3]);
}

// The flags 0, 0 give six records, and endProgram6 adds the run of program 6, {10, 6}. With new
// firmware the same programs appear as variables 90, 91 and 95, and without endProgram6 the 95 is
// left out.
INSTANTIATE_TEST_SUITE_P(
    Forms, DirectPrintEnd,
    ::testing::Values(
        EndCase{0, 0, {{6, 22}, {6, 76}, {10, 5}, {1, 0}, {1, 0}, {1, 0}}, {0, 100, 0, 0, 0, 0}},
        EndCase{0, 1, {{6, 22}, {6, 76}, {10, 5}, {10, 6}, {1, 0}, {1, 0}, {1, 0}}, {0, 100, 0, 0, 0, 0, 0}},
        EndCase{1,
                1,
                {{6, 22}, {6, 76}, {6, 90}, {6, 91}, {6, 95}, {1, 0}, {1, 0}, {1, 0}},
                {0, 100, 5, 5, 6, 0, 0, 0}},
        EndCase{
            1, 0, {{6, 22}, {6, 76}, {6, 90}, {6, 91}, {1, 0}, {1, 0}, {1, 0}}, {0, 100, 5, 5, 0, 0, 0}}));

// ---- a whole print ----

struct FormCase {
    int firmware;
    bool sdForm;
};

class DirectPrintForm : public DirectPrintTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DirectPrintForm, ThePrinterReceivesTheCompiledProgram) {
    const FormCase& c = GetParam();
    PrinterInfo printer = OlderPrinter(c.firmware);
    ProgCmd a, b, d;
    ProgCmd::MakeSetVar(a, 120, 1);
    ProgCmd::MakeSetVar(b, 121, 2);
    ProgCmd::MakeSetVar(d, 125, 5);
    // The programs must be on the printer before the print: the SD form puts their records into
    // the program, while the streamed form has the printer load them.
    m_printer->WithState([&](peers::PrinterState& s) {
        s.storedPrograms[2] = {BytesOf(a), BytesOf(b)};
        s.storedPrograms[5] = {BytesOf(d)};
    });
    uint8_t record[kJobRecordSize] = {7, 7, 7};
    SetPrintJobHeader(2, record, 1, 0.2);

    EXPECT_EQ(Print(printer), kDirectPrintDone);
    EXPECT_EQ(m_control.result.load(), kDirectPrintDone);
    EXPECT_EQ(m_control.layerCount.load(), 3);
    EXPECT_GT(m_control.time, 0.0);
    EXPECT_GT(m_control.material[0], 0.0);
    ASSERT_EQ(m_layersSeen, 3);

    const peers::PrinterState s = State();
    std::vector<peers::RecordBytes> got;
    std::vector<peers::RecordBytes> expected;
    if (c.sdForm) {
        for (const peers::SdSave& save : s.sdSaves) {
            EXPECT_EQ(save.slot, 2);
            got.insert(got.end(), save.records.begin(), save.records.end());
        }
        expected = BytesOf(m_compiled);
        // The last buffer is filled with end records.
        ProgCmd end;
        end.m_nCode = 1;
        expected.resize(kSdBufferRecords, BytesOf(end));
        // The stored programs went in as records: 2 at the start, 5 at the end.
        EXPECT_NE(std::find(expected.begin(), expected.end(), BytesOf(a)), expected.end());
        EXPECT_NE(std::find(expected.begin(), expected.end(), BytesOf(d)), expected.end());
        EXPECT_TRUE(s.loadedPrograms.empty());
    } else {
        // The platform is set to 60 + 10 = 70, and variables 57 and 58 stand 10 above the nozzle
        // temperatures 200 and 210. Variable 77 takes the estimated time with its fraction cut
        // off.
        got = s.streamedRecords;
        // The start records went one by one before the first layer, in the table's order.
        const std::vector<std::pair<int, int>> start = {
            {57, 210}, {58, 220}, {59, 70}, {77, static_cast<int>(m_control.time)},
            {76, 0},   {10, 0},   {11, 0}};
        ASSERT_GT(got.size(), start.size());
        for (size_t i = 0; i < start.size(); ++i) {
            EXPECT_EQ(Word(got[i], 0), 6) << i;
            EXPECT_EQ(Word(got[i], 1), start[i].first) << i;
            EXPECT_EQ(Word(got[i], 2), start[i].second) << i;
        }
        // The observer does not see the start records, so they go before the comparison with
        // m_compiled.
        got.erase(got.begin(), got.begin() + static_cast<long>(start.size()));
        // A run-stored-program record becomes the printer's own load of that program.
        for (const ProgCmd& r : m_compiled)
            if (r.m_nCode != ProgCmd::kRunStoredProgram) expected.push_back(BytesOf(r));
        EXPECT_EQ(s.loadedPrograms, (std::vector<int>{2, 5}));
        EXPECT_NE(std::find(s.motion.begin(), s.motion.end(), "l 2 1"), s.motion.end());
        EXPECT_NE(std::find(s.motion.begin(), s.motion.end(), "l 2 0"), s.motion.end());
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << i;

    // Heaters set, the slot marked complete with the estimate, the stored print started.
    EXPECT_EQ(s.systemVariables.at(57), 210);
    EXPECT_EQ(s.systemVariables.at(59), 70);
    const auto& block = s.dataBlocks.at(102);
    EXPECT_EQ(block[0], 0x80);
    EXPECT_EQ(block[1], 20);
    // The estimate is stored in whole minutes, low byte first: a time of 18000 gives 300, which is
    // 44 in byte 3 and 1 in byte 4.
    EXPECT_EQ(block[3] | block[4] << 8, static_cast<int>(m_control.time / 60));
    EXPECT_EQ(block[13], 7);
    EXPECT_EQ(s.motion.back(), "X");
    // Streaming leaves the printer at 19, the value that makes another print end with
    // kDirectPrintNotReady; the SD form leaves it at 1.
    EXPECT_EQ(s.systemVariables.at(16), c.sdForm ? 1 : 19);
    // The single-nozzle print moves the second nozzle up for itself only: the caller's record
    // keeps its stored offset, and the material is counted into it.
    EXPECT_DOUBLE_EQ(printer.m_dBlock14[2], 0.0);
    // The cartridge fields are in kilograms and the estimate in grams, so 25 g adds 0.025. Both
    // fields started at 0 and so equal the use of this one print.
    EXPECT_DOUBLE_EQ(printer.m_dCartridge1B, m_control.material[0] / 1000.0);
    EXPECT_DOUBLE_EQ(printer.m_dCartridge1Total, m_control.material[0] / 1000.0);
    // The caller's record is not kept for later sends.
    EXPECT_EQ(ReconnectState, nullptr);
    EXPECT_EQ(ReconnectSerial, "1234567");
}

// 330 and 300 both stream but differ in m_bFirmwareAbove320, which OlderPrinter sets to 1 above
// 320 and to 0 otherwise; 350 takes the SD form.
INSTANTIATE_TEST_SUITE_P(Firmware, DirectPrintForm,
                         ::testing::Values(FormCase{330, false}, FormCase{300, false}, FormCase{350, true}));

TEST_F(DirectPrintTest, AnEstimateSendsNothingAndFreesTheSlicedModels) {
    PrinterInfo printer = OlderPrinter(350);
    // The print is given no list, so it takes the models from SlicedModels, four layers here, and
    // empties that list at the end.
    AppendSlicedModel(SquareModel(4));
    m_control.estimateOnly = 1;
    EXPECT_EQ(Print(printer, nullptr, &m_temperatures), kDirectPrintDone);
    EXPECT_EQ(m_control.layerCount.load(), 4);
    EXPECT_GT(m_control.time, 0.0);
    EXPECT_NEAR(m_control.material[1], 0.0, 1e-12);
    EXPECT_EQ(SlicedModels.m_nCount, 0);
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_EQ(m_layersSeen, 0);
}

TEST_F(DirectPrintTest, KeptSlicedModelsMakeThePrintAnEstimate) {
    PrinterInfo printer = OlderPrinter(330);
    // A source that returns 1 turns the print into an estimate although estimateOnly is not set
    // here: the layers are counted, but no '/' frame, the kind that carries records, is sent.
    SetKeepSlicedModelsSource([] { return 1; });
    EXPECT_EQ(Print(printer), kDirectPrintDone);
    EXPECT_TRUE(FramesOf('/').empty());
    EXPECT_EQ(m_control.layerCount.load(), 3);
}

// ---- failures ----

struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    int firmware;
    std::function<void(DirectPrintTest&, PrinterInfo&, peers::EmulatedUsbPrinter&)> arrange;
    int result;
    bool noTemperatures = false;
};

class DirectPrintFailure : public DirectPrintTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DirectPrintFailure, EndsWithItsResult) {
    const FailureCase& c = GetParam();
    PrinterInfo printer = OlderPrinter(c.firmware);
    c.arrange(*this, printer, *m_printer);
    m_models.Add(SquareModel(3));
    // The print gets its own list, so these models are not printed; they show that a failed print
    // empties SlicedModels too.
    AppendSlicedModel(SquareModel(2));
    EXPECT_EQ(Print(printer, &m_models.list, c.noTemperatures ? nullptr : &m_temperatures), c.result);
    EXPECT_EQ(m_control.result.load(), c.result);
    EXPECT_EQ(SlicedModels.m_nCount, 0);
}

void SetVariable(peers::EmulatedUsbPrinter& p, int n, int32_t value) {
    p.WithState([&](peers::PrinterState& s) { s.systemVariables[n] = value; });
}

// In the cartridge cases, 1A at 0 leaves the first nozzle nothing. For the second, 2B counts what
// is used, so 1 less 2 is below zero, and the print fails although the model needs nothing from
// that nozzle.
INSTANTIATE_TEST_SUITE_P(
    Results, DirectPrintFailure,
    ::testing::Values(
        FailureCase{"Printing", 330, [](auto&, auto&, auto& p) { SetVariable(p, 16, 19); },
                    kDirectPrintNotReady},
        FailureCase{"Busy", 330, [](auto&, auto&, auto& p) { SetVariable(p, 0, 2); }, kDirectPrintNotReady},
        FailureCase{"NoTemperatures", 330, [](auto&, auto&, auto&) {}, kDirectPrintNoTemperatures, true},
        FailureCase{"Nozzle1Short", 330, [](auto&, PrinterInfo& r, auto&) { r.m_dCartridge1A = 0; },
                    kDirectPrintShortOfMaterial1},
        FailureCase{"Nozzle2Short", 350, [](auto&, PrinterInfo& r, auto&) { r.m_dCartridge2B = 2; },
                    kDirectPrintShortOfMaterial2},
        FailureCase{"StartProgram", 330,
                    [](auto&, auto&, auto& p) {
                        peers::UsbFaults f;
                        f.failWritesOf = 'L';
                        p.SetFaults(f);
                    },
                    kDirectPrintStartProgramFailed},
        FailureCase{"Send", 330,
                    [](auto&, auto&, auto& p) {
                        peers::UsbFaults f;
                        f.failWritesOf = '/';
                        p.SetFaults(f);
                    },
                    kDirectPrintSendFailed},
        FailureCase{"SdBlocksLost", 350,
                    [](auto&, auto&, auto& p) {
                        p.WithState([](peers::PrinterState& s) { s.loseSdSaves = 1 << 30; });
                    },
                    kDirectPrintSendFailed},
        FailureCase{
            "Stall", 330,
            [](auto&, auto&, auto& p) { p.WithState([](peers::PrinterState& s) { s.freeSlots = 0; }); },
            kDirectPrintSendFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectPrintTest, AFailedSendStopsThePrinter) {
    PrinterInfo printer = OlderPrinter(330);
    peers::UsbFaults f;
    f.failWritesOf = '/';
    m_printer->SetFaults(f);
    EXPECT_EQ(Print(printer), kDirectPrintSendFailed);
    const peers::PrinterState s = State();
    // The stop is a load of program 4, which still gets through because only '/' writes fail.
    EXPECT_EQ(s.loadedPrograms.back(), 4);
    EXPECT_EQ(s.systemVariables.at(16), 19);  // mode 2 leaves the status alone
}

TEST_F(DirectPrintTest, APrinterUnpluggedMidPrintFailsTheSend) {
    PrinterInfo printer = OlderPrinter(330);
    m_onLayer = [this](int layer) {
        if (layer == 2) m_printer->Unplug();
    };
    EXPECT_EQ(Print(printer, 4), kDirectPrintSendFailed);
    // Layers 3 and 4 are not compiled, as the failed send ends the print.
    EXPECT_EQ(m_layersSeen, 2);
}

TEST_F(DirectPrintTest, AnEmptyLayerBelowMaterialIsReported) {
    PrinterInfo printer = OlderPrinter(330);
    // Layer 3 is empty while layer 4 above it holds material. Its height is 3 * 0.2 = 0.60, as the
    // log says, and the fault is found before a record is sent.
    m_models.Add(SquareModel(4, -10, -10, 20, {3}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Print(printer, &m_models.list, &m_temperatures), kDirectPrintEmptyLayer);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("NULL Layer at: 3, Height:0.60 - LayerThick"), std::string::npos) << log;
    EXPECT_TRUE(FramesOf('/').empty());
}

TEST_F(DirectPrintTest, EmptyLayersOnTopAreNoFault) {
    PrinterInfo printer = OlderPrinter(330);
    m_models.Add(SquareModel(4, -10, -10, 20, {4}));
    EXPECT_EQ(Print(printer, &m_models.list, &m_temperatures), kDirectPrintDone);
}

TEST_F(DirectPrintTest, CancelInTheSecondPassStopsThePrinter) {
    PrinterInfo printer = OlderPrinter(330);
    m_onLayer = [this](int layer) {
        if (layer == 2) m_control.cancel.store(1);
    };
    EXPECT_EQ(Print(printer, 5), kDirectPrintCancelled);
    EXPECT_EQ(m_layersSeen, 2);
    const peers::PrinterState s = State();
    // Unlike a failed send, a cancel sets variable 16 back to 1, the ready value.
    EXPECT_EQ(s.systemVariables.at(16), 1);
    EXPECT_EQ(s.loadedPrograms.back(), 4);
}

TEST_F(DirectPrintTest, APrinterThatStopsPrintingEndsThePrintAtTheTwentiethLayer) {
    PrinterInfo printer = OlderPrinter(330);
    m_onLayer = [this](int layer) {
        // The 7 replaces the 19 of a running print; the print notices it at this layer, so layers
        // 21 to 25 are not compiled.
        if (layer == 20) SetVariable(*m_printer, 16, 7);
    };
    EXPECT_EQ(Print(printer, 25), kDirectPrintPrinterStopped);
    EXPECT_EQ(m_layersSeen, 20);
    EXPECT_EQ(State().loadedPrograms.back(), 4);
}

// The user interface's side of the material prompt, on its own thread.
class PromptAnswer {
public:
    // The thread takes control by reference and answer by value, because the parameter is gone
    // when the constructor returns. If the prompt does not reach 2 in time, the answer is given
    // all the same.
    PromptAnswer(DirectPrintProgress& control, std::function<void(DirectPrintProgress&)> answer)
        : m_thread([&control, answer] {
              AwaitPrompt(control, 2);
              answer(control);
          }) {}
    // Joining here is why the tests put this object in a block of its own: after the closing brace
    // the thread no longer uses m_control.
    ~PromptAnswer() { m_thread.join(); }

private:
    std::thread m_thread;
};

TEST_F(DirectPrintTest, AnAnsweredMaterialPromptGoesOn) {
    PrinterInfo printer = OlderPrinter(330);
    printer.m_dCartridge1A = 0;
    // A prompt of 1 lets the print ask: it sets 2 and waits for an answer. In the Nozzle1Short
    // case, which leaves the prompt alone, the same empty cartridge ends the print with
    // kDirectPrintShortOfMaterial1.
    m_control.prompt.store(1);
    {
        PromptAnswer user(m_control, [](DirectPrintProgress& c) { c.prompt.store(1); });
        EXPECT_EQ(Print(printer), kDirectPrintDone);
    }
    EXPECT_FALSE(State().streamedRecords.empty());
}

TEST_F(DirectPrintTest, ACancelledMaterialPromptEndsThePrint) {
    PrinterInfo printer = OlderPrinter(330);
    printer.m_dCartridge1A = 0;
    m_control.prompt.store(1);
    {
        PromptAnswer user(m_control, [](DirectPrintProgress& c) { c.cancel.store(1); });
        EXPECT_EQ(Print(printer), kDirectPrintCancelled);
    }
    EXPECT_TRUE(FramesOf('/').empty());
}

TEST_F(DirectPrintTest, TheMaterialPromptEndsWhenTheProgramExits) {
    PrinterInfo printer = OlderPrinter(330);
    printer.m_dCartridge1A = 0;
    m_control.prompt.store(1);
    {
        PromptAnswer user(m_control,
                          [](DirectPrintProgress&) { SignalSemaphore(ProcessSemaphores[AppExitSemaphore]); });
        EXPECT_EQ(Print(printer), kDirectPrintCancelled);
    }
    EXPECT_EQ(m_control.prompt.load(), 2);  // nobody answered
    DrainSemaphore(ProcessSemaphores[AppExitSemaphore]);
}

TEST_F(DirectPrintTest, TheFacadePassesTheResultOnUnchanged) {
    PrinterInfo printer = OlderPrinter(330);
    m_models.Add(SquareModel(2));
    EXPECT_EQ(PrinterCtrl::instance()->PrintModel(&m_models.list, printer, 0, m_settings, &m_table, m_control,
                                                  nullptr),
              kDirectPrintNoTemperatures);
    // While another owner holds the lock, the same call returns -2 in place of the print's own
    // result. The controller is one shared object, so the lock must be given back for the tests
    // that follow.
    ASSERT_TRUE(PrinterCtrl::instance()->TryLock(L"other"));
    EXPECT_EQ(PrinterCtrl::instance()->PrintModel(&m_models.list, printer, 0, m_settings, &m_table, m_control,
                                                  nullptr),
              -2);
    PrinterCtrl::instance()->Unlock(L"other");
}

}  // namespace
