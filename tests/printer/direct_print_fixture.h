#pragma once
// An older printer on the emulated USB bus for the block senders and the direct print: idle
// and ready, no waits, the senders' process-wide state fresh; and sliced layer models made in
// code (squares with zig-zag infill).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "geometry/hatch.h"
#include "geometry/layer.h"
#include "geometry/loop.h"
#include "toolpath/printer_info.h"
#include "slicer/layer_model.h"
#include "slicer/sliced_models.h"
#include "toolpath/block_send.h"
#include "toolpath/comp_table.h"
#include "toolpath/direct_print.h"
#include "usb_fixture.h"

namespace zq::test {

inline DirectPrintTimings NoDirectPrintWaits() {
    DirectPrintTimings t;
    t.nudgePause = t.bufferPause = t.verifyPause = t.finishPause = t.idlePoll = t.promptPoll = t.storePause =
        t.startPause = std::chrono::milliseconds(0);
    t.reconnectPoll = std::chrono::milliseconds(1);
    return t;
}

// A record of the given code with distinct words, so that order and content show.
inline ProgCmd NumberedRecord(int code, int n) {
    ProgCmd cmd;
    cmd.m_nCode = code;
    for (int w = 1; w <= 4; ++w) cmd.SetInt(w, n * 10 + w);
    return cmd;
}

inline ProgCmdList NumberedRecords(int count, int first = 0) {
    ProgCmdList list;
    for (int i = 0; i < count; ++i) list.push_back(NumberedRecord(3, first + i));
    return list;
}

inline peers::RecordBytes BytesOf(const ProgCmd& cmd) {
    peers::RecordBytes b;
    cmd.ToBytes(b.data());
    return b;
}

inline std::vector<peers::RecordBytes> BytesOf(const std::vector<ProgCmd>& records) {
    std::vector<peers::RecordBytes> out;
    for (const ProgCmd& r : records) out.push_back(BytesOf(r));
    return out;
}

// A closed counter-clockwise square with zig-zag infill of kind 100, at the given height.
inline CLayer* SquareLayer(double height, double x0, double y0, double side) {
    auto* layer = new CLayer;
    layer->height = height;
    auto* loop = new CLoop(0);
    loop->Closed = 1;
    loop->type = 1;
    loop->direction = 1;
    CPoint2DList& p = loop->EnsurePoints();
    p.AddTail(CPoint2D(x0, y0));
    p.AddTail(CPoint2D(x0 + side, y0));
    p.AddTail(CPoint2D(x0 + side, y0 + side));
    p.AddTail(CPoint2D(x0, y0 + side));
    p.AddTail(CPoint2D(x0, y0));
    loop->CalcBoundBox();
    layer->AddLoop(loop);
    auto* hatch = new CHatch;
    hatch->type = 100;
    int i = 0;
    for (double x = x0 + 0.4; x < x0 + side - 0.2; x += 0.4, ++i) {
        const double a = i % 2 == 0 ? y0 + 0.2 : y0 + side - 0.2;
        const double b = i % 2 == 0 ? y0 + side - 0.2 : y0 + 0.2;
        hatch->AddTail(CEdge2D(CPoint2D(x, a), CPoint2D(x, b)));
    }
    layer->hatches.AddTail(hatch);
    layer->BuildNesting();
    layer->CalcBoundBox();
    return layer;
}

// `layers` layers 0.2 apart; the layers listed in `empty` hold nothing.
inline CLayerModel* SquareModel(int layers, double x0 = -10, double y0 = -10, double side = 20,
                                const std::vector<int>& empty = {}) {
    auto* model = new CLayerModel;
    for (int i = 1; i <= layers; ++i) {
        const bool hollow = std::find(empty.begin(), empty.end(), i) != empty.end();
        if (hollow) {
            auto* layer = new CLayer;
            layer->height = 0.2 * i;
            model->AddLayer(layer);
        } else {
            model->AddLayer(SquareLayer(0.2 * i, x0, y0, side));
        }
    }
    return model;
}

// The printer record of an older printer: a 200 mm plate around 0, one parameter set.
inline PrinterInfo OlderPrinter(int firmware) {
    PrinterInfo printer;
    printer.m_nSystemType = 10004;
    printer.m_nFirmwareVer = firmware;
    printer.m_nHardwareVer = 9000;
    std::strcpy(printer.m_strSystemSN, "1234567");
    printer.m_dPlateXMin = printer.m_dPlateYMin = -100;
    printer.m_dPlateXMax = printer.m_dPlateYMax = 100;
    printer.m_dStepsPerUnit[0] = printer.m_dStepsPerUnit[1] = 80;
    printer.m_dStepsPerUnit[2] = 400;
    printer.m_dStepsPerUnit[3] = 100;
    printer.m_nVar75 = 20000000;
    printer.m_dVar43 = 0.01;
    printer.m_dVar54 = 0.05;
    printer.m_dVar42 = 2.0;
    printer.m_dCartridge1A = printer.m_dCartridge2A = 1.0;  // kg
    printer.m_bFirmwareAbove320 = firmware > 320 ? 1 : 0;
    double* v = printer.m_ParamSets[0].m_dValues;
    v[1] = 0.2;
    v[2] = 0.4;
    v[10] = 30;
    v[11] = 40;
    v[12] = 35;
    v[13] = 100;
    v[14] = 1.0;
    v[15] = 0.9;
    v[16] = 0.8;
    v[17] = 1.0;
    v[18] = 2.0;
    v[21] = 1000;
    v[22] = 1200;
    v[23] = 800;
    return printer;
}

inline DirectPrintParam PrintSettings() {
    DirectPrintParam s;
    s.m_dNozzleSpeedFactor[0] = s.m_dNozzleSpeedFactor[1] = 1.0;
    for (int i = 0; i < 3; ++i) s.m_dSpeedFactor[i] = s.m_dAccelFactor[i] = 1.0;
    s.m_dTuning[2] = 0.7;
    s.m_dTuning[3] = 1.0;
    s.m_dTuning[4] = 1.5;
    s.m_dSupportFraction = 0.5;
    s.m_dDensity[0] = s.m_dDensity[1] = 1.2;
    return s;
}

inline CompilerTemperatures PrintTemperatures() {
    CompilerTemperatures t;
    t.nozzle1 = 200;
    t.nozzle2 = 210;
    t.platform = 60;
    t.platformBoost = 10;
    return t;
}

// Owns the layer models of one print.
struct OwnedModels {
    OwnedModels() = default;
    OwnedModels(const OwnedModels&) = delete;
    OwnedModels& operator=(const OwnedModels&) = delete;
    ~OwnedModels() {
        for (CLayerModel* m : list) delete m;
    }
    void Add(CLayerModel* model) { list.AddTail(model); }
    CLayerModelList list{10};
};

// Waits (at most 30 s) until the sender has put the prompt word to `value`.
inline void AwaitPrompt(const DirectPrintProgress& control, int value) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (control.prompt.load() != value && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The last 50 saves end with the buffer's groups in order. The printer keeps what reached its
// program buffer before the link was lost, so the first save of a retry may hold more.
inline void ExpectLastBufferSaved(const peers::PrinterState& s, const ProgCmdList& sent) {
    ASSERT_GE(s.sdSaves.size(), 50u);
    for (size_t g = 0; g < 50; ++g) {
        const auto& records = s.sdSaves[s.sdSaves.size() - 50 + g].records;
        ASSERT_GE(records.size(), 350u);
        for (size_t k = 0; k < 350; ++k)
            ASSERT_EQ(records[records.size() - 350 + k], BytesOf(sent[g * 350 + k])) << g << " " << k;
    }
}

class DirectPrintUsbFixture : public UsbFixture {
protected:
    void SetUp() override {
        UsbFixture::SetUp();
        SetDirectPrintTimings(NoDirectPrintWaits());
        ResetBlockSendState();
        FreeSlicedModels();
        m_printer = OpenPrinter();
        m_printer->WithState([](peers::PrinterState& s) {
            s.systemVariables[0] = 3;   // idle
            s.systemVariables[16] = 1;  // ready
        });
    }
    void TearDown() override {
        SetDirectPrintObserver({});
        SetKeepSlicedModelsSource({});
        SetDirectPrintTimings(DirectPrintTimings{});
        ResetBlockSendState();
        FreeSlicedModels();
        UsbFixture::TearDown();
    }
    static void SetDirectPrintObserver(std::function<void(const std::vector<ProgCmd>&)> f) {
        SetDirectPrintProgramObserver(std::move(f));
    }
    peers::PrinterState State() const {
        peers::PrinterState copy;
        m_printer->WithState([&](peers::PrinterState& s) { copy = s; });
        return copy;
    }
    // Frames whose first byte is the opcode.
    std::vector<Bytes> FramesOf(uint8_t opcode) const {
        std::vector<Bytes> out;
        for (const auto& f : m_printer->Frames())
            if (!f.empty() && f[0] == opcode) out.push_back(f);
        return out;
    }

    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
};

}  // namespace zq::test
