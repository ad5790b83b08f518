/*
 * Exercises zipping and unpacking on real files in a temporary folder, with the archives built by
 * helpers, by ZipFile itself or by the system's zip. A test lays out its input under dir_, unpacks
 * into dest_ below it, then looks at the return code, the files present and the oldest code held
 * by the shared CErrorCode instance. ExtractArchive returns the number of refused entries,
 * ExtractArchiveChecked reports whether the unpack completed, and the UnzipFile functions unpack
 * and then rename the first entry to a given stem. The later tests feed in hostile names, false
 * sizes, nested archives and failing writes, and check what is left on disk.
 */
#include "common/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "common/error_code.h"
#include "common/text_conversions.h"
#include "platform/replace_file.h"
#include "support/file_text.h"
#include "support/rewrite_faults.h"
#include "support/temp_data_root.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and returns its standard output. The exit status is dropped
// and a failed popen gives an empty string, so callers have to judge by the text. Paths go in
// single quotes because the shell splits on spaces.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    // fgets takes at most 511 characters at a time; a longer line arrives in pieces that the loop
    // joins again.
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    pclose(pipe);
    return out;
}

using zq::test::ReadFileText;

// Creates the parent folders first, since an ofstream does not, and replaces what the file held
// before.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // caller can read the file at once. Binary mode matters for archives whose bytes are read,
    // altered and put back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

using Entry = zq::test::ZipEntry;
using zq::test::WriteRepeatedArchive;
using zq::test::WriteZerosArchive;

void MakeArchive(const fs::path& path, const std::vector<Entry>& entries) {
    zq::test::WriteZipArchive(path, entries);
}

// ZipFile and the UnzipFile functions take wide strings, while ExtractArchive and
// ExtractArchiveChecked take narrow ones.
std::wstring W(const fs::path& p) {
    return StringToWString(p.string());
}

// Gives a test its own work folder with the destination inside it. That nesting matters: an entry
// named "../evil.txt" that escaped dest_ would land in dir_, where the test can look for it.
class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The error codes live in one instance shared by the whole process. GetOldestErrorCode
        // would report a code left by an earlier test if it were not cleared here.
        CErrorCode::instance()->Clear();
        dir_ = root_.path() / "work";
        dest_ = dir_ / "dest";
        fs::create_directories(dest_);
    }
    void TearDown() override { CErrorCode::instance()->Clear(); }
    zq::test::TempDataRoot root_;
    fs::path dir_, dest_;
};

// A path in the list that does not exist is left out and the call still returns 0: three paths go
// in, two entries come out.
TEST_F(ZipTest, ZipFileEntriesAsUnzipListsThem) {
    Put(dir_ / "a" / "x.tsk", std::string(5000, 'x'));
    Put(dir_ / "b" / "y.tsk", "y data");
    // Mode 0640, chosen to differ from the usual 0644 so that the check for "-rw-r-----" shows the
    // file's own bits were stored.
    fs::permissions(dir_ / "b" / "y.tsk",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path archive = dir_ / "temp.zip";
    Put(archive, "an old file to be replaced");
    ASSERT_EQ(
        ZipFile({W(dir_ / "a" / "x.tsk"), W(dir_ / "missing.tsk"), W(dir_ / "b" / "y.tsk")}, W(archive)), 0);

    // zipinfo's short form: permissions, host, method and name of every entry, in order.
    const std::string listing = Shell("unzip -Z -1 '" + archive.string() + "'");
    EXPECT_EQ(listing, "x.tsk\ny.tsk\n");
    // The long form: Unix permissions of a regular file, Unix host, deflated.
    const std::string details = Shell("unzip -Z -s '" + archive.string() + "'");
    const size_t y = details.find("y.tsk");
    ASSERT_NE(y, std::string::npos) << details;
    // Cuts out the listing line up to the name. With the preceding newline at 100 and the name at
    // 160, it takes 59 characters, 101 to 159. If there were no newline, npos + 1 wraps to 0 and
    // the cut starts at the beginning of the text.
    const std::string line = details.substr(details.rfind('\n', y) + 1, y - details.rfind('\n', y) - 1);
    // rfind with position 0 can match nowhere but at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("-rw-r----- ", 0), 0u) << line;
    EXPECT_NE(line.find(" unx "), std::string::npos) << line;
    EXPECT_NE(line.find(" defN "), std::string::npos) << line;
    EXPECT_EQ(Shell("unzip -p '" + archive.string() + "' y.tsk"), "y data");
    // A result of 0 means the output begins with "No errors"; a warning printed ahead of it would
    // fail the check.
    EXPECT_EQ(Shell("unzip -tq '" + archive.string() + "'").find("No errors"), 0u);
}

// Entries are stored under the bare file name, so files from two folders can collide. Both are
// kept, and unpacking them writes the same path twice.
TEST_F(ZipTest, ZipFileKeepsModificationTimeAndSameNames) {
    Put(dir_ / "a" / "m.tsk", "1");
    Put(dir_ / "b" / "m.tsk", "2");
    const fs::path archive = dir_ / "two.zip";
    ASSERT_EQ(ZipFile({W(dir_ / "a" / "m.tsk"), W(dir_ / "b" / "m.tsk")}, W(archive)), 0);
    EXPECT_EQ(Shell("unzip -Z -1 '" + archive.string() + "'"), "m.tsk\nm.tsk\n") << "two entries of one name";
    // Round trip of the stored local time (two-second resolution).
    fs::create_directories(dest_);
    ExtractArchive(archive.string(), dest_.string());
    // The difference can have either sign, depending on how the stored time was rounded, hence the
    // abs in the comparison.
    const auto diff = fs::last_write_time(dest_ / "m.tsk") - fs::last_write_time(dir_ / "b" / "m.tsk");
    EXPECT_LE(std::chrono::abs(diff), std::chrono::seconds(2));
}

// The parent folders "no/such" do not exist and ZipFile does not create them. The same code comes
// back as the result and through CErrorCode.
TEST_F(ZipTest, ZipFileFailsWhenTheArchiveCannotBeCreated) {
    Put(dir_ / "x.tsk", "x");
    EXPECT_EQ(ZipFile({W(dir_ / "x.tsk")}, W(dir_ / "no" / "such" / "folder.zip")), -3651);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), -3651);
}

