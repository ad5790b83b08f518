/*
 * Runs the PrinterWIFI singleton against emulated printers on loopback, where AddPrinter(k,
 * serial) makes one at 127.0.0.k. A test adds its printers, calls StartAll, lets SearchPrinters
 * fill the entry table and the found list, then connects or looks entries up and checks return
 * codes, output arguments and the packets the emulators recorded. The instance is shared between
 * tests, so the selected card, the sockets and the table outlive a single search. Output arguments
 * start at values the call could not give, which shows whether it wrote them.
 */
#include "printer/printer_wifi.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "lan_fixture.h"
#include "printer/link/lan_socket.h"

namespace {

using zq::test::LanFixture;
using zq::test::Loopback;

class PrinterWifiTest : public LanFixture {
protected:
    // The only printer so far, at 127.0.0.2: locked and with a host of its own.
    void AddLockedPrinterFirst(uint32_t serial) {
        // AddPrinter serves here only to build a filled-in identity. The identity is a copy, so it
        // survives the clear that destroys the emulator. The clear also drops every printer added
        // earlier, so this helper has to run before any other AddPrinter.
        zq::peers::LanIdentity id = AddPrinter(2, serial).Identity();
        m_printers.clear();
        id.lockFlag = true;
        id.haveHostFlag = true;
        m_printers.push_back(std::make_unique<zq::peers::PrinterEmulator>(id));
    }
};

TEST_F(PrinterWifiTest, DiscoversTwoPrintersOnLoopback) {
    AddPrinter(2, 1001);
    AddPrinter(3, 1002, 301);
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();

    ASSERT_EQ(wifi->SearchPrinters(2), 2);
    // Keyed by serial because the order in the found list is not part of what is tested. The count
    // checks must come before the lookups: operator[] on a missing serial would insert a null
    // pointer, and the next arrow would follow it.
    std::map<uint32_t, PrinterWifiEntry*> bySerial;
    for (int i = 0; i < wifi->m_foundCount; ++i) bySerial[wifi->m_found[i]->Serial()] = wifi->m_found[i];
    ASSERT_EQ(bySerial.count(1001), 1u);
    ASSERT_EQ(bySerial.count(1002), 1u);
    EXPECT_EQ(bySerial[1001]->Address(), Loopback(2));
    EXPECT_EQ(bySerial[1002]->Address(), Loopback(3));
    EXPECT_EQ(bySerial[1002]->announce.SecondId(), 301);
    EXPECT_EQ(bySerial[1002]->announce.TypeCode(), 20003);
    EXPECT_EQ(bySerial[1002]->announce.Name(), u"Printer 3");
    EXPECT_EQ(bySerial[1001]->announce.PortNetworkOrder(), htons(m_port));
    EXPECT_EQ(bySerial[1001]->socket, -1);

    // The request each printer heard: 27 bytes naming this host's listening socket and reply port.
    const LanHostState& state = wifi->State();
    for (auto& printer : m_printers) {
        const auto packets = printer->Packets();
        ASSERT_GE(packets.size(), 1u);
        const auto& b = packets.front().bytes;
        ASSERT_EQ(b.size(), 27u);
        // Bytes 3 and 4 hold the packet type low byte first, here 0x1001, and the next byte is the
        // payload length: 0x12 is 18, and 9 header bytes + 18 = 27. The payload splits into 2 + 2
        // (port) + 4 (address) + 8 zeros + 2 (reply port).
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 9),
                  (std::vector<uint8_t>{0xF0, 0xF0, 0x00, 0x01, 0x10, 0x12, 0x00, 0x00, 0x00}));
        EXPECT_EQ(b[9], 0x00);
        EXPECT_EQ(b[10], 0x02);
        EXPECT_EQ(std::memcmp(&b[11], state.host.listenAddress + 2, 2), 0);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 13, b.begin() + 17), (std::vector<uint8_t>{127, 0, 0, 1}));
        for (int i = 17; i < 25; ++i) EXPECT_EQ(b[i], 0);
        EXPECT_EQ(std::memcmp(&b[25], &state.replyPort, 2), 0);
    }
    // The listening port in the request is the one the host really listens on.
    const int listenPort = LanLocalPort(state.listenSocket);
    // Compares the first two bytes of the int in memory, which are its low half on a little-endian
    // host. It holds only while LanLocalPort gives the port in the byte order the address field
    // uses.
    EXPECT_EQ(std::memcmp(state.host.listenAddress + 2, &listenPort, 2), 0);
}

