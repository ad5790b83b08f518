// The USB bus served over a Unix socket, as the window tests use it: the printer link's own
// code finds, opens and updates an emulated printer through it, a closed connection reads as
// an unplugged printer and a later search connects again, and a reply that comes after its
// call timed out is not taken for the next call's.

#include "platform/usb_socket_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "peers/printer_emulator/usb_socket_server.h"
#include "platform/usb_socket_records.h"
#include "printer/link/firmware_update.h"
#include "printer/link/link_commands.h"
#include "printer/link/link_transport.h"
#include "printer/printer_ctrl.h"
#include "support/rom_file.h"
#include "usb_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace peers = zq::peers;
namespace records = platform::usb_socket;

class UsbSocketBusTest : public zq::test::UsbFixture {
protected:
    void SetUp() override {
        UsbFixture::SetUp();
        m_server = std::make_unique<peers::UsbSocketServer>(m_bus, m_root.path() / "usb.sock");
        ASSERT_TRUE(m_server->Listening());
        platform::SetUsbBus(platform::MakeSocketUsbBus(m_server->Path().string()));
    }
    void TearDown() override {
        UsbTransport().Close();
        m_server.reset();
        UsbFixture::TearDown();
    }

    int Open(const std::string& serial = "1234567") {
        char list[4][kUsbSerialFieldSize];
        return UsbTransport().OpenDevice(4, list, serial.c_str());
    }

    std::unique_ptr<peers::UsbSocketServer> m_server;
};

TEST_F(UsbSocketBusTest, TheLinkFindsAndUpdatesThePrinterThroughTheSocket) {
    auto printer = AddPrinter("1234567");
    AddPrinter("7654321");
    char list[4][kUsbSerialFieldSize] = {};
    ASSERT_EQ(UsbTransport().OpenDevice(4, list, nullptr), 2);
    EXPECT_STREQ(list[0], "1234567");  // the serial number string descriptors came through
    EXPECT_STREQ(list[1], "7654321");
    ASSERT_EQ(Open(), 1);
    printer->ClearFrames();

    PrinterInfo record;
    record.m_nSystemType = 10005;
    record.m_nFirmwareVer = 331;
    SetLinkPrinterInfo(record);
    const zq::test::RomLayout rom;
    const auto bytes = zq::test::RomFile(rom);
    const fs::path path = m_root.path() / "printer.rom";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(UpdateROM(path.string()), 1);
    printer->WithState([&](peers::PrinterState& s) {
        ASSERT_EQ(s.romBlocks[6].size(), 2u);
        EXPECT_EQ(s.romBlocks[1][0], zq::test::Pattern(432, 1));
        EXPECT_EQ(s.romBlocks[4][0], zq::test::Pattern(288, 90));
        ASSERT_EQ(s.romPrograms.size(), 2u);
        EXPECT_EQ(s.romPrograms[0].size(), 4u);
    });
    EXPECT_EQ(m_server->Connections(), 1);
}

TEST_F(UsbSocketBusTest, AClosedConnectionIsAnUnpluggedPrinterUntilTheNextSearch) {
    auto printer = AddPrinter("1234567");
    ASSERT_EQ(Open(), 1);
    const auto data = zq::test::Pattern(10, 5);
    ASSERT_TRUE(WriteUpdateBuf(data.data(), 10));

    m_server->DropConnection();
    EXPECT_FALSE(WriteUpdateBuf(data.data(), 10));

    UsbTransport().Close();
    ASSERT_EQ(Open(), 1);
    EXPECT_TRUE(WriteUpdateBuf(data.data(), 10));
    EXPECT_EQ(m_server->Connections(), 2);
    printer->WithState([&](peers::PrinterState& s) { EXPECT_EQ(s.updateBuffer, data); });
}

