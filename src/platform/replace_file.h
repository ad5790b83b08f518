#pragma once
// Rewriting a file that holds the user's data: the new content goes to a temporary file in
// the target's folder, is flushed to the disk and then renamed over the target, so a full
// disk, a failed write or a killed program leaves the old file whole. Temporaries are named
// "." + target name + ".zqtmp-" + six random letters or digits; RemoveLeftoverTemporaries
// removes those a killed program left behind (and the unpack folders named the same way).

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The marker in every temporary name.
inline constexpr char kTemporaryMarker[] = ".zqtmp-";

// Permissions of a new target: those of the file replaced (or, for a new file, what fopen
// would give) unless a mode is named.
inline constexpr int kKeepFileMode = -1;

// A replacement of `target` being written. Nothing happens to the target until Commit
// succeeds; a replacement that is not committed is removed when it goes.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target, int mode = kKeepFileMode);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsOpen() const { return m_Stream != nullptr; }
    // A buffered stream on the temporary (seekable); null when it could not be made.
    std::FILE* Stream() const { return m_Stream; }
    bool Write(std::string_view bytes);
    // Flushes, syncs, closes and renames over the target; false (the target untouched and
    // the temporary removed) when any step fails or any earlier write failed.
    bool Commit();
    const std::string& TemporaryPath() const { return m_Temporary; }

private:
    void Abandon();

    std::string m_Target;
    std::string m_Temporary;
    std::FILE* m_Stream = nullptr;
    int m_Fd = -1;
};

// The whole new content of `target` in one go; true when it replaced the old file.
bool ReplaceFileContents(const std::string& target, std::string_view bytes, int mode = kKeepFileMode);
// A copy of `source` replacing `target` the same way; false when `source` cannot be read.
bool CopyFileReplacing(const std::string& source, const std::string& target);

// True for a name this file layer gives its temporaries (files or folders).
bool IsTemporaryName(const std::string& name);
// Removes the temporaries (and temporary folders) owned by this user in `folder`, below it
// too when `recursive`; links are never followed. The number removed.
int RemoveLeftoverTemporaries(const std::string& folder, bool recursive);
// A new, empty folder named as a temporary beside `path` ("." + its last component +
// marker + six letters), or empty when it cannot be made.
std::string MakeTemporaryFolderBeside(const std::string& path);

// Writes `data` to `fd`, a file being written for `target` that holds `written` bytes so
// far: the bytes that went through; fewer than `size` (errno set) when the write failed.
// Every write of the user's files and of unpacked archives goes through here.
size_t WriteToFileLayer(int fd, const std::string& target, std::uint64_t written, const char* data,
                        size_t size);

// Test seam for the writes of this layer. The fault sees each write to a temporary (its
// target and the bytes already written to it) and the later steps; it answers how many of
// the offered bytes go through, or -1 with errno set to fail the step as the kernel would.
struct ReplaceFileStep {
    enum Kind { kWrite, kSync, kRename } kind;
    const std::string& target;
    std::uint64_t written;  // bytes of the temporary so far
    std::size_t offered;    // bytes this write offers (kWrite)
};
using ReplaceFileFault = std::function<long long(const ReplaceFileStep&)>;
// Installs (or, with an empty function, removes) the fault for the whole process.
void SetReplaceFileFault(ReplaceFileFault fault);
