/*
 * Commands are exchanged with an emulated printer over a real socket, and the tests check both the
 * frames it received and the replies handed back. A frame is a 9-byte header and the command; the
 * channel then reads until the end byte 0x06, except after '/' and 'c' commands, which get no
 * reply. GetWifiResponse returns 1 for success, -1 for a failed exchange or a missing socket, and
 * 0 when it sent nothing because of its arguments or a busy channel. One static mutex serves every
 * channel.
 */
#include "printer/link/cvh_wifi.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "frame_bytes.h"
#include "lan_fixture.h"
#include "printer/link/lan_socket.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zq::test::FrameHeader;
using zq::test::LanFixture;

// A channel over a real connect-back from an emulated printer on 127.0.0.2.
class CommandChannelTest : public LanFixture {
protected:
    void SetUp() override {
        LanFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for
        // here before the printers are used.
        if (HasFatalFailure()) return;
        m_printer = &AddPrinter(2, 700);
        StartAll();
        PrinterWIFI* wifi = PrinterWIFI::instance();
        // The search has to come first: connecting by serial number relies on the printer having
        // been found.
        ASSERT_EQ(wifi->SearchPrinters(1), 1);
        ASSERT_EQ(wifi->ConnectPrinterWithSystemSN("700", m_socket), 0);
        m_channel.SetSocket(m_socket);
        m_channel.SetReplyTimeout(3);
    }
    void TearDown() override {
        // The channel lets go of its socket before the base fixture takes the printers down.
        m_channel.CloseSocket();
        LanFixture::TearDown();
    }

    // The length goes in as the capacity and comes out as the number of bytes delivered, to which
    // the reply is cut. The 0xEE fill makes bytes that were counted but not written stand out.
    int Exchange(const Bytes& command, Bytes& reply, int capacity = 256) {
        reply.assign(static_cast<size_t>(capacity), 0xEE);
        int length = capacity;
        const int result =
            m_channel.GetWifiResponse(command.data(), reply.data(), static_cast<int>(command.size()), length);
        reply.resize(static_cast<size_t>(length));
        return result;
    }

    zq::peers::PrinterEmulator* m_printer = nullptr;
    int m_socket = -1;
    CVHWifi m_channel;
};

TEST_F(CommandChannelTest, ShortCommandTravelsPaddedInA73ByteFrame) {
    m_printer->QueueReply({0x10, 0x20, 0x30, 0x06});
    Bytes reply;
    ASSERT_EQ(Exchange({'v', 10}, reply), 1);
    EXPECT_EQ(reply, (Bytes{0x10, 0x20, 0x30, 0x06}));
    ASSERT_TRUE(m_printer->WaitForCommandFrames(1, std::chrono::seconds(2)));
    const Bytes frame = m_printer->CommandFrames()[0].bytes;
    // Two command bytes are padded to 64, and the header adds 9. The header names 64, the padded
    // length, not 2.
    ASSERT_EQ(frame.size(), 73u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9), FrameHeader(0x200E, 64));
    EXPECT_EQ(frame[9], 'v');
    EXPECT_EQ(frame[10], 10);
}

TEST_F(CommandChannelTest, LongCommandIsNotPadded) {
    Bytes command(100);
    for (size_t i = 0; i < command.size(); ++i) command[i] = static_cast<uint8_t>(i + 1);
    Bytes reply;
    ASSERT_EQ(Exchange(command, reply), 1);
    EXPECT_EQ(reply, (Bytes{0x06}));
    const Bytes frame = m_printer->CommandFrames()[0].bytes;
    // Commands above 64 bytes go as they are: 9 + 100 = 109.
    ASSERT_EQ(frame.size(), 109u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9), FrameHeader(0x200E, 100));
    EXPECT_EQ(Bytes(frame.begin() + 9, frame.end()), command);
}