TEST_F(ZipTest, UnzipAllRenamesTheFirstEntry) {
    // Made with Debian's zip, an independent writer.
    Put(dir_ / "src" / "m1.fmd", "material");
    Put(dir_ / "src" / "notes" / "n.txt", "notes");
    const fs::path archive = dir_ / "vendor.zip";
    // The cd makes zip store names relative to src, and m1.fmd is named ahead of notes so that it
    // becomes the first entry, the one that gets renamed.
    ASSERT_EQ(std::system(("cd '" + (dir_ / "src").string() + "' && zip -q -r '" + archive.string() +
                           "' m1.fmd notes")
                              .c_str()),
              0);
    EXPECT_EQ(UnzipFile_AllFile(W(archive), W(dest_), L"vendor"), 0);
    EXPECT_EQ(ReadFileText(dest_ / "vendor.fmd"), "material");
    EXPECT_FALSE(fs::exists(dest_ / "m1.fmd"));
    EXPECT_EQ(ReadFileText(dest_ / "notes" / "n.txt"), "notes");

    // Again: the target name is taken now, so the fresh m1.fmd stays as it is.
    EXPECT_EQ(UnzipFile_AllFile(W(archive), W(dest_), L"vendor"), -3604);
    EXPECT_TRUE(fs::exists(dest_ / "m1.fmd"));
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), -3604);
}

// With no dot in the name, the whole name serves as the extension: "readme" becomes
// "vendor.readme".
TEST_F(ZipTest, FirstEntryWithoutDotIsItsOwnExtension) {
    const fs::path archive = dir_ / "r.zip";
    MakeArchive(archive, {{"readme", "r"}, {"b.txt", "b"}});
    // Filled beforehand to show that the call overwrites the old value instead of appending to it.
    std::wstring ext = L"stale";
    EXPECT_EQ(UnzipFile_OneFile(W(archive), W(dest_), L"vendor", ext), 0);
    EXPECT_EQ(ext, L"readme");
    EXPECT_EQ(ReadFileText(dest_ / "vendor.readme"), "r");
}

// The caller supplies the stem and learns the extension through the last argument; entries after
// the first keep their names.
TEST_F(ZipTest, UnzipOneHandsBackTheExtension) {
    const fs::path archive = dir_ / "m.zip";
    MakeArchive(archive, {{"m1.fmd", "material"}, {"other.bin", "o"}});
    std::wstring ext;
    EXPECT_EQ(UnzipFile_OneFile(W(archive), W(dest_), L"vendor", ext), 0);
    EXPECT_EQ(ext, L"fmd");
    EXPECT_EQ(ReadFileText(dest_ / "vendor.fmd"), "material");
    EXPECT_EQ(ReadFileText(dest_ / "other.bin"), "o");
}

