// The shared rewrite of the user's files: temporary beside the target, synced, renamed; the
// old file whole after every kind of failure; leftovers of a killed write removed at start.

#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/text_conversions.h"
#include "support/file_text.h"
#include "support/rewrite_faults.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;
using zq::test::ReadFileText;
using zq::test::RewriteFault;

// Writes directly, not through the code under test, so that the starting state does not depend on
// it.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

unsigned Mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Keeps the permission bits with set-user, set-group and sticky, and removes the file type.
    return st.st_mode & 07777;
}

class ReplaceFile : public ::testing::Test {
protected:
    // The fault hook is process-wide; left in place it would make rewrites in later tests fail.
    void TearDown() override { SetReplaceFileFault(nullptr); }
    zq::test::TempDataRoot m_root;
    fs::path Dir() const { return m_root.path(); }
};

TEST_F(ReplaceFile, ReplacesWholeKeepsTheModeAndLeavesNoTemporary) {
    const fs::path target = Dir() / "user.fmd";
    Put(target, "old text");
    // Sets 0640 explicitly. The rewrite creates a new file and renames it, so the mode survives
    // only if it is carried over on purpose.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Bigger than the stream's buffer, so that it is written in more than one piece.
    const std::string text(3 << 20, 'n');
    ASSERT_TRUE(ReplaceFileContents(target.string(), text));
    EXPECT_EQ(ReadFileText(target), text);
    EXPECT_EQ(Mode(target), 0640u);
    EXPECT_EQ(zq::test::CountTemporaries(Dir()), 0);

    // A new file gets the usual mode; a named mode wins.
    ASSERT_TRUE(ReplaceFileContents((Dir() / "new.txt").string(), "n"));
    // Only the owner's bits are compared, because those of group and others depend on the umask of
    // the process.
    EXPECT_EQ(Mode(Dir() / "new.txt") & 0600u, 0600u);
    ASSERT_TRUE(ReplaceFileContents((Dir() / "secret").string(), "s", 0600));
    EXPECT_EQ(Mode(Dir() / "secret"), 0600u);
}

TEST_F(ReplaceFile, ALinkKeepsPointingAtTheRewrittenFile) {
    Put(Dir() / "real" / "model.stl", "old");
    fs::create_symlink(Dir() / "real" / "model.stl", Dir() / "link.stl");
    // The rename has to happen at the file the link leads to. Renaming onto the link itself would
    // turn it into a plain file and leave model.stl with the old text.
    ASSERT_TRUE(ReplaceFileContents((Dir() / "link.stl").string(), "new"));
    EXPECT_TRUE(fs::is_symlink(Dir() / "link.stl"));
    EXPECT_EQ(ReadFileText(Dir() / "real" / "model.stl"), "new");
}

TEST_F(ReplaceFile, AFolderIsNeverReplacedAndAMissingFolderFails) {
    fs::create_directories(Dir() / "folder");
    EXPECT_FALSE(ReplaceFileContents((Dir() / "folder").string(), "x"));
    EXPECT_TRUE(fs::is_directory(Dir() / "folder"));
    // Missing parent folders are not created by the rewrite.
    EXPECT_FALSE(ReplaceFileContents((Dir() / "no" / "such" / "f").string(), "x"));
}

// A pipe or a device in the target's place is refused at once: nothing opens it (which would
// wait for a reader) and no rename swaps it for a plain file.
TEST_F(ReplaceFile, APipeIsNeitherOpenedNorReplaced) {
    const fs::path fifo = Dir() / "model.stl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link leads to the pipe, so the check has to look at the final target and not at the
    // link's own type.
    fs::create_symlink(fifo, Dir() / "link.stl");
    EXPECT_FALSE(ReplaceFileContents(fifo.string(), "new"));
    EXPECT_FALSE(ReplaceFileContents((Dir() / "link.stl").string(), "new"));
    Put(Dir() / "source", "copied");
    EXPECT_FALSE(CopyFileReplacing((Dir() / "source").string(), fifo.string()));
    // The stream class must refuse too: it is not open, and Commit on it reports failure and does
    // not touch the target.
    ReplacementFile file(fifo.string());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Commit());
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(Dir() / "link.stl"));
    EXPECT_EQ(zq::test::CountTemporaries(Dir()), 0);
}

