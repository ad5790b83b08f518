/*
 * Checks how PrinterCtrl uploads task files, against an emulated printer that decodes each command
 * word. An upload reads the module version, then sends a header word (0x3C), block words (0x3E)
 * with length and checksum, and an end word (0x3D, or 0x3F within a multi-file job). The tests set
 * faults or variables in the emulator, run the upload and compare the returned code, the words
 * sent and the tasks stored. The block size follows the global TaskUploadBlockLevel, which an
 * upload can lower, so one upload affects the next.
 */
#include <zlib.h>

#include <fstream>
#include <random>

#include "printer/printer_ctrl.h"
#include "word_fixture.h"

namespace {

namespace peers = zq::peers;
using zq::test::Bytes;
using zq::test::Le32;
using zq::test::WordBytes;
using zq::test::WordFixture;

// The same size and seed give the same bytes again, so a failing case can be repeated.
Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(gen());
    return b;
}

class UploadTest : public WordFixture {
protected:
    std::wstring WriteTask(const std::string& name, const Bytes& bytes) {
        const auto path = m_root.path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.wstring();
    }
    // Variable 256 holds the module version that the upload reads first; it decides what the end
    // flag carries.
    void Version(int32_t v) {
        m_words->With([v](peers::WordState& s) { s.variables[256] = v; });
    }
    // The block words sent, in order.
    std::vector<Bytes> Blocks() const {
        std::vector<Bytes> out;
        for (const Bytes& w : Words())
            if (w[1] == 0x3E) out.push_back(w);
        return out;
    }
    TaskSendProgress m_progress;
};

TEST(TaskCrc, MatchesTheBitwiseChecksum) {
    // The first check compares zlib with the emulator's own bitwise routine, the second ties that
    // routine to the well-known CRC-32 check value. Together they rule out two implementations
    // that agree on a wrong result. The length 9 leaves out the string's terminator.
    const Bytes data = RandomBytes(4085, 7);
    EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())),
              peers::Crc32Bitwise(data.data(), data.size()));
    const char check[] = "123456789";
    EXPECT_EQ(peers::Crc32Bitwise(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
}

TEST_F(UploadTest, SingleTaskIsStoredByteForByteAndBecomesAJob) {
    const Bytes file = RandomBytes(3000, 1);
    // The highest version that still gets the plain end flag: it stays 1 although three copies are
    // asked for.
    Version(0x10501);
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("a.task", file), m_progress, 3), 0);
    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(s.tasks.size(), 1u);
    EXPECT_EQ(s.tasks[0].bytes, file);
    EXPECT_EQ(s.tasks[0].owner, "Ada");
    EXPECT_EQ(s.tasks[0].endFlag, 1);  // version not above 0x10501
    EXPECT_EQ(s.tasks[0].time.size(), 19u);
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);  // level 2: 1012, 1012, 976
    EXPECT_EQ(blocks[0].size(), 1022u);
    // A block word is two bytes of command, four of data length and four of checksum, both low
    // byte first, then the data. That makes 1012 + 10 = 1022 for a full block and 976 + 10 = 986
    // for the last.
    EXPECT_EQ(Bytes(blocks[0].begin() + 2, blocks[0].begin() + 6), Le32(1012));
    EXPECT_EQ(Bytes(blocks[0].begin() + 6, blocks[0].begin() + 10), Le32(crc32(0, file.data(), 1012)));
    EXPECT_EQ(blocks[2].size(), 986u);
    EXPECT_EQ(m_progress.scale.load(), 100);
    EXPECT_EQ(m_progress.percent.load(), 100);
    EXPECT_EQ(m_ctrl->m_sending.load(), 0u);

    std::string list;
    EXPECT_EQ(m_ctrl->GetPrintJobList(0, list), 0);
    EXPECT_NE(list.find("\"jobid\":1"), std::string::npos);
    // After the upload, variable 261 holds the number of the job made from the task.
    int32_t job = 0;
    EXPECT_EQ(m_ctrl->Wendlo_GetSysVar(261, job), 0);
    EXPECT_EQ(job, 1);
}

TEST_F(UploadTest, HeaderCarriesSizeTimeAndOwner) {
    SetJobOwnerName(std::wstring(40, L'o'));
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("b.task", RandomBytes(10, 2)), m_progress, 1), 0);
    const auto words = Words();
    ASSERT_GE(words.size(), 2u);
    const Bytes& header = words[1];  // after the version read
    ASSERT_EQ(header.size(), 70u);
    // The 70 bytes are 2 of command, 4 of file size, 32 more and a 32-byte owner field from byte
    // 38. The 40-letter name is cut to 30 letters and two zeros, while the 31-letter name below
    // goes whole with one zero after it.
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 6), WordBytes(0x3C, Le32(10)));
    EXPECT_EQ(std::string(header.begin() + 38, header.begin() + 70),
              std::string(30, 'o') + std::string(2, '\0'));
    SetJobOwnerName(std::wstring(31, L'p'));
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("b.task", RandomBytes(10, 2)), m_progress, 1), 0);
    EXPECT_EQ(m_words->Snapshot().tasks.back().owner, std::string(31, 'p'));
}