TEST_F(PrinterWifiTest, ZeroPassesSendNothingAndKeepTheEntries) {
    auto& printer = AddPrinter(2, 77);
    StartAll();
    ASSERT_EQ(PrinterWIFI::instance()->SearchPrinters(1), 1);
    const size_t heard = printer.Packets().size();
    EXPECT_EQ(PrinterWIFI::instance()->SearchPrinters(0), 1);
    // Gives a wrongly sent request time to arrive; without the wait the counts could match merely
    // because a packet was still on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(printer.Packets().size(), heard);
}

TEST_F(PrinterWifiTest, MalformedAnnouncesAreIgnored) {
    // The wrong length fields, 127 and 129, lie on either side of 128, and the third printer sends
    // one byte too few. Each has a single fault, so a check that looks only at the field, or only
    // at the received size, still counts one printer and fails here.
    AddPrinter(2, 10).SetFaults({.announceLengthField = 127});
    AddPrinter(3, 11).SetFaults({.announceTruncateBy = 1});
    AddPrinter(4, 12).SetFaults({.announceLengthField = 129});
    StartAll();
    EXPECT_EQ(PrinterWIFI::instance()->SearchPrinters(1), 0);
}

TEST_F(PrinterWifiTest, TwentyPrintersFillTheTableButOnlyNineteenAreFound) {
    // k runs from 2 to 21, which makes twenty printers with serials 5002 to 5021.
    for (int k = 2; k < 22; ++k) AddPrinter(k, 5000 + static_cast<uint32_t>(k));
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    EXPECT_EQ(wifi->SearchPrinters(6), 19);
    int inUse = 0;
    int position = 0;
    PrinterWifiEntry* entry = nullptr;
    // NextEntry advances the position itself and returns -1 past the end. It also visits entries
    // that hold no printer, hence the inUse test.
    while (wifi->NextEntry(position, entry) != -1)
        if (entry->inUse) ++inUse;
    EXPECT_EQ(inUse, 20);
    // The twentieth in table order cannot be connected by serial.
    uint32_t missing = 0;
    // Each entry in use overwrites the serial, so the loop ends with the last one in table order.
    for (int i = 0; i < kLanTableSize; ++i) {
        const PrinterWifiEntry* e = wifi->State().table[i];
        if (e->inUse) missing = e->Serial();
    }
    int socket = -1;
    EXPECT_EQ(wifi->ConnectPrinterWithSystemSN(std::to_string(missing), socket), -600);
}