TEST_F(ReplaceFile, ADeviceIsNeitherWrittenThroughNorReplaced) {
    const fs::path device = Dir() / "null";
    // The null device's numbers, made in the test's own folder (needs the right to make nodes).
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    EXPECT_FALSE(ReplaceFileContents(device.string(), "new"));
    // The copy goes through its own function, so it is tested separately from the rewrite.
    Put(Dir() / "source", "copied");
    EXPECT_FALSE(CopyFileReplacing((Dir() / "source").string(), device.string()));
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(zq::test::CountTemporaries(Dir()), 0);
}

TEST_F(ReplaceFile, SeekingStreamWritesWhereItIsTold) {
    const fs::path target = Dir() / "task.tsk";
    ReplacementFile file(target.string());
    ASSERT_TRUE(file.IsOpen());
    std::fputs("AAAAAAAA", file.Stream());
    // Goes back to offset 2 of the eight A characters; the two B overwrite bytes 2 and 3, which
    // gives AABBAAAA. The length stays 8, as the position at the end shows.
    ASSERT_EQ(std::fseek(file.Stream(), 2, SEEK_SET), 0);
    std::fputs("BB", file.Stream());
    ASSERT_EQ(std::fseek(file.Stream(), 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(file.Stream()), 8);
    // Until Commit the text exists in the temporary only, so a reader never meets a half-written
    // target.
    EXPECT_FALSE(fs::exists(target)) << "nothing before the commit";
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileText(target), "AABBAAAA");
}

TEST_F(ReplaceFile, AnAbandonedReplacementLeavesTheOldFile) {
    const fs::path target = Dir() / "model.info";
    Put(target, "[old]\n");
    {
        // The inner block ends the object's life without a Commit. Its destructor has to remove
        // the temporary and leave the target alone.
        ReplacementFile file(target.string());
        ASSERT_TRUE(file.Write("[new"));
        EXPECT_TRUE(fs::exists(file.TemporaryPath()));
    }
    EXPECT_EQ(ReadFileText(target), "[old]\n");
    EXPECT_EQ(zq::test::CountTemporaries(Dir()), 0);
}

// Each fault against each of the shared writers of this folder.
struct CommonWriter {
    const char* name;
    const char* file;
    // Takes the target path and hides the different return conventions of the writers.
    std::function<bool(const fs::path&)> rewrite;
};
void PrintTo(const CommonWriter& w, std::ostream* os) {
    *os << w.name;
}

// Takes folder and fault clean-up from ReplaceFile and adds the pair of writer and fault as
// parameter.
class CommonRewriteFaults : public ReplaceFile,
                            public ::testing::WithParamInterface<std::tuple<CommonWriter, RewriteFault>> {};

TEST_P(CommonRewriteFaults, OldFileStaysWhole) {
    const auto& [writer, fault] = GetParam();
    const fs::path target = Dir() / writer.file;
    // The old text is long and consists of one letter, so a shortened or mixed file is easy to
    // tell from it.
    Put(target, std::string(5000, 'o') + "\n");
    // The writer is passed as a function, because the fault has to be in place before it runs.
    zq::test::ExpectOldFileSurvives(target, fault, [&] { return writer.rewrite(target); });
}

