// Linking and unlinking the printer: over USB, over the network (by serial number, by
// address, after a search over every network card), the printer used last, and a known
// printer selected from its stored record without a link.

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/ciphers.h"
#include "common/config_store.h"
#include "common/error_code.h"
#include "common/installation_id.h"
#include "common/log.h"
#include "common/network_cards.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/link_transport.h"
#include "printer/link/mac_usb.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_wifi.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"

namespace {

constexpr int kQuiet = -700;
constexpr int kDiscoveryPasses = 10;

// A failure is reported under `name`, except the quiet -700.
int Fail(int code, const wchar_t* name) {
    return code == kQuiet ? code : ReportError(code, name);
}

std::string ReadGlobal(const char* key) {
    std::string value;
    if (ReadConfigValue("Global", key, value) != 0) value.clear();
    return value;
}

// Leading decimal digits (with a sign), 0 when there are none.
int DecimalValue(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// The decimal serial of the found printer at a.b.c.d.
int SerialAtAddress(int a, int b, int c, int d, std::wstring& serial) {
    uint32_t number = 0;
    const int result =
        PrinterWIFI::instance()->GetPrinterSNWithIP(static_cast<int16_t>(a), static_cast<int16_t>(b),
                                                    static_cast<int16_t>(c), static_cast<int16_t>(d), number);
    if (result == 0) serial = std::to_wstring(number);
    return result;
}

}  // namespace

void CPrintModel::CloseWifiSocket() {
    const int socket = m_nWifiSocket.exchange(-1);
    if (socket != -1) {
        // The channel withdraws a socket it holds under its mutex before closing it, so no
        // exchange still running can write to a number the system hands out again.
        if (WifiChannel().GetSocket() == socket)
            WifiChannel().CloseSocket();
        else
            ::close(socket);
    }
    PrinterCtrl::instance()->SetWifiSockin(-1);
}

int CPrintModel::ConnectPrinter_USB(const std::wstring& sn) {
    CloseWifiSocket();
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->SetWifiMode(0);
    const int result = ctrl->ConnectUSBPrinter(WStringToString(sn));
    if (result != 0) return Fail(result, L"ConnectPrinter_USB");
    CPrintConfig::instance()->m_nConnectType = 0;
    return 0;
}

InstallationId CPrintModel::GetInstallationId() {
    return ProcessInstallationId();
}

int CPrintModel::ConnectPrinter_WIFI(const std::wstring& sn, const std::wstring& pw) {
    WriteLog(L"ConnectPrinter_WIFI ... ", sn);
    CloseWifiSocket();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    uint8_t hostId[16] = {};
    const InstallationId id = GetInstallationId();
    std::memcpy(hostId, &id, sizeof(id));  // the machine's little-endian order
    wifi->SetHostId(hostId);
    wifi->SetConnectPassword(WStringToString(pw));
    int socket = -1;
    const int result = wifi->ConnectPrinterWithSystemSN(WStringToString(sn), socket);
    if (result != 0) return Fail(result, L"ConnectPrinter_WIFI");
    m_nWifiSocket = socket;
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->SetWifiMode(1);
    ctrl->SetWifiSockin(socket);
    CPrintConfig::instance()->m_nConnectType = 1;
    WriteLog(L"ConnectPrinter_WIFI OK");
    return 0;
}

int CPrintModel::ConnectPrinter_WIFI_IP(int a, int b, int c, int d, const std::wstring& pw) {
    WriteLog(L"ConnectPrinter_WIFI_IP BEGIN");
    std::wstring serial;
    int result = SerialAtAddress(a, b, c, d, serial);
    if (result == 0) result = ConnectPrinter_WIFI(serial, pw);
    return result == 0 ? 0 : Fail(result, L"ConnectPrinter_WIFI_IP");
}

int CPrintModel::WaitForStopUpdateStatus() {
    if (StatusPollActive.load() == 0) return 0;
    const auto look = Timings().statusPollLook;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(look);
        if (StatusPollActive.load() == 0) return 0;
    }
    return ReportError(-620, L"WaitForStopUpdateStatus");
}

void CPrintModel::SaveLastedPrinter(const std::string& sn, int connectType, int netIndex,
                                    const std::string& pw) {
    WriteConfigValue("Global", "LastedPrinter_SN", sn, true);
    WriteConfigValue("Global", "LastedPrinter_ConnectType", std::to_string(connectType), true);
    WriteConfigValue("Global", "LastedPrinter_NET", std::to_string(netIndex), true);
    WriteConfigValue("Global", "LastedPrinter_PW", pw.empty() ? std::string() : String_Encrypt(pw), true);
}