TEST_F(PrinterWifiTest, ConnectsWithoutPasswordAndSendsTheHostDescription) {
    auto& printer = AddPrinter(3, 4242);
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    ASSERT_EQ(wifi->SearchPrinters(1), 1);
    // Only four bytes are given; the language sets the other twelve to zero, and the loop over
    // payload bytes 22 to 33 checks that they travel as zeros.
    const uint8_t id[16] = {0x78, 0x56, 0x34, 0x12};
    // Host id and password are set on the instance and not passed to the connect call, so both
    // must be set before it.
    wifi->SetHostId(id);
    wifi->SetConnectPassword("");
    int socket = -1;
    ASSERT_EQ(wifi->ConnectPrinterWithSystemSN("4242", socket), 0);
    EXPECT_GT(socket, 0);
    EXPECT_TRUE(printer.Connected());
    int bySerial = -1;
    EXPECT_EQ(wifi->GetPrinterSocket(4242u, bySerial), 0);
    EXPECT_EQ(bySerial, socket);
    int byAddress = -2;
    EXPECT_EQ(wifi->GetPrinterSocket(127, 0, 0, 3, byAddress), 0);
    EXPECT_EQ(byAddress, socket);

    // Ends up as the last connect request heard, since each match replaces the one before. Its
    // size is 9 header bytes + 76 (0x4C) of payload = 85.
    std::vector<uint8_t> request;
    for (const auto& p : printer.Packets())
        if (p.type == 0x1002) request = p.bytes;
    ASSERT_EQ(request.size(), 85u);
    EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.begin() + 9),
              (std::vector<uint8_t>{0xF0, 0xF0, 0x00, 0x02, 0x10, 0x4C, 0x00, 0x00, 0x00}));
    const uint8_t* payload = request.data() + 9;
    EXPECT_EQ(std::vector<uint8_t>(payload + 18, payload + 22),
              (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    for (int i = 22; i < 34; ++i) EXPECT_EQ(payload[i], 0);
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    char name[32] = {};
    // A node name of 32 bytes or more fills the field without a terminator; a shorter one is
    // padded with the zeros already in the buffer.
    std::memcpy(name, u.nodename, strnlen(u.nodename, 32));
    EXPECT_EQ(std::memcmp(payload + 34, name, 32), 0);
    // Payload bytes 66 to 75 follow the 32-byte name and begin with the password, so an empty
    // password leaves them all zero.
    for (int i = 66; i < 76; ++i) EXPECT_EQ(payload[i], 0);
    close(socket);
}

TEST_F(PrinterWifiTest, PasswordTravelsButIsNeverLogged) {
    auto& printer = AddPrinter(2, 99);
    zq::peers::LanIdentity id = printer.Identity();
    // The clear destroys the emulator that `printer` refers to, so from here on the replacement is
    // reached through m_printers[0].
    m_printers.clear();
    id.password = "Zq7secre";
    m_printers.push_back(std::make_unique<zq::peers::PrinterEmulator>(id));
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();

    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(wifi->SearchPrinters(1), 1);
    int socket = -1;
    wifi->SetConnectPassword("wrong");
    // Both results are kept in variables and checked after the capture has ended, so that a
    // failure message of these checks does not land in the captured text.
    const int refused = wifi->ConnectPrinterWithSystemSN("99", socket);
    wifi->SetConnectPassword("Zq7secretAndMore");  // only the first 8 bytes travel
    const int accepted = wifi->ConnectPrinterWithSystemSN("99", socket);
    const std::string logged =
        ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(refused, -603);
    ASSERT_EQ(accepted, 0);
    // The eight-byte form is a prefix of the longer password set above, so this one search finds
    // either of them in the log.
    EXPECT_EQ(logged.find("Zq7secre"), std::string::npos);
    EXPECT_EQ(logged.find("wrong"), std::string::npos);
    std::vector<uint8_t> last;
    for (const auto& p : m_printers[0]->Packets())
        if (p.type == 0x1002) last = p.bytes;
    ASSERT_EQ(last.size(), 85u);
    // 9 header bytes + payload offset 66: the password sits in bytes 75 to 82 of the 85. The loop
    // above kept the last request, the accepted one.
    EXPECT_EQ(std::memcmp(last.data() + 9 + 66, "Zq7secre", 8), 0);
    close(socket);
}

// A status the printer answers to a connect request, with the code the caller gets. The codes run
// in step with the statuses: -(status + 330), so 272 gives -602 and 276 gives -606.
struct Refusal {
    uint16_t status;
    int expected;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints the parameter.
// Without it the struct would be shown as raw bytes, padding included.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << "status " << c.status;
}

class PrinterWifiRefusal : public LanFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PrinterWifiRefusal, StatusMapsToCode) {
    AddPrinter(2, 31).SetFaults({.refusalStatus = GetParam().status});
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    ASSERT_EQ(wifi->SearchPrinters(1), 1);
    // The chain is compared whole below, so codes left by earlier calls have to go first. For
    // status 272 the expected text is then (602.602).
    CErrorCode::instance()->Clear();
    // A refused connect must leave the caller's socket variable as it was; 12345 makes any write
    // to it visible.
    int socket = 12345;
    EXPECT_EQ(wifi->ConnectPrinterWithSystemSN("31", socket), GetParam().expected);
    EXPECT_EQ(socket, 12345);
    // Reported under both operations, innermost first.
    const std::wstring code = std::to_wstring(-GetParam().expected);
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(3), L"(" + code + L"." + code + L")");
    EXPECT_EQ(m_printers[0]->ConnectionsMade(), 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrinterWifiRefusal,
                         ::testing::Values(Refusal{272, -602}, Refusal{273, -603}, Refusal{274, -604},
                                           Refusal{275, -605}, Refusal{276, -606}),
                         [](const auto& info) { return "status" + std::to_string(info.param.status); });

