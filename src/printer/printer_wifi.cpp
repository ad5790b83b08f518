#include "printer/printer_wifi.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/error_code.h"
#include "common/text_conversions.h"
#include "printer/link/lan_settings.h"
#include "printer/link/lan_socket.h"

namespace {

// Refusal statuses 272 to 275 give -602 to -605.
constexpr uint16_t kFirstRefusal = 272;
constexpr uint16_t kLastRefusal = 275;

// Compared as numbers, so a part outside 0..255 matches no address byte.
bool SameAddress(uint32_t addressNetworkOrder, int a, int b, int c, int d) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&addressNetworkOrder);
    return bytes[0] == a && bytes[1] == b && bytes[2] == c && bytes[3] == d;
}

}  // namespace

PrinterWIFI::PrinterWIFI() : m_entries(new PrinterWifiEntry[kLanTableSize]) {
    for (int i = 0; i < kLanTableSize; ++i) m_state.table[i] = &m_entries[i];
}

PrinterWIFI::~PrinterWIFI() {
    CloseAll();
}

void PrinterWIFI::SelectNetDevice(int card) {
    m_card = card;
    CloseAll();
    ResetState();
}

void PrinterWIFI::SetHostId(const uint8_t (&id)[16]) {
    std::memcpy(m_state.host.hostId, id, 16);
}

void PrinterWIFI::SetConnectPassword(const std::string& utf8) {
    std::memset(m_state.host.password, 0, sizeof m_state.host.password);
    std::memcpy(m_state.host.password, utf8.data(), std::min(utf8.size(), sizeof m_state.host.password));
}

int PrinterWIFI::InitSockets() {
    const int result = LanCreateSockets(m_state, m_card);
    return result == kLanHostInfoFailed ? -1 : result;
}

int PrinterWIFI::SearchPrinters(int passes) {
    InitSockets();
    const LanLinkSettings settings = GetLanLinkSettings();
    for (int pass = 0; pass < passes; ++pass) {
        // A card that never had an address leaves no destination to send to.
        if (m_state.broadcastSocket != -1 && m_state.broadcastAddress.sin_port != 0) {
            uint8_t request[kDiscoveryRequestSize];
            const int length = BuildDiscoveryRequest(request, m_state.host);
            LanSendTo(m_state.broadcastSocket, m_state.broadcastAddress, request,
                      static_cast<size_t>(length));
        }
        std::this_thread::sleep_for(settings.passWait);
        if (settings.afterPassWait) settings.afterPassWait(pass + 1);
        for (int read = 0; read < 5; ++read) {
            LanReadReplies(m_state);
            std::this_thread::sleep_for(settings.replyReadWait);
        }
    }
    UpdateFoundList();
    return m_foundCount;
}

void PrinterWIFI::UpdateFoundList() {
    const LanTableGuard lock(m_state.tableLock);
    m_foundCount = 0;
    for (PrinterWifiEntry* entry : m_state.table) {
        if (m_foundCount >= kFoundListSize) break;
        if (entry && entry->inUse) m_found[m_foundCount++] = entry;
    }
}

std::vector<PrinterWifiEntry> PrinterWIFI::FoundEntries() const {
    const LanTableGuard lock(m_state.tableLock);
    std::vector<PrinterWifiEntry> found;
    for (int i = 0; i < m_foundCount && i < kFoundListSize; ++i)
        if (m_found[i]) found.push_back(*m_found[i]);
    return found;
}

int PrinterWIFI::ConnectPrinterWithSystemSN(const std::string& serial, int& socket) {
    PrinterWifiEntry* chosen = nullptr;
    {
        const LanTableGuard lock(m_state.tableLock);
        for (int i = 0; i < m_foundCount && chosen == nullptr; ++i)
            if (std::to_string(m_found[i]->Serial()) == serial) chosen = m_found[i];
    }
    if (chosen == nullptr) return ReportError(-600, StringToWString(serial), L"ConnectPrinterWithSystemSN");
    // The entries live as long as this object, so the pointer stays good without the lock.
    const int result = ConnectPrinter(chosen, socket);
    if (result != 0) ReportError(result, L"", L"ConnectPrinterWithSystemSN");
    return result;
}

