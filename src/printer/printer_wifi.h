#pragma once
// Network printers are found and connected without an address typed in: a discovery request
// goes by UDP broadcast on the chosen card, printers announce themselves, and the chosen
// printer connects back to this host's listening socket. That TCP socket becomes the command
// connection; it belongs to the caller from the moment ConnectPrinter hands it over.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/once_singleton.h"
#include "printer/link/lan_host_state.h"

inline constexpr int kFoundListSize = 19;

class PrinterWIFI : public OnceSingleton<PrinterWIFI> {
public:
    ~PrinterWIFI() override;

    void SelectNetDevice(int card);
    void SetHostId(const uint8_t (&id)[16]);
    void SetConnectPassword(const std::string& utf8);
    int SearchPrinters(int passes);
    int InitSockets();
    void UpdateFoundList();
    int ConnectPrinterWithSystemSN(const std::string& serial, int& socket);
    int ConnectPrinter(PrinterWifiEntry* entry, int& socket);
    int GetPrinterSNWithIP(int16_t a, int16_t b, int16_t c, int16_t d, uint32_t& serial);
    int GetPrinterSocket(uint32_t serial, int& socket);
    int GetPrinterSocket(int32_t a, int32_t b, int32_t c, int32_t d, int& socket);
    int GetPrinterHostname(uint32_t serial, std::wstring& name);
    int GetPrinterLockFlag(uint32_t serial, bool& locked);
    int GetPrinterHaveHostFlag(uint32_t serial, bool& haveHost);
    void CloseAll();

    int ResetState();
    int CloseAndReset();
    void ClearEntryFlags();
    // From `position` inclusive: the next existing entry, `position` moved past it; -1 at the end.
    int NextEntry(int& position, PrinterWifiEntry*& entry);
    void SetAllInUse(uint32_t value);

    // Copies of the found list's entries, taken under the table's lock.
    std::vector<PrinterWifiEntry> FoundEntries() const;

    // The found list; its entries are the table's, under the same lock.
    PrinterWifiEntry* m_found[kFoundListSize] = {};
    int32_t m_foundCount = 0;

    const LanHostState& State() const { return m_state; }
    int SelectedCard() const { return m_card; }

private:
    friend class OnceSingleton<PrinterWIFI>;
    PrinterWIFI();
    // A copy of the first entry in use with `serial`.
    std::optional<PrinterWifiEntry> FirstInUse(uint32_t serial) const;

    LanHostState m_state;
    std::atomic<int32_t> m_card{0};
    std::unique_ptr<PrinterWifiEntry[]> m_entries;
};