// A first entry whose name is `length` bytes: "d/", folders of a's (each short enough to
// be a file name), "/m.fmd".
std::string FirstNameOf(size_t length) {
    // The 8 bytes are "d/" (2) and "/m.fmd" (6). A length below 8 would wrap around, as size_t is
    // unsigned.
    std::string folders(length - 8, 'a');
    // Length 255 gives 247 a's with slashes at 100 and 200, so folders of 100, 99 and 46
    // characters. The bound i + 1 keeps a slash off the last position, where it would meet the one
    // in "/m.fmd" and make an empty folder name.
    for (size_t i = 100; i + 1 < folders.size(); i += 100) folders[i] = '/';
    return "d/" + folders + "/m.fmd";
}

struct LongNameCase {
    const char* name;
    // Length in bytes of the first entry's whole name, folders included.
    size_t length;
    int result;
};

// googletest finds this by argument lookup and prints the case name in messages instead of the raw
// bytes of the struct.
void PrintTo(const LongNameCase& c, std::ostream* os) {
    *os << c.name;
}

class ZipFirstNameTest : public ZipTest, public ::testing::WithParamInterface<LongNameCase> {};

// The unpackers read the first name into 256 bytes: a longer name is cut and its cut form
// names no extracted file.
TEST_P(ZipFirstNameTest, NamesUpTo255BytesAreRenamed) {
    const LongNameCase& c = GetParam();
    const std::string first = FirstNameOf(c.length);
    // The cases sit right on the 255/256 border, so a helper that is off by one would make them
    // meaningless; stop here if it is.
    ASSERT_EQ(first.size(), c.length);
    const fs::path archive = dir_ / "long.zip";
    MakeArchive(archive, {{first, "material"}, {"b.txt", "b"}});
    EXPECT_EQ(UnzipFile_AllFile(W(archive), W(dest_), L"vendor"), c.result);
    // Holds in both outcomes: the rename comes after unpacking, and its failure does not undo the
    // extracted files.
    EXPECT_EQ(ReadFileText(dest_ / "b.txt"), "b");
    if (c.result == 0) {
        EXPECT_EQ(ReadFileText(dest_ / "vendor.fmd"), "material");
        EXPECT_FALSE(fs::exists(dest_ / first));
    } else {
        EXPECT_FALSE(fs::exists(dest_ / "vendor.fmd"));
        EXPECT_EQ(ReadFileText(dest_ / first), "material") << "extracted, left under its name";
        EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), c.result);
    }
}

