#pragma once
// The maintenance pages under test: the recorded main page in front of an older printer
// linked over the emulated USB bus, its axes and heaters on emulated time.

#include <cstring>
#include <string>
#include <vector>

#include "printer_page_fixture.h"
#include "printjob/maintenance_fixture.h"

namespace zq::test {

class MaintenancePageTest : public PrinterPageTest {
protected:
    void SetUp() override {
        PrinterPageTest::SetUp();
        if (HasFatalFailure()) return;
        m_printer = Link(Type(), BuildHeight());
    }
    // The linked printer's system type and build height; fixtures of other models override.
    virtual int32_t Type() const { return 10001; }
    virtual float BuildHeight() const { return 150; }
    void TearDown() override {
        m_time.Unbind();
        PrinterPageTest::TearDown();
    }

    // An older printer of that type and build height, linked through the page.
    std::shared_ptr<peers::EmulatedUsbPrinter> Link(int32_t type, float buildHeight) {
        auto printer = AddUsb("1234567", false, type);
        printer->WithState(
            [&](peers::PrinterState& s) { std::memcpy(s.informationBlock.data() + 108, &buildHeight, 4); });
        EXPECT_EQ(Answer("async_connect_usb", Params({{"psn", "1234567"}})), Done());
        DropJobs();
        DrainPageSemaphores();
        m_time.Bind(printer);
        printer->ClearFrames();
        printer->WithState([](peers::PrinterState& s) { s.motion.clear(); });
        return printer;
    }
    std::vector<std::string> Motion() {
        std::vector<std::string> m;
        m_printer->WithState([&](peers::PrinterState& s) { m = s.motion; });
        return m;
    }
    double Axis(int axis) {
        double p = 0;
        m_printer->WithState([&](peers::PrinterState& s) { p = s.machine.Position(axis); });
        return p;
    }
    void PlaceAxis(int axis, double position) {
        m_printer->WithState([&](peers::PrinterState& s) { s.machine.SetPosition(axis, position); });
    }
    // A material of the list, made the current one.
    void UseMaterial(int id, int nozzle, int platform) {
        CPrintMaterial m;
        m.b1 = id;
        m.b4 = nozzle;
        m.b5 = platform;
        std::strcpy(m.b2, "PLA");
        std::strcpy(m.b3, "Brand");
        m_config->SetMaterials({m});
        PrinterInfo r = m_config->PrinterInfoCopy();
        r.m_nMaterialId = id;
        m_config->SetPrinterInfo(r);
    }
    // Every answer of a persistent request, once its workers have ended.
    std::vector<std::string> PersistentAnswers(const std::string& method, const std::string& params) {
        m_view.Clear();
        Send(method, params, 1);
        WaitForWorkers();
        return DecodedReplies();
    }

    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    EmulatedTime m_time;
};

}  // namespace zq::test