TEST_F(CommandChannelTest, ProgramPacketsCarryTheCounterAndGetNoReply) {
    Bytes packet(62, 0x41);
    packet[0] = '/';
    packet[1] = 3;
    Bytes reply;
    ASSERT_EQ(Exchange(packet, reply), 1);
    // An empty reply with result 1 is the normal outcome for a program packet, so a caller must
    // not take it for a failure.
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(Exchange(packet, reply), 1);
    EXPECT_EQ(m_channel.GetPacketCounter(), 2);
    // The next command's reply is its own: nothing was read after the program packets.
    m_printer->QueueReply({0x55, 0x06});
    ASSERT_EQ(Exchange({'v', 0}, reply), 1);
    EXPECT_EQ(reply, (Bytes{0x55, 0x06}));

    ASSERT_TRUE(m_printer->WaitForCommandFrames(3, std::chrono::seconds(2)));
    const auto frames = m_printer->CommandFrames();
    for (uint32_t n = 0; n < 2; ++n) {
        const Bytes& f = frames[n].bytes;
        // 9 header bytes, 62 of the packet and 4 of the counter make 75; the length field counts
        // packet and counter, 66.
        ASSERT_EQ(f.size(), 75u);
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 9), FrameHeader(0x2010, 66));
        EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 71), packet);
        // The counter is sent low byte first and holds its value from before the send, so the
        // first packet carries 0.
        EXPECT_EQ(Bytes(f.begin() + 71, f.end()), (Bytes{static_cast<uint8_t>(n), 0, 0, 0}));
    }
}

// The largest commands fit the frame buffer whole; a program packet whose length field could
// not name it is refused before anything is sent.
TEST_F(CommandChannelTest, LargestCommandsTravelWhole) {
    // 65535 is the largest number the two-byte length field can hold.
    Bytes command(65535, 0x33);
    command[0] = 'v';
    Bytes reply;
    ASSERT_EQ(Exchange(command, reply), 1);
    Bytes program(65532, 0x44);
    program[0] = '/';
    // With its 4 counter bytes this packet would need a length of 65536. 65531 bytes, tried next,
    // just fit.
    EXPECT_EQ(Exchange(program, reply), 0);
    // A refused packet uses up no number, so the printer sees no gap in the count.
    EXPECT_EQ(m_channel.GetPacketCounter(), 0);
    program.resize(65531);
    ASSERT_EQ(Exchange(program, reply), 1);
    EXPECT_EQ(m_channel.GetPacketCounter(), 1);

    ASSERT_TRUE(m_printer->WaitForCommandFrames(2, std::chrono::seconds(2)));
    // Gives a frame that should not exist time to arrive before the frames are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto frames = m_printer->CommandFrames();
    ASSERT_EQ(frames.size(), 2u);
    const Bytes& f0 = frames[0].bytes;
    ASSERT_EQ(f0.size(), 65544u);
    EXPECT_EQ(Bytes(f0.begin(), f0.begin() + 9), FrameHeader(0x200E, 0xFFFF));
    EXPECT_EQ(Bytes(f0.begin() + 9, f0.end()), command);
    const Bytes& f1 = frames[1].bytes;
    ASSERT_EQ(f1.size(), 65544u);
    EXPECT_EQ(Bytes(f1.begin(), f1.begin() + 9), FrameHeader(0x2010, 0xFFFF));
    EXPECT_EQ(Bytes(f1.end() - 4, f1.end()), (Bytes{0, 0, 0, 0}));
}

TEST_F(CommandChannelTest, SaveBlockCommandGetsNoReply) {
    m_printer->QueueReply({0x99, 0x06});  // would be the answer if the channel read one
    Bytes reply;
    ASSERT_EQ(Exchange({'c', 1, 2}, reply), 1);
    // Reading a reply here would have returned the queued 0x99.
    EXPECT_TRUE(reply.empty());
}

TEST_F(CommandChannelTest, ReplyInPiecesIsCollectedUntilTheEndByte) {
    m_printer->SetFaults({.replyPieceSize = 3, .replyPieceDelay = std::chrono::milliseconds(15)});
    // The values jump from 5 to 7 because 6 is the end byte and would close the reply early.
    // Eleven bytes in pieces of three take four reads or more.
    m_printer->QueueReply({1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 0x06});
    Bytes reply;
    ASSERT_EQ(Exchange({'R', 0}, reply), 1);
    EXPECT_EQ(reply, (Bytes{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 0x06}));
}

