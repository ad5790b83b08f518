#pragma once
// Printers to link for the connection and list tests: a loopback network whose emulated
// printers answer the classic commands, an emulated USB bus, a clean configuration, short
// waits, and the printer change handling recorded instead of run in the background.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/package_keys.h"
#include "common/sync_helpers.h"
#include "peers/printer_emulator/emulated_printers.h"
#include "print_config_fixture.h"
#include "printer/lan_fixture.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/link_transport.h"
#include "printer/usb_fixture.h"
#include "printjob/print_model.h"
#include "printjob/printer_change.h"

namespace zq::test {

using peers::InformationBlockOf;
using peers::LoadInformation;

class PrinterLinkFixture : public LanFixture, public PrintConfigEnvironment {
protected:
    void SetUp() override {
        LanFixture::SetUp();
        if (HasFatalFailure()) return;
        m_usb.Install();
        Install();
        PrintModelTimings timings;
        timings.statusPollLook = std::chrono::milliseconds(1);
        timings.serialCheckWait = std::chrono::milliseconds(1);
        timings.apStatusWaitMs = 1;
        CPrintModel::SetTimings(timings);
        ResetPrinterChangeState();
        PrinterChangeServices services;
        services.clock = [this] { return ++m_seconds; };
        services.changePlaneSize = [this](float a, float b, float c, float d, float e, float f) {
            std::lock_guard lock(m_mutex);
            m_planes.push_back({a, b, c, d, e, f});
        };
        services.showUpgradeNotice = [this](const std::wstring& message, const std::wstring&) {
            std::lock_guard lock(m_mutex);
            m_notices.push_back(message);
        };
        services.runDetached = [this](std::function<void()> job) {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        };
        SetPrinterChangeServices(services);
        SetInternetProbe([] { return true; });
        m_model = CPrintModel::instance();
        m_model->m_nNetIndex = -1;
        SetPrinterConnectState(0);
        LinkOrigin = 0;
        StatusPollActive = 0;
        SetWifiWaitTime(3);
        // The stored access password is enciphered with the package's value key.
        const std::filesystem::path keys = m_root.path() / "keys.json";
        std::ofstream(keys) << R"({"ValueCipherKey":"TestCipherKey-16"})";
        SetPackageKeysFile(keys.string());
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override {
        // Ends the capture SetUp began: the next test's SetUp starts its own.
        ::testing::internal::GetCapturedStderr();
        m_model->CloseWifiSocket();
        WifiChannel().CloseSocket();
        SetWifiSockin(-1);
        SetWifiMode(0);
        m_model->m_nNetIndex = -1;
        SetPrinterConnectState(0);
        LinkOrigin = 0;
        StatusPollActive = 0;
        SetInternetProbe({});
        SetPackageKeysFile("");
        SetPrinterChangeServices({});
        ResetPrinterChangeState();
        CPrintModel::SetTimings(PrintModelTimings{});
        Remove();
        m_usb.Remove();
        LanFixture::TearDown();
    }

    // The log since the last call.
    std::string TakeLog() {
        std::string text = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        return text;
    }

    // A network printer at 127.0.0.k that reports `infoSerial` in its information record;
    // with a password it refuses every other one.
    peers::PrinterEmulator& AddLanPrinter(int k, uint32_t serial, int32_t infoSerial, int32_t type = 10001,
                                          const std::string& password = "") {
        peers::LanIdentity id;
        id.address = "127.0.0." + std::to_string(k);
        id.discoveryPort = m_port;
        id.serial = serial;
        id.secondId = 300;
        id.typeCode = 20000 + k;
        id.name = u"Printer " + std::u16string(1, static_cast<char16_t>(u'0' + k % 10));
        id.password = password;
        m_printers.push_back(std::make_unique<peers::PrinterEmulator>(id));
        peers::PrinterEmulator& printer = *m_printers.back();
        printer.UseClassicDecoder(std::make_shared<peers::ClassicDecoder>());
        printer.WithState([&](peers::PrinterState& s) { LoadInformation(s, infoSerial, type, 500); });
        return printer;
    }
    std::shared_ptr<peers::EmulatedUsbPrinter> AddUsbPrinter(const std::string& serial,
                                                             int32_t type = 10001) {
        auto printer = m_usb.AddPrinter(serial);
        printer->WithState([&](peers::PrinterState& s) { LoadInformation(s, std::stoi(serial), type, 500); });
        return printer;
    }

    // Runs the background jobs started so far (the printer change and what it starts).
    size_t RunJobs() {
        size_t ran = 0;
        for (;;) {
            std::vector<std::function<void()>> jobs;
            {
                std::lock_guard lock(m_mutex);
                jobs.swap(m_jobs);
            }
            if (jobs.empty()) return ran;
            for (auto& job : jobs) job();
            ran += jobs.size();
        }
    }
    size_t PendingJobs() {
        std::lock_guard lock(m_mutex);
        return m_jobs.size();
    }
    // Drops the jobs started so far (the cloud copies have their own tests).
    void DropJobs() {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
    }

    UsbEnvironment m_usb;
    CPrintModel* m_model = nullptr;
    long m_seconds = 1000;
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_jobs;
    std::vector<std::vector<float>> m_planes;
    std::vector<std::wstring> m_notices;
};

}  // namespace zq::test