// 255 bytes and the terminator fill the 256-byte buffer exactly. At 256 the last letter is lost,
// the name ends in "m.fm", and no such file was extracted.
INSTANTIATE_TEST_SUITE_P(Lengths, ZipFirstNameTest,
                         ::testing::Values(LongNameCase{"Fits", 255, 0},
                                           LongNameCase{"OneByteOver", 256, -3604},
                                           LongNameCase{"FarOver", 600, -3604}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZipTest, UnzipOneHandsBackTheExtensionOfTheCutName) {
    // The cut falls inside "abcdefghijklmnop": the extension is what precedes it.
    const std::string first = "d/" + std::string(240, 'a') + "/m.abcdefghijklmnop.fmd";
    // The letters start at offset 245 (2 + 240 + 3), so 255 bytes hold ten of them. This checks
    // the test's own arithmetic before relying on it.
    ASSERT_EQ(first.substr(0, 255).substr(first.substr(0, 255).rfind('.') + 1), "abcdefghij");
    const fs::path archive = dir_ / "long.zip";
    MakeArchive(archive, {{first, "material"}});
    std::wstring ext;
    EXPECT_EQ(UnzipFile_OneFile(W(archive), W(dest_), L"vendor", ext), -3609);
    // The extension is handed back even though the rename failed, so a filled ext does not mean
    // success; the return code decides.
    EXPECT_EQ(ext, L"abcdefghij");
    EXPECT_EQ(ReadFileText(dest_ / first), "material");
    EXPECT_FALSE(fs::exists(dest_ / "vendor.abcdefghij"));
}

// The two unpackers report the same three stages with different codes: -3602, -3603 and -3604 for
// UnzipFile_AllFile, -3607, -3608 and -3609 for UnzipFile_OneFile. The stages are opening the
// archive, reaching its first entry, and unpacking with the rename.
TEST_F(ZipTest, UnzipFailureCodes) {
    const fs::path notZip = dir_ / "not.zip";
    Put(notZip, "plain text, not an archive");
    // A one-entry archive whose central directory record is damaged: it opens, but its
    // first entry cannot be reached.
    const fs::path empty = dir_ / "damaged.zip";
    // Despite the variable's name the archive has one entry; it is damaged below.
    MakeArchive(empty, {{"m.fmd", "x"}});
    std::string bytes = ReadFileText(empty);
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    // Breaking one byte of the record's signature is enough. The end record stays intact, which is
    // why the archive still opens.
    bytes[central] = 'X';
    Put(empty, bytes);
    std::wstring ext;

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(UnzipFile_AllFile(W(notZip), W(dest_), L"v"), -3602);
    EXPECT_EQ(UnzipFile_AllFile(W(dir_ / "absent.zip"), W(dest_), L"v"), -3602);
    EXPECT_EQ(UnzipFile_AllFile(W(empty), W(dest_), L"v"), -3603);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("unzOpen failed..."), std::string::npos) << out;
    EXPECT_NE(out.find("GetFileInZip unzLocateFile failed... error:-103\n"), std::string::npos) << out;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(UnzipFile_OneFile(W(notZip), W(dest_), L"v", ext), -3607);
    // Fetching the text also ends the capture, so the log lines of the calls below go to the real
    // standard error.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[src:" + notZip.string() + "; des:" + dest_.string() + "] (UnzipFile_OneFile)"),
              std::string::npos)
        << log;
    EXPECT_EQ(UnzipFile_OneFile(W(empty), W(dest_), L"v", ext), -3608);
    MakeArchive(dir_ / "m.zip", {{"m.fmd", "x"}});
    // Occupies the name that m.fmd would be renamed to, which forces the rename stage to fail.
    Put(dest_ / "v.fmd", "taken");
    EXPECT_EQ(UnzipFile_OneFile(W(dir_ / "m.zip"), W(dest_), L"v", ext), -3609);
    EXPECT_EQ(ReadFileText(dest_ / "v.fmd"), "taken") << "never replaced";
}

// --- Entries that would leave the destination ----------------------------------------

struct SlipCase {
    const char* name;
    // The optional third value of an entry is its Unix mode in octal: 0120777 marks a symbolic
    // link whose content is the link target, 040755 a folder.
    std::vector<Entry> entries;
    std::vector<std::string> absentOutside;  // paths below the work folder that must not appear
    std::vector<std::string> presentInside;  // paths below the destination that must appear
    // The count ExtractArchive must return. Accepted entries do not add to it: DotDot has two
    // entries and expects 1.
    int refused;
};
void PrintTo(const SlipCase& c, std::ostream* os) {
    *os << c.name;
}

class ZipSlipTest : public ZipTest, public ::testing::WithParamInterface<SlipCase> {};

TEST_P(ZipSlipTest, NothingIsWrittenOutsideTheDestination) {
    const auto& c = GetParam();
    const fs::path archive = dir_ / "slip.zip";
    MakeArchive(archive, c.entries);
    EXPECT_EQ(ExtractArchive(archive.string(), dest_.string()), c.refused);
    // symlink_status looks at the link itself, so a dangling link left behind counts as present; a
    // plain exists would follow it and miss it.
    for (const auto& p : c.absentOutside) EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / p))) << p;
    for (const auto& p : c.presentInside) EXPECT_TRUE(fs::exists(fs::symlink_status(dest_ / p))) << p;
    // This path lies outside the temporary folder, so the table's relative paths cannot express
    // it.
    EXPECT_FALSE(fs::exists("/abs-zq-evil.txt"));
}