TEST_F(UploadTest, NewerModuleGetsTheCopiesInTheEndFlag) {
    Version(0x10502);
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("c.task", RandomBytes(100, 3)), m_progress, 3), 0);
    // One version above the limit, the flag is 64 + 3 copies = 67.
    EXPECT_EQ(m_words->Snapshot().tasks.at(0).endFlag, 67);
}

// A level and the data bytes of a full block at that level: 256 doubled once per level, less 12,
// so level 2 gives 1024 - 12 = 1012. Levels below 0 act as 0 and levels above 3 act as 3.
struct LevelCase {
    int level;
    size_t data;
};
class UploadLevels : public UploadTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(UploadLevels, UsbBlockSizeFollowsTheLevel) {
    TaskUploadBlockLevel = GetParam().level;
    // Longer than the largest block of 2036 bytes, so the first block is full at each level.
    const Bytes file = RandomBytes(5000, 4);
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("d.task", file), m_progress, 1), 0);
    const auto blocks = Blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].size(), GetParam().data + 10);
    EXPECT_EQ(m_words->Snapshot().tasks.at(0).bytes, file);
}

INSTANTIATE_TEST_SUITE_P(Table, UploadLevels,
                         ::testing::Values(LevelCase{-5, 244}, LevelCase{0, 244}, LevelCase{1, 500},
                                           LevelCase{2, 1012}, LevelCase{3, 2036}, LevelCase{7, 2036}));

TEST_F(UploadTest, EmptyFileSendsHeaderThenEnd) {
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("e.task", {}), m_progress, 1), 0);
    const auto words = Words();
    ASSERT_EQ(words.size(), 4u);  // version, header, end, exit variable 317
    EXPECT_EQ(Bytes(words[1].begin(), words[1].begin() + 6), WordBytes(0x3C, Le32(0)));
    EXPECT_EQ(words[2], (Bytes{0x45, 0x3D, 1}));
    // With no block acknowledged the scale stays at 0; a caller cannot wait for 100 to learn that
    // an empty file is done.
    EXPECT_EQ(m_progress.scale.load(), 0);
}

TEST_F(UploadTest, AnUnansweredBlockIsSentAgainAndLaterBlocksShrink) {
    peers::WordFaults f;
    // Leaves the second block unanswered once. After two blocks of 1012 bytes, 976 remain, which
    // is four of the 244-byte blocks. Only the running upload falls to the smallest size; the
    // stored level goes from 2 to 1.
    f.silentBlock = 2;
    f.silentTimes = 1;
    Faults(f);
    const Bytes file = RandomBytes(3000, 5);
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("f.task", file), m_progress, 1), 0);
    const auto blocks = Blocks();
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks[1], blocks[2]);          // the same word again
    EXPECT_EQ(blocks[3].size(), 244u + 10u);  // then the small blocks
    EXPECT_EQ(m_words->Snapshot().tasks.at(0).bytes, file);
    EXPECT_EQ(TaskUploadBlockLevel, 1);  // the next upload starts one level lower
}

// A failed block phase ends with the abandon flag; the printer's calm answer to that must not
// become a success.
struct BlockFault {
    const char* name;
    peers::WordFaults faults;
    int expected;
    uint8_t endFlag;  // 0: the upload was not abandoned
};

class BlockFaults : public UploadTest, public ::testing::WithParamInterface<BlockFault> {};

TEST_P(BlockFaults, EndInAFailureNeverASuccess) {
    Faults(GetParam().faults);
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("g.task", RandomBytes(3000, 6)), m_progress, 1),
              GetParam().expected);
    const peers::WordState s = m_words->Snapshot();
    EXPECT_TRUE(s.tasks.empty());
    // The end word is the last word, or the one before it when another word, such as the read of
    // the exit variable, follows.
    const Bytes end = s.words.back()[1] == 0x3D ? s.words.back() : s.words.at(s.words.size() - 2);
    if (GetParam().endFlag != 0) {
        EXPECT_EQ(end, (Bytes{0x45, 0x3D, GetParam().endFlag}));
    }
}

// Blocks count from 1. One silence is overcome by sending again; the table uses five, which makes
// the upload give up.
peers::WordFaults Silent(int block, int times) {
    peers::WordFaults f;
    f.silentBlock = block;
    f.silentTimes = times;
    return f;
}
peers::WordFaults Crc(int block) {
    peers::WordFaults f;
    f.badCrcBlock = block;
    return f;
}
// The place matters: without block 2 the upload is abandoned with -1600, without block 1 it ends
// the same way as a total of 0.
peers::WordFaults Lost(int block) {
    peers::WordFaults f;
    f.loseBlock = block;
    return f;
}
peers::WordFaults Total(int32_t total) {
    peers::WordFaults f;
    f.totalAnswer = total;
    return f;
}