TEST_F(PrinterWifiTest, SilentPrinterGivesNoConnection) {
    AddPrinter(2, 8).SetFaults({.neverConnect = true});
    StartAll();
    ASSERT_EQ(PrinterWIFI::instance()->SearchPrinters(1), 1);
    int socket = -1;
    EXPECT_EQ(PrinterWIFI::instance()->ConnectPrinterWithSystemSN("8", socket), -606);
}

TEST_F(PrinterWifiTest, LookupsBySerialAndAddress) {
    // Must come before AddPrinter(3), because the helper empties m_printers.
    AddLockedPrinterFirst(123);
    AddPrinter(3, 456);
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    ASSERT_EQ(wifi->SearchPrinters(2), 2);

    uint32_t serial = 0;
    EXPECT_EQ(wifi->GetPrinterSNWithIP(127, 0, 0, 3, serial), 0);
    EXPECT_EQ(serial, 456u);
    EXPECT_EQ(wifi->GetPrinterSNWithIP(127, 0, 0, 9, serial), -609);
    // Parts are compared as numbers: one outside 0..255 names no printer.
    serial = 0;
    // The low byte of 383 is 127 and that of -253 is 3, so parts narrowed to a byte before the
    // comparison would match the real printer at 127.0.0.3.
    EXPECT_EQ(wifi->GetPrinterSNWithIP(127 + 256, 0, 0, 3, serial), -609);
    EXPECT_EQ(wifi->GetPrinterSNWithIP(127, 0, 0, 3 - 256, serial), -609);
    EXPECT_EQ(serial, 0u);

    int socket = -1;
    EXPECT_EQ(wifi->ConnectPrinterWithSystemSN("0123", socket), -600);  // no leading zeros
    EXPECT_EQ(wifi->ConnectPrinterWithSystemSN("", socket), -600);
    // The two lookups differ for a printer that was heard but not connected: by serial the result
    // is -607, by address it is 0 with the socket set to -1. A caller using the address must check
    // the socket as well as the code.
    EXPECT_EQ(wifi->GetPrinterSocket(123u, socket), -607);  // heard but not connected
    EXPECT_EQ(wifi->GetPrinterSocket(127, 0, 0, 8, socket), -607);
    EXPECT_EQ(wifi->GetPrinterSocket(127, 0, 256, 3, socket), -607);
    socket = 9;
    EXPECT_EQ(wifi->GetPrinterSocket(127, 0, 0, 3, socket), 0);
    EXPECT_EQ(socket, -1);  // heard, not connected

    std::wstring name = L"x";
    EXPECT_EQ(wifi->GetPrinterHostname(123, name), 0);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(wifi->GetPrinterHostname(999, name), -608);

    bool flag = false;
    EXPECT_EQ(wifi->GetPrinterLockFlag(123, flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(wifi->GetPrinterHaveHostFlag(456, flag), 0);
    EXPECT_FALSE(flag);
    flag = true;
    // An unknown serial still returns 0 for the flags, so the caller sees no error and must set
    // the flag to a sensible default beforehand.
    EXPECT_EQ(wifi->GetPrinterLockFlag(999, flag), 0);
    EXPECT_TRUE(flag);  // untouched

    int none = 0;
    EXPECT_EQ(wifi->ConnectPrinter(nullptr, none), -601);
}

// The program's page requests read the table while a search writes it: the readers see each printer as it
// announced itself or not at all, never a half-written entry (the thread-checked build reports any access
// without the table's lock).
TEST_F(PrinterWifiTest, LookupsWhileASearchWritesTheTable) {
    AddLockedPrinterFirst(321);
    AddPrinter(3, 654);
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    wifi->UpdateFoundList();  // the printers of earlier tests are forgotten: none is found yet
    ASSERT_EQ(wifi->m_foundCount, 0);

    // Each lookup loops on a thread of its own, so that no other lookup's lock orders it
    // after the search's writes.
    std::atomic<bool> searched{false};
    // A plain bool is enough, since only the thread running the first lookup touches it.
    bool heardLocked = false;
    const std::vector<std::function<void()>> lookups = {
        [&] {
            // Once heard, the printer stays heard with its flags through the rest of the search.
            bool locked = false, haveHost = false;
            EXPECT_EQ(wifi->GetPrinterLockFlag(321, locked), 0);
            EXPECT_EQ(wifi->GetPrinterHaveHostFlag(321, haveHost), 0);
            EXPECT_TRUE(locked || !heardLocked);
            // The search may store the announce between the two calls above, so no lock flag with
            // a host flag is a legal pair. The reverse is not, because the lock flag is read
            // first; hence an implication and not an equality.
            EXPECT_TRUE(haveHost || !locked);
            heardLocked = heardLocked || locked;
        },
        [&] {
            uint32_t serial = 0;
            if (wifi->GetPrinterSNWithIP(127, 0, 0, 3, serial) == 0) {
                EXPECT_EQ(serial, 654u);
            }
        },
        [&] {
            int socket = 0;
            EXPECT_EQ(wifi->GetPrinterSocket(321u, socket), -607);  // heard at most, never connected
            std::wstring name;
            wifi->GetPrinterHostname(654, name);
        },
        [&] {
            // A copy is one whole entry: its serial and flags from the same announce.
            for (const PrinterWifiEntry& entry : wifi->FoundEntries()) {
                const bool first = entry.Serial() == 321;
                EXPECT_TRUE(first || entry.Serial() == 654) << entry.Serial();
                EXPECT_EQ(entry.announce.LockFlag(), first);
                EXPECT_EQ(entry.announce.HaveHostFlag(), first);
            }
        },
    };
    // Sized before the threads start and never resized; each thread writes only its own element,
    // so the counters need no lock.
    std::vector<int> reads(lookups.size(), 0);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < lookups.size(); ++i)
        readers.emplace_back([&, i] {
            // The body runs before the test of the flag, so each lookup happens at least once even
            // if its thread starts after the search has ended.
            do {
                lookups[i]();
                ++reads[i];
            } while (!searched);
        });
    const int found = wifi->SearchPrinters(3);
    searched = true;
    // The join must come before the counters are read and before the first ASSERT: an early return
    // would destroy joinable threads, which ends the program.
    for (std::thread& reader : readers) reader.join();
    for (int n : reads) EXPECT_GE(n, 1);
    ASSERT_EQ(found, 2);
    bool locked = false;
    EXPECT_EQ(wifi->GetPrinterLockFlag(321, locked), 0);
    EXPECT_TRUE(locked);
    EXPECT_EQ(wifi->FoundEntries().size(), 2u);
}

TEST_F(PrinterWifiTest, EmptyFoundListGivesNoSerialMatch) {
    int socket = -1;
    // No search runs in this test, so the code is the one for a serial that is not in the found
    // list: an empty list is no separate error.
    EXPECT_EQ(PrinterWIFI::instance()->ConnectPrinterWithSystemSN("1", socket), -600);
}

TEST_F(PrinterWifiTest, SelectNetDeviceClosesSocketsAndForgetsPrinters) {
    AddPrinter(2, 5);
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    ASSERT_EQ(wifi->SearchPrinters(1), 1);
    // Kept because SelectNetDevice sets the field to -1. The number is tested soon afterwards,
    // since a descriptor opened in between could take it over.
    const int listening = wifi->State().listenSocket;
    ASSERT_GE(listening, 0);
    wifi->SelectNetDevice(0);
    EXPECT_EQ(wifi->State().listenSocket, -1);
    EXPECT_EQ(wifi->State().replySocket, -1);
    EXPECT_EQ(wifi->State().broadcastSocket, -1);
    EXPECT_FALSE(LanReadable(listening) || LanWritable(listening));  // closed
    wifi->UpdateFoundList();
    EXPECT_EQ(wifi->m_foundCount, 0);
    // The same printer comes back to the same entry.
    ASSERT_EQ(wifi->SearchPrinters(1), 1);
    // Compares pointers: the entry's storage is used again, not merely filled with equal values.
    EXPECT_EQ(wifi->m_found[0], wifi->State().table[0]);
}

TEST_F(PrinterWifiTest, CardWithoutAddressFailsInitButSearchGoesOn) {
    PrinterWIFI* wifi = PrinterWIFI::instance();
    wifi->SelectNetDevice(5);
    // The checks here are EXPECT and not ASSERT, so the last line always runs and the shared
    // instance does not stay on card 5 for later tests.
    EXPECT_EQ(wifi->InitSockets(), -1);
    EXPECT_EQ(wifi->SearchPrinters(1), 0);
    wifi->SelectNetDevice(0);
}

// Two entries share a serial (another second identifier); only the first in table order is
// connected. The lookup by serial gives that socket, not the later entry's -1.
TEST_F(PrinterWifiTest, SocketBySerialStopsAtTheConnectedEntry) {
    AddPrinter(2, 640, 300);
    AddPrinter(3, 640, 301);
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    ASSERT_EQ(wifi->SearchPrinters(2), 2);
    ASSERT_EQ(wifi->m_found[0]->Serial(), 640u);
    ASSERT_EQ(wifi->m_found[1]->Serial(), 640u);
    int socket = -1;
    ASSERT_EQ(wifi->ConnectPrinter(wifi->m_found[0], socket), 0);
    ASSERT_EQ(wifi->m_found[1]->socket, -1);

    // Differs from the -1 of the unconnected entry, so a failure shows whether the lookup went on
    // to the second entry or wrote nothing.
    int bySerial = -5;
    EXPECT_EQ(wifi->GetPrinterSocket(640u, bySerial), 0);
    EXPECT_EQ(bySerial, socket);
    close(socket);
}

}  // namespace

namespace {

// Another card chosen: the entries found on the old one are given up, and so is the found
// list, which must not keep naming them.
TEST_F(PrinterWifiTest, ChoosingACardEmptiesTheFoundList) {
    AddPrinter(2, 1201);
    StartAll();
    PrinterWIFI* wifi = PrinterWIFI::instance();
    ASSERT_EQ(wifi->SearchPrinters(1), 1);
    // Choosing the card that is already selected counts as a choice too. The list must be empty at
    // once, without the UpdateFoundList call of the earlier test.
    wifi->SelectNetDevice(wifi->SelectedCard());
    EXPECT_EQ(wifi->m_foundCount, 0);
    EXPECT_TRUE(wifi->FoundEntries().empty());
    int socket = -1;
    EXPECT_NE(wifi->ConnectPrinterWithSystemSN("1201", socket), 0);
    uint32_t serial = 0;
    EXPECT_NE(wifi->GetPrinterSNWithIP(127, 0, 0, 2, serial), 0);
}

}  // namespace