int CPrintModel::ConnectTheOnlinePrinter(int connectType, const std::wstring& sn, const std::wstring& pw) {
    const wchar_t* name = L"ConnectTheOnlinePrinter";
    // One step from 0 to 3, so that two connects cannot both pass.
    if (!ChangePrinterConnectState(0, 3)) return ReportError(-807, name);
    int result = WaitForStopUpdateStatus();
    if (result != 0) {
        SetPrinterConnectState(0);
        return Fail(result, name);
    }
    CPrintConfig* config = CPrintConfig::instance();
    if (connectType != 0) {
        result = ConnectPrinter_WIFI(sn, pw);
        if (result == 0) {
            std::string lastSerial;
            bool matched = false;
            const auto wait = Timings().serialCheckWait;
            for (int attempt = 0; attempt < 4; ++attempt) {
                if (config->UpdatePrinterInformation(false) == 0) {
                    lastSerial = config->PrinterInfoCopy().m_strSystemSN;
                    if (StringToWString(lastSerial) == sn) {
                        matched = true;
                        break;
                    }
                }
                WriteLog(L"Connected Success", L" Loop time:" + std::to_wstring(attempt));
                std::this_thread::sleep_for(wait);
            }
            if (!matched) {
                WriteLog(L"Printer Connect OK,But Get SN Error , Current SN: ", StringToWString(lastSerial),
                         L"  Connect SN: ", sn);
                CloseWifiSocket();
                result = -605;
            }
        }
    } else {
        result = ConnectPrinter_USB(sn);
        UsbDeviceOpened.store(0);
        if (result == 0) {
            config->UpdatePrinterInformation(false);
        } else {
            // Straight to the link layer: the busy flag may be held by whoever failed.
            ::SetWifiMode(1);
            config->m_nConnectType = 1;
        }
    }
    if (result != 0) {
        config->SetPrinterFlag(0);
        SetPrinterConnectState(0);
        return Fail(result, name);
    }
    SaveLastedPrinter(WStringToString(sn), connectType, m_nNetIndex, WStringToString(pw));
    SetPrinterConnectState(1);
    LinkOrigin = connectType != 0 ? 3 : 2;
    config->SetPrinterFlag(config->IsNewPrinter() ? 1 : 0);
    config->PrinterChanged();
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    return 0;
}

void CPrintModel::NotifyPrinterChanged() {
    CPrintConfig::instance()->PrinterChanged();
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
}

int CPrintModel::DisConnectTheOnLinkPrinter() {
    const wchar_t* name = L"DisConnectTheOnLinkPrinter";
    if (!ChangePrinterConnectState(1, 2)) return ReportError(-811, name);
    const int result = WaitForStopUpdateStatus();
    if (result != 0) {
        SetPrinterConnectState(1);
        return Fail(result, name);
    }
    WriteLog(L"DisConnectTheOnLinkPrinter: disconnecting the printer");
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_nConnectType == 1) {
        CloseWifiSocket();
    } else if (config->m_nConnectType == 0) {
        PrinterCtrl::instance()->SetWifiMode(1);
        config->m_nConnectType = 1;
    }
    ResetLinkState();
    WriteLog(L"DisConnectTheOnLinkPrinter: printer disconnected");
    SetPrinterConnectState(0);
    LinkOrigin = 0;
    return 0;
}

void CPrintModel::ResetLinkState() {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->SetWifiSockin(-1);
    ctrl->SetWifiMode(1);
    CPrintConfig* config = CPrintConfig::instance();
    config->SetTaskAccessState(-1);
    config->SetPrinterFlag(0);
    config->SetJobName("");
    config->m_nPrinterStatus = -1;
    config->m_nHeatStatus = 0;
    SignalSemaphore(ProcessSemaphores[PrinterUpdatedSemaphore]);
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
}

int CPrintModel::LoadTheOfflinePrinter(const std::wstring& sn) {
    CPrintConfig* config = CPrintConfig::instance();
    PrinterInfo record = config->PrinterInfoCopy();
    const bool found = config->ReadVHPrintFromConfig("Printer" + WStringToString(sn), record) == 0;
    if (found) {
        config->SetPrinterInfo(record);
        PrinterCtrl::instance()->SetWifiMode(1);
        config->m_nConnectType = 1;
        LinkOrigin = 1;
        config->PrinterChanged();
    }
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    return found ? 0 : ReportError(-710, L"LoadTheOfflinePrinter");
}

int CPrintModel::SearchPrinter_AllNet(int& index) {
    Net_RefreshNetworkCard();
    const std::vector<NetworkCardInfo> cards = NetworkCardList();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    for (size_t i = 0; i < cards.size(); ++i) {
        const std::wstring number = std::to_wstring(i);
        WriteLog(L"SelectNetDevice " + number);
        if (cards[i].address == "0.0.0.0") {
            WriteLog(L"SelectNetDevice IP Error " + number);
            continue;
        }
        wifi->SelectNetDevice(static_cast<int>(i));
        const int count = wifi->SearchPrinters(kDiscoveryPasses);
        if (count > 0) {
            WriteLog(L"Printer is found: " + std::to_wstring(count));
            index = static_cast<int>(i);
            return 0;
        }
        index = -1;
        WriteLog(L"Printer not found in NetDevice " + number);
    }
    return ReportError(-618, L"SearchPrinter_AllNet");
}