// Combine runs each writer against each fault. WriteStringToFile and WriteFile return 0 on success
// and are compared with it, while the other two already return a bool.
INSTANTIATE_TEST_SUITE_P(
    Writers, CommonRewriteFaults,
    ::testing::Combine(
        ::testing::Values(
            CommonWriter{
                "ReplaceFileContents", "a.bin",
                [](const fs::path& p) { return ReplaceFileContents(p.string(), std::string(9000, 'n')); }},
            CommonWriter{"WriteStringToFile", "model.info",
                         [](const fs::path& p) {
                             return WriteStringToFile(StringToWString(p.string()), L"[]", true) == 0;
                         }},
            CommonWriter{"WriteFile", "records",
                         [](const fs::path& p) {
                             return WriteFile(StringToWString(p.string()), {L"one", L"two"}, true) == 0;
                         }},
            CommonWriter{"CopyFileReplacing", "vendor.fmd",
                         [](const fs::path& p) {
                             // The source lies in a folder of its own beside the target, and is
                             // written anew by the function before it copies.
                             const fs::path source = p.parent_path() / "download" / "vendor.fmd";
                             fs::create_directories(source.parent_path());
                             std::ofstream(source) << std::string(7000, 'v');
                             return CopyFileReplacing(source.string(), p.string());
                         }}),
        ::testing::ValuesIn(zq::test::kAllRewriteFaults)),
    [](const auto& info) {
        // Joins both names, since GoogleTest needs a unique name for every instance of the suite.
        return std::string(std::get<0>(info.param).name) + "_" + RewriteFaultName(std::get<1>(info.param));
    });

// The configuration file (the recent-file list lives in it) through its own writer.
TEST_F(ReplaceFile, ConfigurationFileSurvivesEveryFault) {
    // The configuration path is built from the system temp path, so this has to come before the
    // first write.
    InitSystemTempPath();
    ResetConfigTree();
    // Changes the tree in memory; the file is written by the WriteConfigFile call that follows.
    ASSERT_EQ(WriteConfigValue("DefaultUser", "0", "/models/old.stl", false), 0);
    ASSERT_EQ(WriteConfigFile(), 0);
    const fs::path config = WStringToString(GetConfigFilePath(true));
    // The file must be readable and writable by its owner alone.
    EXPECT_EQ(Mode(config), 0600u);
    for (const RewriteFault fault : zq::test::kAllRewriteFaults) {
        zq::test::ExpectOldFileSurvives(config, fault, [] {
            // Puts a different value in the tree, so a write that got through in spite of the
            // fault would change the file.
            WriteConfigValue("DefaultUser", "0", "/models/new.stl", false);
            return WriteConfigFile() == 0;
        });
    }
    // The tree in memory still holds new.stl although the file does not, so it is emptied for
    // later tests.
    ResetConfigTree();
    SystemTempPath.clear();
}

TEST_F(ReplaceFile, LeftoverTemporariesAreRemovedAndNothingElse) {
    // What killed writes leave: files and an unpack folder with files in it.
    Put(Dir() / ".user.fmd.zqtmp-a1B2c3", "half");
    Put(Dir() / "Data" / "Model" / "U" / ".12_3.stl.zqtmp-ZZZZZZ", "half");
    // A temporary can also be a folder; it has to go together with what is in it.
    Put(Dir() / "Data" / "Model" / ".U.zqtmp-Q9q9Q9" / "part.stl", "unpacked");
    // Look-alikes that are not ours, and the files themselves.
    const std::vector<std::string> kept = {"user.fmd",
                                           ".user.fmd.zqtmp-abc",       // five letters
                                           "user.fmd.zqtmp-abcdef",     // no leading dot
                                           ".user.fmd.zqtmp-abc-de",    // not letters or digits
                                           ".user.fmd.zqtmp-abcdef.x",  // something after
                                           "Data/Model/U/12_3.stl"};
    for (const std::string& name : kept) Put(Dir() / name, "keep");
    fs::create_directories(Dir() / "elsewhere");
    Put(Dir() / "elsewhere" / ".far.zqtmp-AAAAAA", "not below the folder swept");
    fs::create_directory_symlink(Dir() / "elsewhere", Dir() / "link");
    // Its name fits the pattern but it is a link, so it must stay, and so must the file it points
    // to.
    fs::create_symlink(Dir() / "user.fmd", Dir() / ".link.zqtmp-BBBBBB");

    // With true the search goes down into subfolders. The result is 2, the file in U and the
    // folder .U: a removed folder counts once, whatever it holds.
    EXPECT_EQ(RemoveLeftoverTemporaries((Dir() / "Data").string(), true), 2);
    EXPECT_TRUE(fs::exists(Dir() / ".user.fmd.zqtmp-a1B2c3")) << "above the folder";
    // With false only the folder's own entries are looked at, so the one match is
    // .user.fmd.zqtmp-a1B2c3.
    EXPECT_EQ(RemoveLeftoverTemporaries(Dir().string(), false), 1);
    EXPECT_FALSE(fs::exists(Dir() / ".user.fmd.zqtmp-a1B2c3"));
    EXPECT_FALSE(fs::exists(Dir() / "Data" / "Model" / "U" / ".12_3.stl.zqtmp-ZZZZZZ"));
    EXPECT_FALSE(fs::exists(Dir() / "Data" / "Model" / ".U.zqtmp-Q9q9Q9"));
    // Compares the contents as well, so a file that was emptied would be noticed too.
    for (const std::string& name : kept) EXPECT_EQ(ReadFileText(Dir() / name), "keep") << name;
    EXPECT_TRUE(fs::exists(Dir() / "elsewhere" / ".far.zqtmp-AAAAAA")) << "links are not followed";
    EXPECT_TRUE(fs::is_symlink(Dir() / ".link.zqtmp-BBBBBB")) << "only files and folders";
    EXPECT_EQ(ReadFileText(Dir() / "user.fmd"), "keep");
}

