#pragma once
// An older printer on the emulated USB link for the maintenance tests: a build plate of
// X -100..100, Y -90..90 and a build height of 150 (unless a test changes the record),
// linked and idle, with its machine on emulated time and scripted dialogs.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/alert.h"
#include "emulated_time.h"
#include "print_config_fixture.h"
#include "printer/usb_fixture.h"
#include "printer_link_fixture.h"
#include "printjob/print_model.h"

namespace zq::test {

class MaintenanceFixture : public PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_usb.Install();
        m_printer = m_usb.OpenPrinter();
        m_printer->WithState([](peers::PrinterState& s) { LoadInformation(s, 1234567, 10001, 500); });
        m_time.Bind(m_printer);
        m_dialogs = ScriptedDialogs::Install();
        SetRecord([](PrinterInfo&) {});
        m_config->m_nPrinterStatus = 1;
        m_model = CPrintModel::instance();
        m_model->m_bManualMoveStop = false;
        m_model->m_bMaterialStop = false;
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override {
        ::testing::internal::GetCapturedStderr();
        SetDialogService(nullptr);
        m_time.Unbind();
        m_usb.Remove();
        PrintConfigFixture::TearDown();
    }

    // The configuration's record of the linked printer, as the emulated one describes it.
    template <class Change>
    void SetRecord(Change change) {
        PrinterInfo r;
        r.m_nSystemType = 10001;
        r.m_nNozzleNum = 1;
        r.m_nHardwareVer = 500;
        r.m_nFirmwareVer = 300;
        r.m_dPlateXMin = -100;
        r.m_dPlateXMax = 100;
        r.m_dPlateYMin = -90;
        r.m_dPlateYMax = 90;
        r.m_dNozzleMaxHeight = 150;
        const double steps[4] = {80, 80, 400, 95};
        for (int i = 0; i < 4; ++i) r.m_dStepsPerUnit[i] = steps[i];
        change(r);
        m_config->SetPrinterInfo(r);
    }
    // Places the emulated axis (a height h is Z -h).
    void PlaceAxis(int axis, double position) {
        m_printer->WithState([&](peers::PrinterState& s) { s.machine.SetPosition(axis, position); });
    }
    double Axis(int axis) {
        double p = 0;
        m_printer->WithState([&](peers::PrinterState& s) { p = s.machine.Position(axis); });
        return p;
    }
    // The motion and program commands the printer received ("J 2.000000 15.000000 -12.500000").
    std::vector<std::string> Motion() {
        std::vector<std::string> m;
        m_printer->WithState([&](peers::PrinterState& s) { m = s.motion; });
        return m;
    }
    void ClearMotion() {
        m_printer->WithState([](peers::PrinterState& s) { s.motion.clear(); });
        m_printer->ClearFrames();
    }
    // The correction fields the printer keeps with its record.
    std::optional<peers::CorrectionFields> StoredCorrections() {
        std::optional<peers::CorrectionFields> fields;
        m_printer->WithState([&](peers::PrinterState& s) { fields = peers::ReadCorrections(s); });
        return fields;
    }
    std::string TakeLog() {
        std::string text = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        return text;
    }
    bool ErrorShown(int code) const {
        const std::wstring head = CErrorCode::instance()->GetErrorMessage(code) + L"\r";
        for (const auto& shown : m_dialogs->shown)
            if (shown.messageText.compare(0, head.size(), head) == 0) return true;
        return false;
    }

    UsbEnvironment m_usb;
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    EmulatedTime m_time;
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    CPrintModel* m_model = nullptr;
};

// The text the emulator records for a move: "J axis speed target" ('j': a distance).
inline std::string MoveText(char opcode, int axis, double speed, double value) {
    return std::string(1, opcode) + " " + std::to_string(static_cast<double>(axis)) + " " +
           std::to_string(static_cast<double>(static_cast<float>(speed))) + " " +
           std::to_string(static_cast<double>(static_cast<float>(value)));
}
inline const std::vector<std::string> kStopAll = {"s 0", "s 1", "s 2", "s 3", "S"};

}  // namespace zq::test
