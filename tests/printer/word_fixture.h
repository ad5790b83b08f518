#pragma once
// A network-generation printer on the emulated USB bus: the "E" word decoder installed, the
// printer record marked as a network-generation printer, short waits, and a clean log.

#include <filesystem>
#include <memory>
#include <string>

#include "common/local_config.h"
#include "common/log.h"
#include "peers/printer_emulator/word_decoder.h"
#include "printjob/print_config.h"
#include "support/file_text.h"
#include "usb_fixture.h"

namespace zq::test {

inline PrinterCtrlTimings FastWordTimings() {
    PrinterCtrlTimings t = FastCtrlTimings();
    t.exitCodePoll = std::chrono::milliseconds(0);
    t.uploadEndPause = std::chrono::milliseconds(0);
    t.apSearchingPause = std::chrono::milliseconds(0);
    return t;
}

class WordFixture : public UsbFixture {
protected:
    void SetUp() override {
        UsbFixture::SetUp();
        PrinterCtrl::SetTimings(FastWordTimings());
        DeleteLogFile();
        ResetLocalConfig();
        SetJobOwnerName(L"Ada");
        m_printer = OpenPrinter();
        m_words = peers::WordDecoder::InstallOn(m_printer->Decoder());
        *CPrintConfig::instance()->m_pPrinterInfo = PrinterInfo();
        CPrintConfig::instance()->m_pPrinterInfo->m_nHardwareVer = 10000;
    }
    void TearDown() override {
        PrinterCtrl::instance()->UnlockSilent();
        *CPrintConfig::instance()->m_pPrinterInfo = PrinterInfo();
        ResetLocalConfig();
        SetJobOwnerName(L"");
        UsbFixture::TearDown();
    }

    std::string Log() const {
        std::wstring file;
        GetLogPath(file, true);
        return std::filesystem::exists(file) ? ReadFileText(std::filesystem::path(file)) : std::string();
    }
    std::wstring Stack(unsigned n = 5) { return CErrorCode::instance()->GetErrorChain(n); }
    std::vector<Bytes> Words() const { return m_words->Snapshot().words; }
    void Faults(const peers::WordFaults& faults) {
        m_words->With([&](peers::WordState& s) { s.faults = faults; });
    }

    PrinterCtrl* m_ctrl = PrinterCtrl::instance();
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    std::shared_ptr<peers::WordDecoder> m_words;
};

// A word as the command tables give it: "E", the id, then the argument bytes.
inline Bytes WordBytes(uint8_t id, const Bytes& arguments = {}) {
    Bytes w = {'E', id};
    w.insert(w.end(), arguments.begin(), arguments.end());
    return w;
}

inline Bytes Le32(uint32_t v) {
    Bytes b;
    Put32(b, v);
    return b;
}

// A reply in the word layout: two ignored bytes, the data length, the data, the end byte.
inline peers::Reply WordReplyBytes(const Bytes& data) {
    peers::Reply r = {0, 0};
    Put32(r, static_cast<uint32_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(6);
    return r;
}

}  // namespace zq::test