int CPrintModel::ConnectPrinter_WIFI_ForeachNetwork(const std::wstring& sn, const std::wstring& pw) {
    const wchar_t* name = L"ConnectPrinter_WIFI_ForeachNetwork";
    WriteLog(L"ConnectPrinter_WIFI_RefreshList Begin,SN:", sn);
    PrinterCtrl::instance()->SetWifiMode(1);
    const int known = m_nNetIndex;
    if (known >= 0) {
        WriteLog(L"SelectNetDevice " + std::to_wstring(known));
        PrinterWIFI::instance()->SelectNetDevice(known);
        const int count = PrinterWIFI::instance()->SearchPrinters(kDiscoveryPasses);
        if (count > 0) {
            WriteLog(L"Printer is found: " + std::to_wstring(count));
            const int result = ConnectTheOnlinePrinter(1, sn, pw);
            return result == 0 ? 0 : Fail(result, name);
        }
    }
    int index = -1;
    int result = SearchPrinter_AllNet(index);
    if (result != 0) return Fail(result, name);
    m_nNetIndex = index;
    result = ConnectTheOnlinePrinter(1, sn, pw);
    return result == 0 ? 0 : Fail(result, name);
}

int CPrintModel::ConnectPrinter_WIFI_IP_ForeachNetwork(int a, int b, int c, int d, const std::wstring& pw) {
    WriteLog(L"ConnectPrinter_WIFI_IP_ForeachNetwork BEGIN");
    std::wstring serial;
    int result = SerialAtAddress(a, b, c, d, serial);
    if (result == 0) result = ConnectPrinter_WIFI_ForeachNetwork(serial, pw);
    return result == 0 ? 0 : Fail(result, L"ConnectPrinter_WIFI_IP_ForeachNetwork");
}

void CPrintModel::ConnectLastedPrinter() {
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_nPrinterStatus != -1) {
        WriteLogA(std::string("ConnectLastedPrinter: Printer Already Connected: ") +
                  config->PrinterInfoCopy().m_strSystemSN);
        return;
    }
    const std::string sn = ReadGlobal("LastedPrinter_SN");
    const std::string type = ReadGlobal("LastedPrinter_ConnectType");
    const std::string net = ReadGlobal("LastedPrinter_NET");
    const std::string stored = ReadGlobal("LastedPrinter_PW");
    // An earlier version kept the password in plain text: what does not decipher is taken as it is.
    std::string pw = stored.empty() ? std::string() : String_Decrypt(stored);
    if (pw.empty() && !stored.empty()) pw = stored;
    WriteLogA("ConnectLastedPrinter sn:" + sn + "; type:" + type + "; net:" + net);
    if (sn.empty()) return;
    const int connectType = DecimalValue(type);
    if (connectType == 1) {
        if (!InternetReachable()) return;
        const int card = DecimalValue(net);
        PrinterWIFI::instance()->SelectNetDevice(card);
        if (PrinterWIFI::instance()->SearchPrinters(kDiscoveryPasses) <= 0) {
            WriteLog(L"ConnectLastedPrinter not find printer(wifi)");
            return;
        }
        m_nNetIndex = card;
        ConnectTheOnlinePrinter(1, StringToWString(sn), StringToWString(pw));
    } else if (connectType == 0) {
        ConnectTheOnlinePrinter(0, StringToWString(sn), StringToWString(pw));
    }
}

int CPrintModel::Reprint(unsigned int slot) {
    const wchar_t* name = L"Reprint";
    WriteLog(L"Reprint: " + std::to_wstring(static_cast<int>(slot)));
    const unsigned int used = std::min(slot, 9u);
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->ClearProgramBuf();
    int result = ctrl->UseSDProgramBuf(static_cast<int>(used), 0);
    if (result != 0) return Fail(result, name);
    result = ctrl->StartResumeProgram();
    return result == 0 ? 0 : Fail(result, name);
}

bool CPrintModel::ConnectAndPrintBuffer(const std::wstring& sn, const std::wstring& bufferNumber) {
    WriteLog(L"ConnectAndPrintBuffer SN:", sn, L" BufferNumber:", bufferNumber);
    if (ConnectPrinter_USB(sn) != 0 && ConnectPrinter_WIFI_ForeachNetwork(sn, L"") != 0) {
        WriteLog(L"ConnectAndPrintBuffer ERROR: Printer not connect");
        return true;
    }
    WriteLog(L"ConnectAndPrintBuffer ConnectOK");
    const int slot = DecimalValue(WStringToString(bufferNumber)) - 1;
    if (Reprint(static_cast<unsigned int>(slot)) == 0)
        WriteLog(L"ConnectAndPrintBuffer Reprint OK");
    else
        WriteLog(L"ConnectAndPrintBuffer Reprint ERROR");
    return true;
}