// After a link is refused, later entries below its name go into a real folder: "up/evil.txt" ends
// up inside the destination. In LinkThroughLink, "here/.." looks harmless as text, but "here"
// points to the destination itself, so on disk it means the parent folder; "here" is accepted and
// "back" is refused. LinkInside shows that a link staying within the destination works, with
// "ln/f.txt" arriving in sub.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipSlipTest,
    ::testing::Values(
        SlipCase{"DotDot", {{"../evil.txt", "x"}, {"ok.txt", "ok"}}, {"evil.txt"}, {"ok.txt"}, 1},
        SlipCase{"DotDotInside", {{"a/../../evil.txt", "x"}}, {"evil.txt"}, {}, 1},
        SlipCase{"Backslashes", {{"..\\evil.txt", "x"}}, {"evil.txt"}, {}, 1},
        SlipCase{"Absolute", {{"/abs-zq-evil.txt", "x"}}, {}, {}, 1},
        SlipCase{"LinkUpwards",
                 {{"up", "../..", 0120777}, {"up/evil.txt", "x"}},
                 {"evil.txt"},
                 {"up/evil.txt"},
                 1},
        SlipCase{"LinkAbsolute", {{"etc", "/etc", 0120777}, {"etc/zq-evil", "x"}}, {}, {"etc/zq-evil"}, 1},
        SlipCase{"LinkThroughLink",
                 {{"here", ".", 0120777}, {"back", "here/..", 0120777}, {"back/evil.txt", "x"}},
                 {"evil.txt"},
                 {"here"},
                 1},
        SlipCase{"LinkInside",
                 {{"sub/", "", 040755}, {"ln", "sub", 0120777}, {"ln/f.txt", "f"}},
                 {},
                 {"ln", "sub/f.txt"},
                 0}));