TEST_F(CommandChannelTest, ReplyLongerThanTheCapacityDeliversTheCapacity) {
    m_printer->QueueReply({1, 2, 3, 4, 5, 0x06});
    Bytes reply;
    // The whole reply was received up to its end byte, so the exchange succeeds although two bytes
    // do not fit. Nothing tells the caller that the reply was cut.
    ASSERT_EQ(Exchange({'R', 0}, reply, 4), 1);
    EXPECT_EQ(reply, (Bytes{1, 2, 3, 4}));
    int length = 10;
    m_printer->QueueReply({8, 0x06});
    const uint8_t command[] = {'v', 1};
    // Without a reply buffer the length still reports the two bytes received.
    EXPECT_EQ(m_channel.GetWifiResponse(command, nullptr, 2, length), 1);
    EXPECT_EQ(length, 2);
}

TEST_F(CommandChannelTest, ReplyWithoutEndByteFailsButIsDelivered) {
    // One second keeps the test short, because the missing end byte is only noticed when the time
    // runs out.
    m_channel.SetReplyTimeout(1);
    m_printer->SetFaults({.dropEndByte = true});
    m_printer->QueueReply({1, 2, 3, 0x06});
    Bytes reply;
    EXPECT_EQ(Exchange({'v', 3}, reply), -1);
    // The bytes that did come are handed over together with the -1, so a nonzero length is no sign
    // of success.
    EXPECT_EQ(reply, (Bytes{1, 2, 3}));
    EXPECT_EQ(m_channel.GetLastErrorText(), "GetWifiResponse(): RecvData error\n");
}

TEST_F(CommandChannelTest, ShortReplyFails) {
    m_channel.SetReplyTimeout(1);
    m_printer->SetFaults({.shortReplyBytes = 2});
    m_printer->QueueReply({1, 2, 3, 0x06});
    Bytes reply;
    EXPECT_EQ(Exchange({'v', 3}, reply), -1);
    EXPECT_EQ(reply, (Bytes{1, 2}));
}

TEST_F(CommandChannelTest, NoAnswerWithZeroTimeOut) {
    m_channel.SetReplyTimeout(0);
    m_printer->SetFaults({.noAnswer = true});
    Bytes reply;
    EXPECT_EQ(Exchange({'v', 3}, reply), -1);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(m_channel.GetLastErrorText(), "GetWifiResponse(): Recv 0 data.\n");
    ASSERT_TRUE(m_printer->WaitForCommandFrames(1, std::chrono::seconds(2)));
    EXPECT_EQ(m_printer->CommandFrames().size(), 1u);  // one frame sent, no retry
}

TEST_F(CommandChannelTest, DroppedConnectionFailsWithoutSignal) {
    m_channel.SetReplyTimeout(1);
    m_printer->SetFaults({.dropAfterFrames = 1});
    Bytes reply;
    EXPECT_EQ(Exchange({'v', 3}, reply), -1);
    EXPECT_FALSE(m_printer->Connected());
    // Later commands on the dead connection fail too; SIGPIPE would have ended the process.
    m_channel.SetReplyTimeout(0);
    EXPECT_EQ(Exchange({'v', 4}, reply), -1);
    EXPECT_EQ(Exchange({'v', 5}, reply), -1);
}

// A printer that closes the connection never sends the rest of the reply: the exchange ends
// there, not when the reply time-out (here a minute) runs out.
TEST_F(CommandChannelTest, ConnectionClosedByThePrinterEndsTheWaitForTheReply) {
    m_channel.SetReplyTimeout(60);
    m_printer->SetFaults({.dropAfterFrames = 1});
    Bytes reply;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange({'v', 3}, reply), -1);
    // The time-out is long on purpose: ending sooner can only come from noticing the closed
    // connection.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(m_channel.GetLastErrorText(), "GetWifiResponse(): Recv 0 data.\n");
    EXPECT_FALSE(m_printer->Connected());
}