int PrinterWIFI::ConnectPrinter(PrinterWifiEntry* entry, int& socket) {
    if (entry == nullptr) return ReportError(-601, L"ConnectPrinter");
    sockaddr_in printer{};
    printer.sin_family = AF_INET;
    {
        const LanTableGuard lock(m_state.tableLock);
        entry->socket = -1;
        entry->connected = 0;
        entry->status = 0;
        printer.sin_port = entry->announce.PortNetworkOrder();
        printer.sin_addr.s_addr = entry->Address();
    }
    const LanLinkSettings settings = GetLanLinkSettings();

    // The request carries the password as the printers require; it is never logged.
    uint8_t request[kConnectRequestSize];
    const int length = BuildConnectRequest(request, m_state.host);
    LanSendTo(m_state.replySocket, printer, request, static_cast<size_t>(length));
    explicit_bzero(request, sizeof request);
    std::this_thread::sleep_for(settings.connectRequestWait);
    if (settings.afterConnectRequest) settings.afterConnectRequest();

    int result = -606;
    for (int attempt = 0; attempt < 10; ++attempt) {
        LanReadReplies(m_state);
        std::this_thread::sleep_for(settings.connectTryWait);
        sockaddr_in peer{};
        const int accepted = LanAccept(m_state.listenSocket, &peer);
        if (accepted != -1) {
            if (peer.sin_addr.s_addr == printer.sin_addr.s_addr) {
                LanSetLinger(accepted, 1);
                const LanTableGuard lock(m_state.tableLock);
                entry->socket = accepted;
                entry->connected = 1;
                socket = accepted;
                return 0;
            }
            LanCloseSocket(accepted);
        }
        uint16_t status = 0;
        {
            const LanTableGuard lock(m_state.tableLock);
            status = entry->status;
        }
        if (status >= kFirstRefusal && status <= kLastRefusal) result = -(602 + (status - kFirstRefusal));
    }
    return ReportError(result, L"", L"ConnectPrinter");
}

int PrinterWIFI::GetPrinterSNWithIP(int16_t a, int16_t b, int16_t c, int16_t d, uint32_t& serial) {
    const LanTableGuard lock(m_state.tableLock);
    for (int i = 0; i < m_foundCount; ++i) {
        if (SameAddress(m_found[i]->Address(), a, b, c, d)) {
            serial = m_found[i]->Serial();
            return 0;
        }
    }
    return ReportError(-609, L"GetPrinterSNWithIP");
}

int PrinterWIFI::GetPrinterSocket(uint32_t serial, int& socket) {
    const LanTableGuard lock(m_state.tableLock);
    for (PrinterWifiEntry* entry : m_state.table) {
        if (entry && entry->inUse && entry->Serial() == serial) {
            socket = entry->socket;
            if (entry->socket > 0) return 0;
        }
    }
    return ReportError(-607, L"GetPrinterSocket");
}

int PrinterWIFI::GetPrinterSocket(int32_t a, int32_t b, int32_t c, int32_t d, int& socket) {
    const LanTableGuard lock(m_state.tableLock);
    for (PrinterWifiEntry* entry : m_state.table) {
        if (entry && entry->inUse && SameAddress(entry->Address(), a, b, c, d)) {
            socket = entry->socket;
            return 0;
        }
    }
    return ReportError(-607, L"GetPrinterSocket");
}

std::optional<PrinterWifiEntry> PrinterWIFI::FirstInUse(uint32_t serial) const {
    const LanTableGuard lock(m_state.tableLock);
    for (const PrinterWifiEntry* entry : m_state.table)
        if (entry && entry->inUse && entry->Serial() == serial) return *entry;
    return std::nullopt;
}

int PrinterWIFI::GetPrinterHostname(uint32_t serial, std::wstring& name) {
    if (!FirstInUse(serial)) return ReportError(-608, L"GetPrinterHostname");
    name.clear();
    return 0;
}

int PrinterWIFI::GetPrinterLockFlag(uint32_t serial, bool& locked) {
    if (const auto entry = FirstInUse(serial)) locked = entry->announce.LockFlag();
    return 0;
}

int PrinterWIFI::GetPrinterHaveHostFlag(uint32_t serial, bool& haveHost) {
    if (const auto entry = FirstInUse(serial)) haveHost = entry->announce.HaveHostFlag();
    return 0;
}

void PrinterWIFI::CloseAll() {
    ClearEntryFlags();
    LanCloseSockets(m_state);
}

int PrinterWIFI::ResetState() {
    m_state.listenSocket = m_state.broadcastSocket = m_state.replySocket = -1;
    return 0;
}

int PrinterWIFI::CloseAndReset() {
    CloseAll();
    ResetState();
    return 1;
}

void PrinterWIFI::ClearEntryFlags() {
    const LanTableGuard lock(m_state.tableLock);
    for (PrinterWifiEntry* entry : m_state.table) {
        if (entry) {
            entry->connected = 0;
            entry->inUse = 0;
        }
    }
    // The found list names entries in use only: emptied with them, so no lookup or connect
    // picks a printer of the card or search given up.
    std::fill(std::begin(m_found), std::end(m_found), nullptr);
    m_foundCount = 0;
}

int PrinterWIFI::NextEntry(int& position, PrinterWifiEntry*& entry) {
    if (position < 0) return -1;
    const LanTableGuard lock(m_state.tableLock);
    for (int i = position; i < kLanTableSize; ++i) {
        if (m_state.table[i]) {
            entry = m_state.table[i];
            position = i + 1;
            return i;
        }
    }
    return -1;
}

void PrinterWIFI::SetAllInUse(uint32_t value) {
    const LanTableGuard lock(m_state.tableLock);
    for (PrinterWifiEntry* entry : m_state.table)
        if (entry) entry->inUse = value;
}