TEST_F(ZipTest, ExistingLinkInDestinationIsNotWrittenThrough) {
    fs::create_directories(dir_ / "outside");
    // The target does not exist yet. Opening f.txt for writing through this link would create it
    // outside the destination.
    fs::create_symlink(dir_ / "outside" / "target.txt", dest_ / "f.txt");
    fs::create_directory_symlink(dir_ / "outside", dest_ / "d");
    const fs::path archive = dir_ / "a.zip";
    MakeArchive(archive, {{"f.txt", "new"}, {"d/g.txt", "g"}});
    // The one refusal is "d/g.txt", whose parent folder is a link leading outside. A link at the
    // place of the file itself is no refusal; it gives way to the new file.
    EXPECT_EQ(ExtractArchive(archive.string(), dest_.string()), 1);
    EXPECT_FALSE(fs::exists(dir_ / "outside" / "target.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "outside" / "g.txt"));
    EXPECT_FALSE(fs::is_symlink(dest_ / "f.txt")) << "the old link is replaced by the file";
    EXPECT_EQ(ReadFileText(dest_ / "f.txt"), "new");
}

TEST_F(ZipTest, OnlyPlainPermissionBitsAreApplied) {
    const fs::path archive = dir_ / "p.zip";
    // 0104755 is a regular file with the set-user-ID bit and 0755; the bit has to go and 0755
    // stay. The third entry carries no mode and gets 0644.
    MakeArchive(archive, {{"suid", "s", 0104755}, {"private", "p", 0100600}, {"dos", "d", 0, false}});
    ASSERT_EQ(ExtractArchive(archive.string(), dest_.string()), 0);
    auto mode = [&](const char* n) {
        struct stat st {};
        ::stat((dest_ / n).c_str(), &st);
        // The mask keeps the set-user-ID, set-group-ID and sticky bits as well, otherwise a
        // leftover one would go unnoticed.
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("suid"), 0755u);
    EXPECT_EQ(mode("private"), 0600u);
    EXPECT_EQ(mode("dos"), 0644u);
}

TEST_F(ZipTest, InnerArchivesAreUnpackedToABoundedDepth) {
    // level1.zip holds level2.zip ... down to level5.zip, each with a text file.
    std::string inner;
    // Runs from the innermost archive outwards, because each level embeds the finished bytes of
    // the one below it.
    for (int level = 5; level >= 1; --level) {
        const fs::path p = dir_ / ("level" + std::to_string(level) + ".zip");
        std::vector<Entry> entries{{"t" + std::to_string(level) + ".txt", "text"}};
        // inner is empty in the first round alone, so level 5 holds just its text file. The
        // upper-case ".ZIP" shows that inner archives are recognised whatever the case of the
        // extension.
        if (!inner.empty()) entries.push_back({"level" + std::to_string(level + 1) + ".ZIP", inner});
        MakeArchive(p, entries);
        inner = ReadFileText(p);
    }
    // Leaving level5.ZIP packed does not count as a refusal, so the result is 0.
    ASSERT_EQ(ExtractArchive((dir_ / "level1.zip").string(), dest_.string()), 0);
    // Inner archives unpack into the same folder as their parent, so t1.txt to t4.txt lie side by
    // side: the outer archive and three levels inside it.
    for (int level = 1; level <= 4; ++level)
        EXPECT_TRUE(fs::exists(dest_ / ("t" + std::to_string(level) + ".txt")));
    EXPECT_FALSE(fs::exists(dest_ / "level2.ZIP")) << "unpacked and removed";
    EXPECT_FALSE(fs::exists(dest_ / "t5.txt"));
    EXPECT_TRUE(fs::exists(dest_ / "level5.ZIP")) << "below the depth bound it stays packed";
}

TEST_F(ZipTest, RefusedFirstEntryFailsTheRename) {
    const fs::path archive = dir_ / "bad.zip";
    MakeArchive(archive, {{"../m1.fmd", "x"}, {"ok.txt", "ok"}});
    // Joined to dest_, the refused name "../m1.fmd" leads to this very file. A rename that trusted
    // the name would move it in as vendor.fmd.
    Put(dir_ / "m1.fmd", "a file outside that must not be taken in");
    EXPECT_EQ(UnzipFile_AllFile(W(archive), W(dest_), L"vendor"), -3604);
    EXPECT_FALSE(fs::exists(dest_ / "vendor.fmd"));
    EXPECT_TRUE(fs::exists(dir_ / "m1.fmd"));
    // A refusal does not stop the unpack under these rules; the entries after it are still
    // written.
    EXPECT_TRUE(fs::exists(dest_ / "ok.txt"));
}

// The form library-based 3MF exporters write: zip64 local and central headers, a DOS host
// (attributes 0x20, no Unix mode) and a zero date.
TEST_F(ZipTest, Zip64EntriesFromADosHostWithZeroDatesExtract) {
    const fs::path archive = dir_ / "zip64.zip";
    Put(archive, zq::test::Zip64StoredArchive({{"3D/3dmodel.model", "<model/>"}, {"readme.txt", "r"}}));
    ASSERT_EQ(ExtractArchive(archive.string(), dest_.string()), 0);
    EXPECT_EQ(ReadFileText(dest_ / "3D" / "3dmodel.model"), "<model/>");
    EXPECT_EQ(ReadFileText(dest_ / "readme.txt"), "r");
    struct stat st {};
    ASSERT_EQ(::stat((dest_ / "readme.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    std::wstring ext;
    // The folder "one" does not exist before the call. The first entry leaves its subfolder 3D
    // when renamed and ends at the top of the destination.
    EXPECT_EQ(UnzipFile_OneFile(W(archive), W(dest_ / "one"), L"model", ext), 0);
    EXPECT_EQ(ext, L"model");
    EXPECT_EQ(ReadFileText(dest_ / "one" / "model.model"), "<model/>");
}

TEST(ZipEntryNames, Table) {
    // Dots are judged by path component: "a..b" and "..a" contain two dots, but no component is
    // exactly "..".
    for (const char* ok : {"a.txt", "dir/a.txt", "a..b", "..a", "dir/", "./x"})
        EXPECT_TRUE(IsSafeEntryName(ok)) << ok;
    // "a/.." would not leave the destination, yet it is rejected: a ".." component is not accepted
    // anywhere. Backslashes count as separators, and the empty name is rejected too.
    for (const char* bad : {"", "..", "../x", "a/../../x", "/etc/passwd", "\\x", "C:x", "a\\..\\x", "a/.."})
        EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
}

// --- Limits, bombs and failed writes ---------------------------------------------------

size_t FilesBelow(const fs::path& folder) {
    // Folders are entered but not counted, so an empty folder left by a refused unpack still gives
    // 0. The folder must exist, or the iterator throws.
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) ++count;
    return count;
}

// Overwrites the uncompressed size of every local and central header (a lying archive).
std::string WithDeclaredSize(std::string bytes, std::uint32_t size) {
    const auto put = [&](size_t at) {
        // Writes the four bytes lowest first, as zip headers store numbers: 1000 is 0x3E8 and
        // becomes E8 03 00 00.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    // The search goes by signature alone, so the entries' data must not contain these four bytes.
    // The size field sits at offset 22 here and at 24 in the central header, which has one more
    // two-byte field before it. The checksums stay as they were.
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4))
        put(at + 22);
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
        put(at + 24);
    return bytes;
}

TEST_F(ZipTest, TwentyThousandEntriesAreRefusedBeforeAnyIsWritten) {
    const fs::path archive = dir_ / "many.zip";
    // One named entry and 19999 generated ones make 20000.
    zq::test::WriteManyEntriesArchive(archive, {"m1.fmd", "material"}, 19999, "f");
    const ExtractResult result = ExtractArchiveChecked(archive.string(), dest_.string(), ExtractRules{});
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(FilesBelow(dest_), 0u);
    // The same refusal seen through the older call: it has no separate code for a limit and
    // reports the unpacking stage, -3604.
    EXPECT_EQ(UnzipFile_AllFile(W(archive), W(dest_), L"vendor"), -3604);
    EXPECT_EQ(FilesBelow(dest_), 0u);
}

TEST_F(ZipTest, AOneMegabyteBombIsRefusedBeforeAnyIsWritten) {
    // 128 entries of 8 MiB of zeros: 1 GiB declared in about 1 MB of archive.
    WriteZerosArchive(dir_ / "seed.zip", "z", 8 << 20);
    const fs::path bomb = dir_ / "bomb.zip";
    WriteRepeatedArchive(bomb, dir_ / "seed.zip", 128, "z", ".bin");
    // Guards the test's premise that a small file declares a huge content: at most about 8600
    // bytes per entry of 8 MiB.
    EXPECT_LT(fs::file_size(bomb), 1100000u);
    const ExtractResult result = ExtractArchiveChecked(bomb.string(), dest_.string(), ExtractRules{});
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(FilesBelow(dest_), 0u);
}

TEST_F(ZipTest, AnEntryDeclaredBeyondTheEntryLimitIsRefused) {
    MakeArchive(dir_ / "honest.zip", {{"model.stl", std::string(1000, 's')}});
    const fs::path archive = dir_ / "big.zip";
    // The data is just 1000 bytes, so the refusal can come from the declared size alone. The
    // header field has four bytes, so the limit plus one must fit into 32 bits.
    Put(archive, WithDeclaredSize(ReadFileText(dir_ / "honest.zip"),
                                  static_cast<std::uint32_t>(kMaxArchiveEntryBytes + 1)));
    EXPECT_FALSE(ExtractArchiveChecked(archive.string(), dest_.string(), ExtractRules{}).complete);
    EXPECT_EQ(FilesBelow(dest_), 0u);
}

TEST_F(ZipTest, AnEntryBiggerThanItDeclaresIsCutOffAndRemoved) {
    // 8 MiB of zeros declared as 1000 bytes.
    WriteZerosArchive(dir_ / "zeros.zip", "liar.bin", 8 << 20);
    const fs::path archive = dir_ / "liar.zip";
    Put(archive, WithDeclaredSize(ReadFileText(dir_ / "zeros.zip"), 1000));
    // A declared 1000 bytes passes the checks made up front; the excess shows while the entry is
    // being written.
    EXPECT_FALSE(ExtractArchiveChecked(archive.string(), dest_.string(), ExtractRules{}).complete);
    EXPECT_FALSE(fs::exists(dest_ / "liar.bin")) << "the part written is removed";
}

// The other side of the same lie: fewer bytes than the headers declare is an entry cut short.
TEST_F(ZipTest, AnEntryShorterThanItDeclaresFailsAndIsRemoved) {
    MakeArchive(dir_ / "honest.zip", {{"model.stl", std::string(1000, 's')}, {"after.txt", "a"}});
    const fs::path archive = dir_ / "short.zip";
    // One byte too many is the smallest possible lie. The helper patches after.txt as well, but
    // the unpack has already stopped at model.stl.
    Put(archive, WithDeclaredSize(ReadFileText(dir_ / "honest.zip"), 1001));
    EXPECT_FALSE(ExtractArchiveChecked(archive.string(), dest_.string(), ExtractRules{}).complete);
    EXPECT_FALSE(fs::exists(dest_ / "model.stl")) << "the part written is removed";
    EXPECT_FALSE(fs::exists(dest_ / "after.txt")) << "the unpack stops there";
}

TEST_F(ZipTest, ANestedBombIsRefusedBeforeItsFirstLevelIsWritten) {
    // level3: 100 x 1 MiB of zeros; level2: 10 x level3; bomb: 10 x level2 = 10 GiB in all.
    WriteZerosArchive(dir_ / "seed.zip", "z", 1 << 20);
    WriteRepeatedArchive(dir_ / "level3.zip", dir_ / "seed.zip", 100, "z", ".bin");
    // The repeating helper multiplies the entry of a seed archive, so each finished level is first
    // wrapped as the single entry of a new seed.
    MakeArchive(dir_ / "l3.zip", {{"level3.zip", ReadFileText(dir_ / "level3.zip")}});
    WriteRepeatedArchive(dir_ / "level2.zip", dir_ / "l3.zip", 10, "mid", ".zip");
    MakeArchive(dir_ / "l2.zip", {{"level2.zip", ReadFileText(dir_ / "level2.zip")}});
    const fs::path bomb = dir_ / "nested.zip";
    WriteRepeatedArchive(bomb, dir_ / "l2.zip", 10, "top", ".zip");
    EXPECT_LT(fs::file_size(bomb), 64000u);
    const ExtractResult result = ExtractArchiveChecked(bomb.string(), dest_.string(), ExtractRules{});
    EXPECT_FALSE(result.complete);
    // Zero files means that the total over the inner levels was found too large before even the
    // outer entries were written.
    EXPECT_EQ(FilesBelow(dest_), 0u);
    // Two levels of it (10 x 10 MiB) are within the limits and unpack.
    WriteZerosArchive(dir_ / "seed10.zip", "z", 10 << 20);
    WriteRepeatedArchive(dir_ / "small3.zip", dir_ / "seed10.zip", 10, "z", ".bin");
    MakeArchive(dir_ / "small.zip", {{"small3.zip", ReadFileText(dir_ / "small3.zip")}});
    const ExtractResult small =
        ExtractArchiveChecked((dir_ / "small.zip").string(), (dir_ / "one").string(), ExtractRules{});
    EXPECT_TRUE(small.complete);
    // Ten, not eleven: small3.zip itself is removed once unpacked.
    EXPECT_EQ(FilesBelow(dir_ / "one"), 10u);
}

TEST_F(ZipTest, AFailedWriteFailsTheUnpackAndRemovesThePart) {
    MakeArchive(dir_ / "m.zip",
                {{"m1.fmd", "material"}, {"big.bin", std::string(300000, 'b')}, {"after.txt", "a"}});
    // Imitates a disk filling up while big.bin is written: the first write takes half of what it
    // was offered, the next one fails with ENOSPC. Steps for other files get -2, so m1.fmd is
    // written normally.
    SetReplaceFileFault([](const ReplaceFileStep& step) -> long long {
        if (step.kind != ReplaceFileStep::kWrite || fs::path(step.target).filename() != "big.bin") return -2;
        errno = ENOSPC;
        return step.written == 0 ? static_cast<long long>(step.offered / 2) : -1;
    });
    const ExtractResult result =
        ExtractArchiveChecked((dir_ / "m.zip").string(), dest_.string(), ExtractRules{});
    EXPECT_EQ(UnzipFile_AllFile(W(dir_ / "m.zip"), W(dir_ / "other"), L"vendor"), -3604);
    // The hook is global, so it stays set for both unpacks above and is removed before the checks;
    // left in place it would reach later tests.
    SetReplaceFileFault(nullptr);
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(fs::exists(dest_ / "big.bin"));
    EXPECT_FALSE(fs::exists(dest_ / "after.txt")) << "the unpack stops there";
    EXPECT_FALSE(fs::exists(dir_ / "other" / "vendor.fmd")) << "a failed unpack is not renamed into place";
}

TEST_F(ZipTest, ARealFullDiskFailsTheUnpack) {
    zq::test::SmallDisk disk(64);
    // Mounting a disk may not be possible where the tests run; the test is then skipped with the
    // reason, not failed.
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    std::string noise(200000, '\0');
    unsigned state = 7;
    // A linear congruential generator with a fixed start, so the bytes are the same in every run.
    // The unsigned product wraps at 32 bits and the top byte is used, as the low bits of such a
    // generator repeat quickly. From state 7 the first byte is 204.
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    MakeArchive(dir_ / "m.zip", {{"m1.fmd", "material"}, {"noise.bin", noise}});
    EXPECT_EQ(UnzipFile_AllFile(W(dir_ / "m.zip"), W(disk.path()), L"vendor"), -3604);
    EXPECT_FALSE(fs::exists(disk.path() / "noise.bin")) << "no truncated entry stays";
    EXPECT_FALSE(fs::exists(disk.path() / "vendor.fmd"));
}

TEST_F(ZipTest, LinksAreRefusedWhereTheRulesSaySo) {
    MakeArchive(dir_ / "l.zip", {{"sub/", "", 040755}, {"ln", "sub", 0120777}, {"after.txt", "a"}});
    ExtractRules strict;
    // This link points inside the destination and would be accepted by default, as in the
    // LinkInside case; here being a link is reason enough.
    strict.allowLinks = false;
    // Turns the refusal into the end of the unpack, which is why after.txt must be missing below.
    strict.stopAtRefusal = true;
    const ExtractResult result = ExtractArchiveChecked((dir_ / "l.zip").string(), dest_.string(), strict);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.refused, 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest_ / "ln")));
    EXPECT_FALSE(fs::exists(dest_ / "after.txt"));
}

}  // namespace