TEST_F(CommandChannelTest, InvalidArgumentsAttemptNothing) {
    int length = 4;
    uint8_t reply[4];
    const uint8_t command[] = {'v'};
    EXPECT_EQ(m_channel.GetWifiResponse(nullptr, reply, 1, length), 0);
    EXPECT_EQ(m_channel.GetWifiResponse(command, reply, 0, length), 0);
    // 65536 is one more than the length field can name. The pointer is never read that far, since
    // the length is refused first.
    EXPECT_EQ(m_channel.GetWifiResponse(command, reply, 65536, length), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(m_printer->CommandFrames().empty());
}

TEST_F(CommandChannelTest, BusyChannelGivesUpAfterAboutOneSecond) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        // Stands in for another exchange in progress. Waiting on the condition variable releases m
        // but keeps the channel mutex held.
        std::lock_guard<std::mutex> channel(CVHWifi::ChannelMutex());
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // Without this wait the exchange could start before the holder has the mutex, and would
        // then succeed.
        cv.wait(lock, [&] { return held; });
    }
    Bytes reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange({'v', 1}, reply), 0);
    // The limit lies a little under one second to leave room for timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_TRUE(m_printer->CommandFrames().empty());
}

TEST_F(CommandChannelTest, CloseWithdrawsTheDescriptorBeforeClosingIt) {
    const int old = m_channel.GetSocket();
    // The result is the descriptor that was closed, or -1 when there was none, as the second close
    // below shows.
    EXPECT_EQ(m_channel.CloseSocket(), old);
    EXPECT_EQ(m_channel.GetSocket(), -1);
    // The system hands the number out again; no printer command may reach the new owner.
    int pair[2];
    // New descriptors take the lowest free numbers, so one of the pair is likely to get the old
    // socket's number.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Bytes reply;
    EXPECT_EQ(Exchange({'v', 1}, reply), -1);
    EXPECT_EQ(m_channel.GetLastErrorText(), "GetWifiResponse(): INVALID_SOCKET\n");
    uint8_t byte;
    // With MSG_DONTWAIT, -1 means that no byte is waiting, so the command was not written to
    // either end.
    for (int fd : pair) EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), -1);
    close(pair[0]);
    close(pair[1]);
    EXPECT_EQ(m_channel.CloseSocket(), -1);
}

TEST_F(CommandChannelTest, CloseDuringAnExchangeEndsItFirst) {
    m_channel.SetReplyTimeout(5);
    m_printer->SetFaults({.noAnswer = true});
    // 2 is no result of an exchange, so the -1 checked later must have been stored by the thread.
    std::atomic<int> result{2};
    std::thread exchange([&] {
        Bytes reply;
        result = Exchange({'v', 9}, reply);
    });
    // The frame's arrival shows that the exchange is under way and waiting for its reply when the
    // close comes.
    ASSERT_TRUE(m_printer->WaitForCommandFrames(1, std::chrono::seconds(2)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_GE(m_channel.CloseSocket(), 0);
    exchange.join();
    EXPECT_EQ(result.load(), -1);
    // Less than the 5-second reply time-out, so it was the close that ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(CommandChannel, NoSocketFailsAtOnceWithoutTheMutex) {
    CVHWifi channel;
    // With the mutex taken, -1 instead of the busy result 0 shows that the socket is checked
    // before the lock is tried.
    std::lock_guard<std::mutex> held(CVHWifi::ChannelMutex());
    const uint8_t command[] = {'v', 0};
    int length = 0;
    EXPECT_EQ(channel.GetWifiResponse(command, nullptr, 2, length), -1);
    EXPECT_EQ(channel.GetLastErrorText(), "GetWifiResponse(): INVALID_SOCKET\n");
    EXPECT_EQ(channel.GetReplyTimeout(), 5);
    EXPECT_EQ(channel.GetPacketCounter(), 0);
}

}  // namespace