// End flag 2 abandons the upload and 1 ends it normally. In the last two rows the normal end goes
// out, so the failure code comes from the printer's answer to it.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockFaults,
    ::testing::Values(BlockFault{"NeverAnswered", Silent(2, 5), -1600, 2},
                      BlockFault{"BadCrc", Crc(2), -1600, 2}, BlockFault{"LostBlock", Lost(2), -1600, 2},
                      BlockFault{"WrongTotal", Total(12), -1600, 2},
                      // A total of 0 ends the blocks as if complete; the printer then refuses.
                      BlockFault{"ZeroTotal", Total(0), peers::kIncompleteUpload, 1},
                      BlockFault{"FirstBlockLost", Lost(1), peers::kIncompleteUpload, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadTest, CancelStopsAfterTheAcknowledgedBlock) {
    // Set before the upload starts, yet one block still goes out: the flag is looked at only after
    // a block's answer. Three blocks would have been needed for 3000 bytes.
    m_progress.cancel.store(1);
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("h.task", RandomBytes(3000, 8)), m_progress, 1), -1602);
    EXPECT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(m_words->Snapshot().abandoned.size(), 1u);
}

TEST_F(UploadTest, HeaderAnswerOneGoesOnAndQuietEndsIt) {
    peers::WordFaults f;
    f.headerResult = 1;
    Faults(f);
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("i.task", RandomBytes(50, 9)), m_progress, 1), 0);
    f.headerResult = -700;
    Faults(f);
    // Words pile up over both uploads, so the blocks of the first must go before the check that
    // the second sent none.
    m_words->With([](peers::WordState& s) { s.words.clear(); });
    // A refusal of the header is returned unchanged and before any block, and it leaves the error
    // stack empty.
    EXPECT_EQ(m_ctrl->StartToSendTask(WriteTask("i.task", RandomBytes(50, 9)), m_progress, 1), -700);
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(Stack(), L"()");
}

TEST_F(UploadTest, MissingFileIsMinus1006) {
    EXPECT_EQ(m_ctrl->StartToSendTask(L"/nonexistent/x.task", m_progress, 1), -1006);
    EXPECT_NE(Log().find("[/nonexistent/x.task] (Task_SendTask)"), std::string::npos);
}

TEST_F(UploadTest, SeveralFilesBecomeOneJob) {
    const Bytes a = RandomBytes(1500, 10), b = RandomBytes(20, 11), c = RandomBytes(2100, 12);
    const std::vector<std::wstring> paths = {WriteTask("one.task", a), WriteTask("two.task", b),
                                             WriteTask("three.task", c)};
    EXPECT_EQ(m_ctrl->StartToSendMultiTasks(paths, m_progress), 0);
    // Sending several files only stores them; the job needs this separate call, with 3 tasks and 2
    // copies.
    EXPECT_EQ(m_ctrl->Job_CreateByTask(3, 2), 0);
    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(s.tasks.size(), 3u);
    EXPECT_EQ(s.tasks[0].bytes, a);
    EXPECT_EQ(s.tasks[1].bytes, b);
    EXPECT_EQ(s.tasks[2].bytes, c);
    EXPECT_EQ(s.tasks[1].name, "two.task");
    EXPECT_EQ(s.tasks[2].endFlag, 2);  // the index
    const std::string end = "two.task";
    // Within a multi-file job the end word carries the file's index from 0 and its name with a
    // closing zero, here index 1 for the second file.
    Bytes endWord = {0x45, 0x3F, 1};
    endWord.insert(endWord.end(), end.begin(), end.end());
    endWord.push_back(0);
    EXPECT_NE(std::find(s.words.begin(), s.words.end(), endWord), s.words.end());
    ASSERT_EQ(s.jobs.size(), 1u);
    EXPECT_EQ(s.jobs[0].taskIds, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(s.jobs[0].copies, 2);
    EXPECT_EQ(m_progress.percent.load(), 100);
    std::string list;
    EXPECT_EQ(m_ctrl->GetPrintJobList(0, list), 0);
    EXPECT_NE(list.find("\"name\":\"three.task\""), std::string::npos);
}

TEST_F(UploadTest, LaterFilesAreNotSentAfterOneFails) {
    const std::vector<std::wstring> paths = {WriteTask("one.task", RandomBytes(10, 1)),
                                             L"/nonexistent/two.task",
                                             WriteTask("three.task", RandomBytes(10, 3))};
    EXPECT_EQ(m_ctrl->StartToSendMultiTasks(paths, m_progress), -1006);
    // The first file stays stored: a later failure stops the sequence but does not undo what was
    // sent.
    EXPECT_EQ(m_words->Snapshot().tasks.size(), 1u);
}

TEST_F(UploadTest, JobCreationWordIsSixtyEightBytes) {
    EXPECT_EQ(m_ctrl->Job_CreateByTask(2, 4), 0);
    const Bytes word = Words().at(0);
    ASSERT_EQ(word.size(), 68u);
    // Task count and copies follow the command. Two 32-byte fields fill the rest, 4 + 32 + 32 =
    // 68, and the owner starts the second one at byte 36.
    EXPECT_EQ(Bytes(word.begin(), word.begin() + 4), (Bytes{0x45, 0x40, 2, 4}));
    EXPECT_EQ(std::string(word.begin() + 36, word.begin() + 39), "Ada");
}

}  // namespace
