/*
 * Drives one file rewrite into a chosen failure and checks that the old bytes stay. A hook set
 * with SetReplaceFileFault answers the steps of the file layer with a short write, an errno
 * failure or a SIGKILL. Faults that return are tried in this process and the hook is taken off
 * again; the killing ones run in a forked child whose death the parent checks. SmallDisk offers a
 * real file system of limited size instead of a simulated fault.
 */
#include "support/rewrite_faults.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/replace_file.h"
#include "support/file_text.h"

namespace zq::test {

namespace fs = std::filesystem;

namespace {

// Gives the hook's answer for one step: -2 for a step the fault leaves alone, -1 with errno set
// for a failure, or the count of bytes taken for a short write.
long long Inject(RewriteFault fault, const ReplaceFileStep& step) {
    switch (fault) {
        case RewriteFault::kDiskFullHalfway:
            if (step.kind != ReplaceFileStep::kWrite) return -2;
            // Offered 1000 bytes first, this takes 500; the next write finds `written` above 0 and
            // gets ENOSPC. A single byte cannot be halved, so it fails at once.
            if (step.written == 0 && step.offered > 1) return static_cast<long long>(step.offered / 2);
            errno = ENOSPC;
            return -1;
        case RewriteFault::kDiskFullAtOnce:
            if (step.kind != ReplaceFileStep::kWrite) return -2;
            errno = ENOSPC;
            return -1;
        case RewriteFault::kSyncFails:
            if (step.kind != ReplaceFileStep::kSync) return -2;
            errno = EIO;
            return -1;
        case RewriteFault::kRenameFails:
            if (step.kind != ReplaceFileStep::kRename) return -2;
            errno = EACCES;
            return -1;
        case RewriteFault::kKilledWhileWriting:
            if (step.kind == ReplaceFileStep::kWrite) std::raise(SIGKILL);
            return -2;
        case RewriteFault::kKilledBeforeRename:
            if (step.kind == ReplaceFileStep::kSync) std::raise(SIGKILL);
            return -2;
    }
    return -2;
}

// Matches by file name alone, so a file of the same name in another folder is hit too. Name and
// fault are captured by value because the hook outlives this call.
void InstallFor(const fs::path& target, RewriteFault fault) {
    const std::string name = target.filename().string();
    SetReplaceFileFault([name, fault](const ReplaceFileStep& step) -> long long {
        if (fs::path(step.target).filename().string() != name) return -2;
        return Inject(fault, step);
    });
}

}  // namespace

const char* RewriteFaultName(RewriteFault fault) {
    switch (fault) {
        case RewriteFault::kDiskFullHalfway:
            return "DiskFullHalfway";
        case RewriteFault::kDiskFullAtOnce:
            return "DiskFullAtOnce";
        case RewriteFault::kSyncFails:
            return "SyncFails";
        case RewriteFault::kRenameFails:
            return "RenameFails";
        case RewriteFault::kKilledWhileWriting:
            return "KilledWhileWriting";
        case RewriteFault::kKilledBeforeRename:
            return "KilledBeforeRename";
    }
    return "?";
}

int CountTemporaries(const fs::path& folder) {
    int count = 0;
    std::error_code ec;
    // A folder that cannot be opened sets `ec` and counts as 0 instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsTemporaryName(it->path().filename().string())) ++count;
    return count;
}

void ExpectOldFileSurvives(const fs::path& target, RewriteFault fault, const std::function<bool()>& rewrite) {
    const std::string old = ReadFileText(target);
    ASSERT_FALSE(old.empty()) << "the test needs an old file with content";
    const fs::path folder = target.parent_path();
    const bool killed =
        fault == RewriteFault::kKilledWhileWriting || fault == RewriteFault::kKilledBeforeRename;
    if (killed) {
        // Output still buffered here would be copied into the child and could appear twice.
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallFor(target, fault);
            rewrite();
            _exit(3);  // the rewrite never reached the file layer's writes
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the rewrite did not go through the file layer (exit status " << status << ")";
        EXPECT_EQ(ReadFileText(target), old) << "killed rewrite";
        // Only the kill before the rename must leave a temporary; after a kill while writing, any
        // count passes.
        EXPECT_GE(CountTemporaries(folder), fault == RewriteFault::kKilledBeforeRename ? 1 : 0);
        // The next start clears what the killed write left.
        RemoveLeftoverTemporaries(folder.string(), false);
    } else {
        InstallFor(target, fault);
        const bool reported = rewrite();
        SetReplaceFileFault(nullptr);
        EXPECT_FALSE(reported) << RewriteFaultName(fault) << " was reported as success";
    }
    // For a killed rewrite this second look comes after the clean-up, so it also shows that the
    // clean-up spared the target.
    EXPECT_EQ(ReadFileText(target), old) << RewriteFaultName(fault);
    EXPECT_EQ(CountTemporaries(folder), 0) << RewriteFaultName(fault);
}

SmallDisk::SmallDisk(int kilobytes) {
    std::string tmpl = (fs::temp_directory_path() / "zqdisk-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        m_why = std::strerror(errno);
        return;
    }
    m_path = tmpl;
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0700";
    // For 64 kilobytes the options read "size=64k,mode=0700". When the mount fails, m_path stays
    // set so that the destructor still removes the folder.
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_why = std::string("mounting a tmpfs: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk() {
    // The unmount must come first, as a mount point cannot be removed. MNT_DETACH works even while
    // a file on it is open.
    if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
}

}  // namespace zq::test