TEST(TemporaryNames, Table) {
    // A temporary's name is a dot, the target's name, ".zqtmp-" and exactly six letters or digits.
    // In the third name the target's own name is a single dot.
    for (const char* ours : {".a.zqtmp-abcDE9", ".printerconfig.zqtmp-000000", "...zqtmp-xxxxxx"})
        EXPECT_TRUE(IsTemporaryName(ours)) << ours;
    // Each of these breaks one part of the pattern: no leading dot, five or seven characters at
    // the end, a dot among them, another suffix, or no target name in the middle.
    for (const char* other : {"a.zqtmp-abcdef", ".a.zqtmp-abcde", ".a.zqtmp-abcdefg", ".a.zqtmp-abc.ef",
                              ".a.tmp", ".zqtmp-abcdef", ""})
        EXPECT_FALSE(IsTemporaryName(other)) << other;
}

// A real full disk: a small tmpfs, as root. Without the right to mount, the injected faults
// above stand in for it.
TEST_F(ReplaceFile, RealFullDiskKeepsTheOldFile) {
    zq::test::SmallDisk disk(64);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    const fs::path target = disk.path() / "user.fmd";
    // The old file keeps its space while the temporary is written beside it, so the disk must hold
    // both. 20000 + 60000 bytes do not fit, 20000 + 30000 do.
    Put(target, std::string(20000, 'o'));
    ASSERT_EQ(ReadFileText(target).size(), 20000u);
    // Bigger than what is left: the write fails with ENOSPC somewhere in the middle.
    EXPECT_FALSE(ReplaceFileContents(target.string(), std::string(60000, 'n')));
    EXPECT_EQ(ReadFileText(target), std::string(20000, 'o'));
    // Removing the failed temporary also frees its space, which the last write of this test needs.
    EXPECT_EQ(zq::test::CountTemporaries(disk.path()), 0);
    // The same failure through the wide-text writer, which reports it as an error code and not as
    // false.
    EXPECT_EQ(WriteStringToFile(StringToWString(target.string()), std::wstring(60000, L'n'), true),
              kErrFileWrite);
    EXPECT_EQ(ReadFileText(target), std::string(20000, 'o'));
    // What fits still goes through.
    EXPECT_TRUE(ReplaceFileContents(target.string(), std::string(30000, 'n')));
    // Shows that the earlier failures left the disk and the target usable.
    EXPECT_EQ(ReadFileText(target), std::string(30000, 'n'));
}

}  // namespace