// The connection goes at the third block save of an update, and a closed connection is the
// cable pulled and put back: the update fails, and the next exchanges link the printer again
// over a new connection.
TEST_F(UsbSocketBusTest, ALinkDroppedInTheUpdateIsLinkedAgainOverANewConnection) {
    auto printer = AddPrinter("1234567");
    printer->WithState([](peers::PrinterState& s) {
        s.firmwareNumber = 331;
        s.systemVariables[16] = 0;
    });
    m_server->OnClosed([printer] {
        printer->Unplug();
        printer->Plug();
    });
    // Counted on the server's thread, read on this one.
    std::atomic<int> saves{0};
    peers::UsbSocketServer* server = m_server.get();
    // Under the printer's lock: its server thread already runs.
    printer->WithState([&](peers::PrinterState&) {
        printer->Decoder().SetOpcodeHandler(
            'U', [&saves, server](const uint8_t* f, size_t, peers::PrinterState& s) {
                if (saves.fetch_add(1) + 1 == 3) {
                    server->DropConnection();
                    return peers::Replies{};
                }
                s.romBlocks[f[1]].push_back(s.updateBuffer);
                return peers::Replies{{1, 0, 0, 0, 6}};
            });
    });
    ASSERT_EQ(Open(), 1);
    PrinterInfo record;
    record.m_nSystemType = 10005;
    record.m_nFirmwareVer = 331;
    SetLinkPrinterInfo(record);
    const auto bytes = zq::test::RomFile(zq::test::RomLayout{});
    const fs::path path = m_root.path() / "printer.rom";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(UpdateROM(path.string()), 0);
    EXPECT_EQ(saves.load(), 3);

    EXPECT_EQ(GetFirmwareNumber(), 331);
    int32_t status = -1;
    EXPECT_EQ(GetPrinterStatus_Int(status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_server->Connections(), 2);
    EXPECT_EQ(UsbTransport().OpenSerial(), "1234567");
}

TEST_F(UsbSocketBusTest, NoServerMeansNoBus) {
    m_server.reset();
    std::vector<std::unique_ptr<platform::UsbDevice>> devices;
    EXPECT_FALSE(platform::GetUsbBus()->MatchDevices(0x4745, 10101, devices));
    EXPECT_TRUE(devices.empty());
}

// A server written by hand: it holds back the reply to the first call until that call has
// timed out, then answers the stale sequence number before the second call's own.
TEST(UsbSocketRecords, ALateReplyIsNotTakenForTheNextCall) {
    const fs::path path = fs::temp_directory_path() / ("zq-usb-late-" + std::to_string(getpid()) + ".sock");
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    int firstTimedOut[2];
    ASSERT_EQ(::pipe(firstTimedOut), 0);
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        auto reply = [&](uint32_t sequence, records::Record body) {
            records::Record out;
            out.U32(sequence).U8(0).Bytes(body.Data().data(), static_cast<int>(body.Data().size()));
            records::SendRecord(fd, out);
        };
        auto next = [&] {
            records::Record in;
            uint8_t call = 0;
            uint32_t sequence = 0, handle = 0;
            records::ReceiveRecord(fd, in);
            in.Take(call);
            in.Take(sequence);
            in.Take(handle);
            return sequence;
        };
        const uint32_t match = next();
        records::Record one;
        one.U32(1).U32(7).U16(0x4745).U16(10101).U16(1);
        reply(match, one);
        const uint32_t late = next();
        char byte = 0;
        (void)!::read(firstTimedOut[0], &byte, 1);
        records::Record stale;
        stale.I32(99);
        reply(late, stale);
        const uint32_t second = next();
        records::Record fresh;
        fresh.I32(2);
        reply(second, fresh);
        ::close(fd);
    });

    auto bus = platform::MakeSocketUsbBus(path.string(), 50);
    std::vector<std::unique_ptr<platform::UsbDevice>> devices;
    ASSERT_TRUE(bus->MatchDevices(0x4745, 10101, devices));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->ProductId(), 10101);
    int count = 0;
    EXPECT_EQ(devices[0]->GetConfigurationCount(count), platform::UsbStatus::kTimeout);
    (void)!::write(firstTimedOut[1], "x", 1);
    EXPECT_EQ(devices[0]->GetConfigurationValue(count), platform::UsbStatus::kOk);
    EXPECT_EQ(count, 2);
    server.join();
    ::close(listener);
    ::close(firstTimedOut[0]);
    ::close(firstTimedOut[1]);
    ::unlink(path.c_str());
}

}  // namespace
