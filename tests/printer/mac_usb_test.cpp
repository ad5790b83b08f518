#include "printer/link/mac_usb.h"

#include <thread>

#include "usb_fixture.h"

namespace {

namespace peers = zq::peers;
using zq::test::Bytes;
using zq::test::UsbFixture;

TEST(UsbProductTable, FiftyNineIdsInSearchOrder) {
    const uint16_t* ids = PrinterUsbProducts();
    std::vector<uint16_t> want = {1};
    for (int id = 10101; id <= 10121; ++id) want.push_back(static_cast<uint16_t>(id));
    for (int id = 10128; id <= 10137; ++id) want.push_back(static_cast<uint16_t>(id));
    for (int base : {11000, 12000, 13000})
        for (int id = base + 10; id <= base + 90; id += 10) want.push_back(static_cast<uint16_t>(id));
    ASSERT_EQ(want.size(), 59u);
    EXPECT_EQ(std::vector<uint16_t>(ids, ids + 59), want);
}

// No printer is attached to the build machines: the system bus finds none, and an exchange
// fails without touching any device.
TEST(SystemUsbBus, FindsNoPrinterAndExchangesFail) {
    platform::SetUsbBus(nullptr);
    MacUSB transport;
    MacUsbTimings fast = zq::test::FastUsbTimings();
    transport.SetTimings(fast);
    char serials[4][kUsbSerialFieldSize] = {};
    EXPECT_EQ(transport.OpenDevice(4, serials, nullptr), 0);
    EXPECT_EQ(transport.OpenDevice(4, serials, ""), 0);
    const uint8_t request[2] = {'v', 0};
    uint8_t reply[4];
    int length = 4;
    EXPECT_EQ(transport.GetResponse(request, reply, 2, length), 0);
    EXPECT_FALSE(transport.IsOpen());
}

class UsbTransportTest : public UsbFixture {};

TEST_F(UsbTransportTest, CountsPrintersWithoutOpeningAndListsTheirSerials) {
    AddPrinter("AAA", 13090);
    AddPrinter("BBB", 1);
    peers::UsbIdentity other;
    other.vendor = 0x1234;
    other.product = 1;
    m_bus->AddPrinter(other);
    char serials[4][kUsbSerialFieldSize] = {};
    EXPECT_EQ(UsbTransport().OpenDevice(4, serials, nullptr), 2);
    EXPECT_STREQ(serials[0], "BBB");  // product 1 is searched first
    EXPECT_STREQ(serials[1], "AAA");
    EXPECT_FALSE(UsbTransport().IsOpen());
    EXPECT_EQ(UsbTransport().OpenDevice(1, serials, nullptr), 1);
}

TEST_F(UsbTransportTest, OpensByExactSerialOrTheFirstForAnEmptyOne) {
    AddPrinter("AAA", 10121);
    AddPrinter("BBB", 10101);
    char serials[4][kUsbSerialFieldSize] = {};
    EXPECT_EQ(UsbTransport().OpenDevice(4, serials, "CCC"), 0);
    EXPECT_FALSE(UsbTransport().IsOpen());
    EXPECT_EQ(UsbTransport().OpenDevice(4, serials, ""), 1);
    EXPECT_EQ(UsbTransport().OpenSerial(), "BBB");
    EXPECT_EQ(UsbTransport().OpenDevice(4, serials, "AAA"), 1);
    EXPECT_EQ(UsbTransport().OpenSerial(), "AAA");
    EXPECT_EQ(UsbDeviceOpened.load(), 1);
}

TEST_F(UsbTransportTest, RefusesTwoConfigurationsAndABusyDevice) {
    peers::UsbIdentity two;
    two.serial = "TWO";
    two.configurations = 2;
    m_bus->AddPrinter(two);
    auto busy = AddPrinter("BUSY");
    busy->SetBusy(true);
    char serials[4][kUsbSerialFieldSize] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(UsbTransport().OpenDevice(4, serials, "TWO"), 0);
    EXPECT_EQ(UsbTransport().OpenDevice(4, serials, "BUSY"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("it has 2 configurations (we want 1)"), std::string::npos);
    EXPECT_NE(err.find("Exclusive error opening device"), std::string::npos);
    busy->SetBusy(false);
    EXPECT_EQ(UsbTransport().OpenDevice(4, serials, "BUSY"), 1);
}

TEST_F(UsbTransportTest, SerialNumberIsCutTo31Characters) {
    const std::string longSerial(40, '7');
    AddPrinter(longSerial);
    char serials[2][kUsbSerialFieldSize] = {};
    EXPECT_EQ(UsbTransport().OpenDevice(2, serials, nullptr), 1);
    EXPECT_EQ(std::string(serials[0]), std::string(31, '7'));
}

TEST_F(UsbTransportTest, RequestSizeLimit) {
    auto printer = OpenPrinter();
    Bytes big(2047, 'V');
    int length = 0;
    EXPECT_EQ(UsbTransport().GetResponse(big.data(), nullptr, 2047, length), 0);
    EXPECT_TRUE(printer->Frames().empty());
    big.resize(2046);
    printer->QueueReply({6});
    EXPECT_EQ(UsbTransport().GetResponse(big.data(), nullptr, 2046, length), 1);
    EXPECT_EQ(printer->Frames().size(), 1u);
}

TEST_F(UsbTransportTest, NoReplyIsReadAfterCAndSlash) {
    auto printer = OpenPrinter();
    for (uint8_t opcode : {'c', '/'}) {
        printer->QueueReply({1, 2, 3, 6});
        const uint8_t request[3] = {opcode, 0, 0};
        uint8_t reply[8] = {};
        int length = 8;
        EXPECT_EQ(UsbTransport().GetResponse(request, reply, 3, length), 1);
        EXPECT_EQ(printer->PendingReplies(), 1) << opcode;  // left unread
        EXPECT_EQ(reply[0], 0);
        uint8_t next[8];
        int nextLength = 8;
        EXPECT_EQ(UsbTransport().GetResponse(nullptr, next, 0, nextLength), 1);
    }
}

struct LengthCase {
    int asked;
    size_t sent;
    int got;
};

class ReplyLength : public UsbFixture, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ReplyLength, LowersToWhatArrivedNeverAboveTheAsk) {
    auto printer = OpenPrinter();
    Bytes reply(GetParam().sent, 0x41);
    printer->QueueReply(reply);
    const uint8_t request[2] = {'v', 1};
    uint8_t out[16] = {};
    int length = GetParam().asked;
    EXPECT_EQ(UsbTransport().GetResponse(request, out, 2, length), 1);
    EXPECT_EQ(length, GetParam().got);
    EXPECT_EQ(out[GetParam().got], 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyLength, ::testing::Values(LengthCase{4, 6, 4}, LengthCase{8, 5, 5}));

TEST_F(UsbTransportTest, ReadNextWithoutARequest) {
    auto printer = OpenPrinter();
    peers::UsbFaults faults;
    faults.staleReplies = 1;
    printer->SetFaults(faults);
    const uint8_t request[2] = {'v', 0};
    uint8_t reply[8] = {};
    int length = 8;
    ASSERT_EQ(UsbTransport().GetResponse(request, reply, 2, length), 1);
    EXPECT_EQ(length, 4);  // the stale one
    length = 8;
    EXPECT_EQ(UsbTransport().GetResponse(nullptr, reply, 0, length), 1);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(printer->Frames().size(), 1u);
    length = 8;
    EXPECT_EQ(UsbTransport().GetResponse(nullptr, reply, 0, length), 0);  // nothing left
}

TEST_F(UsbTransportTest, NoAnswerAndFailedWritesFail) {
    auto printer = OpenPrinter();
    peers::UsbFaults faults;
    faults.noAnswer = true;
    printer->SetFaults(faults);
    const uint8_t request[2] = {'v', 0};
    uint8_t reply[4];
    int length = 4;
    EXPECT_EQ(UsbTransport().GetResponse(request, reply, 2, length), 0);
    EXPECT_EQ(length, 0);
    faults = {};
    faults.failWrites = true;
    printer->SetFaults(faults);
    length = 4;
    EXPECT_EQ(UsbTransport().GetResponse(request, reply, 2, length), 0);
}

TEST_F(UsbTransportTest, LockTimeOutFailsWithoutTouchingTheDevice) {
    auto printer = OpenPrinter();
    printer->QueueReply({1, 6});
    // A Wi-Fi-module exchange holds the transport while it polls for its reply.
    MacUsbTimings slow = zq::test::FastUsbTimings();
    slow.asynReads = 100;
    slow.asynWait = std::chrono::milliseconds(5);
    UsbTransport().SetTimings(slow);
    peers::UsbFaults faults;
    faults.noAnswer = true;
    printer->SetFaults(faults);
    std::thread holder([] {
        const uint8_t scan[2] = {0x80, 0};
        uint8_t reply[64];
        int length = 64;
        UsbTransport().AsynResponse(scan, reply, 2, length);
    });
    while (printer->Frames().empty()) std::this_thread::yield();
    MacUsbTimings fast = zq::test::FastUsbTimings();
    UsbTransport().SetTimings(fast);
    const uint8_t request[2] = {'v', 0};
    uint8_t reply[4];
    int length = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(UsbTransport().GetResponse(request, reply, 2, length), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Timeout to lock Mutex in GetResponse()"),
              std::string::npos);
    holder.join();
    EXPECT_EQ(printer->Frames().size(), 1u);
}

TEST_F(UsbTransportTest, PollingExchangeWaitsForALateReply) {
    auto printer = OpenPrinter();
    peers::UsbFaults faults;
    faults.failedReads = 3;
    printer->SetFaults(faults);
    const uint8_t request[2] = {0x87, 0};
    uint8_t reply[64] = {};
    int length = 64;
    EXPECT_EQ(UsbTransport().AsynResponse(request, reply, 2, length), 1);
    EXPECT_EQ(reply[0], 0x87);
    faults.failedReads = 10;
    printer->SetFaults(faults);
    length = 64;
    EXPECT_EQ(UsbTransport().AsynResponse(request, reply, 2, length), 0);
}

TEST_F(UsbTransportTest, UnplugDuringAnExchangeFailsAndThePrinterComesBackByItsSerial) {
    auto first = AddPrinter("FIRST", 1);  // found first in product-id order
    auto mine = AddPrinter("MINE", 10101);
    char serials[4][kUsbSerialFieldSize];
    ASSERT_EQ(UsbTransport().OpenDevice(4, serials, "MINE"), 1);
    peers::UsbFaults faults;
    faults.unplugAtFrame = 1;
    mine->SetFaults(faults);
    const uint8_t request[2] = {'v', 0};
    uint8_t reply[4];
    int length = 4;
    EXPECT_EQ(UsbTransport().GetResponse(request, reply, 2, length), 0);
    // Unplugged: the next exchange does not fall back to another printer.
    length = 4;
    EXPECT_EQ(UsbTransport().GetResponse(request, reply, 2, length), 0);
    EXPECT_TRUE(first->Frames().empty());
    mine->SetFaults({});
    mine->Plug();
    length = 4;
    EXPECT_EQ(UsbTransport().GetResponse(request, reply, 2, length), 1);
    EXPECT_EQ(UsbTransport().OpenSerial(), "MINE");
    EXPECT_TRUE(first->Frames().empty());
    EXPECT_EQ(UsbTransport().Reopen(), 1);
    EXPECT_EQ(UsbTransport().OpenSerial(), "MINE");
}

TEST_F(UsbTransportTest, WithNothingRememberedTheFirstPrinterIsOpened) {
    AddPrinter("SECOND", 10128);
    auto first = AddPrinter("FIRST", 10101);
    const uint8_t request[2] = {'v', 0};
    uint8_t reply[4];
    int length = 4;
    EXPECT_EQ(UsbTransport().GetResponse(request, reply, 2, length), 1);
    EXPECT_EQ(first->Frames().size(), 1u);
}

TEST_F(UsbTransportTest, RawWritesAndReads) {
    auto printer = OpenPrinter();
    const uint8_t data[2] = {'v', 3};
    EXPECT_EQ(UsbTransport().WriteRaw(data, 2), 2);
    uint8_t out[2] = {};
    EXPECT_EQ(UsbTransport().ReadRaw(out, 2), 2);
    Bytes big(2047, 0);
    EXPECT_EQ(UsbTransport().WriteRaw(big.data(), 2047), 0);
}

TEST(PrintIOKitError, ExclusiveAccessIsACommonError) {
    testing::internal::CaptureStderr();
    MacUSB::PrintIOKitError("Could not open device", 0xE00002C5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not open device (0xE00002C5) IOKit common error 709(0x2C5) ");
    testing::internal::CaptureStderr();
    MacUSB::PrintIOKitError("x", 0xE0004051);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x (0xE0004051) USB error 81(0x51) ");
    testing::internal::CaptureStderr();
    MacUSB::PrintIOKitError("y", 0x00000005);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "y (0x00000005) error 5(0x5) from system 0(0x0) - subsytem 0(0x0) ");
}

}  // namespace
