// Uploads a 50 MB task file to the emulated printer over loopback in network blocks and
// reports the throughput and the share of the time spent waiting for block acknowledgements.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/network_cards.h"
#include "peers/printer_emulator/printer_emulator.h"
#include "peers/printer_emulator/word_decoder.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/lan_settings.h"
#include "printer/link/link_transport.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_wifi.h"
#include "printjob/print_config.h"

namespace {

constexpr size_t kFileSize = 50u * 1024 * 1024;

void BM_TaskUploadLoopback(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("zq_upload_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("ZQSTUDIO_DATA_ROOT", folder.c_str(), 1);
    const auto path = folder / "big.task";
    {
        std::vector<char> bytes(kFileSize);
        std::mt19937 gen(1);
        for (auto& b : bytes) b = static_cast<char>(gen());
        // The stream is a temporary, so the file is flushed and closed when this statement ends;
        // the enclosing block then frees the 50 MB buffer before timing starts.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    const uint16_t port = zq::peers::PickDiscoveryPort();
    UseLoopbackNetworkCard();
    LanLinkSettings settings;
    settings.discoveryPort = port;
    SetLanLinkSettings(settings);
    CPrintConfig::instance()->m_pPrinterInfo->m_nHardwareVer = 10000;
    PrinterCtrlTimings timings;
    timings.exitCodePoll = timings.uploadEndPause = std::chrono::milliseconds(0);
    PrinterCtrl::SetTimings(timings);

    zq::peers::LanIdentity id;
    id.address = "127.0.0.2";
    id.discoveryPort = port;
    id.serial = 700;
    id.secondId = 300;
    id.name = u"Bench";
    zq::peers::PrinterEmulator printer(id);
    auto decoder = std::make_shared<zq::peers::ClassicDecoder>();
    auto words = zq::peers::WordDecoder::InstallOn(*decoder);
    printer.UseClassicDecoder(decoder);
    int socket = -1;
    // Evaluated left to right: the emulator must be up before the search, and the search must find
    // exactly one printer before connecting by its serial, 700, as text.
    if (!printer.StartLan() || PrinterWIFI::instance()->SearchPrinters(1) != 1 ||
        PrinterWIFI::instance()->ConnectPrinterWithSystemSN("700", socket) != 0) {
        state.SkipWithError("no emulated printer on loopback");
        return;
    }
    SetWifiSockin(socket);
    SetWifiMode(1);

    double ackShare = 0;
    for (auto _ : state) {
        TaskSendProgress progress;
        if (PrinterCtrl::instance()->StartToSendTask(path.wstring(), progress, 1) != 0) {
            state.SkipWithError("upload failed");
            break;
        }
        const TaskUploadTimes t = LastTaskUploadTimes();
        // Overwritten each round, so the counter reports the last send: 30 ms of exchange in 40 ms
        // gives 0.75.
        ackShare = t.totalNanos > 0 ? static_cast<double>(t.blockExchangeNanos) / t.totalNanos : 0;
        words->With([](zq::peers::WordState& s) {
            s.tasks.clear();
            s.words.clear();
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
    state.counters["ack_wait_share"] = ackShare;

    SetWifiMode(0);
    WifiChannel().CloseSocket();
    printer.Stop();
    SetNetworkInterfaceSource({});
    std::filesystem::remove_all(folder);
}

// Wall time matters here, since waiting for acknowledgements uses little CPU time.
BENCHMARK(BM_TaskUploadLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
