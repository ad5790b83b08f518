#pragma once
// Failing and killed rewrites of one file, through the file layer's fault seam: every way a
// rewrite can break (the disk filling halfway, a failed sync, a failed rename, the program
// killed halfway) must leave the old file whole and no temporary behind once the program
// has started again.

#include <filesystem>
#include <functional>
#include <string>

namespace zq::test {

enum class RewriteFault {
    kDiskFullHalfway,  // the first write to the temporary takes half and fails with ENOSPC
    kDiskFullAtOnce,   // nothing can be written
    kSyncFails,
    kRenameFails,
    kKilledWhileWriting,  // the process dies (SIGKILL) at its first write to the temporary
    kKilledBeforeRename,  // ... once the temporary is written, before it replaces the file
};
const char* RewriteFaultName(RewriteFault fault);
inline constexpr RewriteFault kAllRewriteFaults[] = {
    RewriteFault::kDiskFullHalfway, RewriteFault::kDiskFullAtOnce,     RewriteFault::kSyncFails,
    RewriteFault::kRenameFails,     RewriteFault::kKilledWhileWriting, RewriteFault::kKilledBeforeRename};

// Runs `rewrite` (true when it reports success) for `target`, which holds its old bytes,
// with `fault` injected for writes to `target` only. Expects the rewrite to report failure
// (the killed one runs in a child process), the old bytes unchanged, and no temporary in
// the target's folder (after the start-up clean-up for the killed one).
void ExpectOldFileSurvives(const std::filesystem::path& target, RewriteFault fault,
                           const std::function<bool()>& rewrite);

// The temporaries of the file layer in `folder` (not below it).
int CountTemporaries(const std::filesystem::path& folder);

// A small tmpfs of `kilobytes` mounted at a new folder for one test; not mounted (and a
// reason) when this process may not mount.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_mounted = false;
    std::string m_why;
};

}  // namespace zq::test
