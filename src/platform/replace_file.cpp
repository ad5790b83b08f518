/*
 * Writes new content to a temporary beside the target and renames it into place. Bytes pass from a
 * stdio stream through SinkWrite to WriteToFileLayer, and Commit then flushes, syncs, closes and
 * renames in that order. A failed commit ends in Abandon, which removes the temporary. The test
 * fault is process-wide, has its own mutex and is consulted at writes, sync and rename. A separate
 * sweep finds leftover temporaries by name, owner and file type.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStreamBuffer = 1 << 20;
// Room in a file name for the marker and the random letters.
constexpr std::size_t kMaxBaseLength = 200;
constexpr std::size_t kRandomLetters = 6;

std::mutex& FaultMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

ReplaceFileFault& Fault() {
    static ReplaceFileFault* fault = new ReplaceFileFault();
    return *fault;
}

// -2 when no fault is installed, else the fault's answer.
long long AskFault(ReplaceFileStep::Kind kind, const std::string& target, std::uint64_t written,
                   std::size_t offered) {
    ReplaceFileFault fault;
    {
        std::lock_guard<std::mutex> lock(FaultMutex());
        // Copied under the lock and called outside it, so a fault may itself install or remove the
        // fault without deadlocking.
        fault = Fault();
    }
    if (!fault) return -2;
    return fault(ReplaceFileStep{kind, target, written, offered});
}

bool StepFails(ReplaceFileStep::Kind kind, const std::string& target) {
    return AskFault(kind, target, 0, 0) == -1;
}

// The stream's sink: every buffer the stream flushes reaches the temporary here.
struct Sink {
    // Borrowed from ReplacementFile: closing the stream leaves this descriptor open.
    int fd;
    std::string target;
    std::uint64_t written = 0;
};

ssize_t SinkWrite(void* cookie, const char* data, size_t size) {
    Sink* sink = static_cast<Sink*>(cookie);
    const size_t done = WriteToFileLayer(sink->fd, sink->target, sink->written, data, size);
    sink->written += done;
    // Part of a buffer is as bad as none. A cookie stream takes 0 as the error (a negative
    // answer would be taken for a byte count).
    return done < size ? 0 : static_cast<ssize_t>(done);
}

int SinkSeek(void* cookie, off64_t* position, int whence) {
    const off64_t at = ::lseek64(static_cast<Sink*>(cookie)->fd, *position, whence);
    if (at < 0) return -1;
    *position = at;
    return 0;
}

// Frees only the sink. Commit and Abandon close the descriptor themselves, and Commit checks the
// result of that close.
int SinkClose(void* cookie) {
    delete static_cast<Sink*>(cookie);
    return 0;
}

ssize_t SinkRead(void*, char*, size_t) {
    errno = EBADF;
    return -1;
}

// The umask without changing it (umask() would race with other threads creating files).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // Skips the six characters of "Umask:" and reads the rest as octal; strtoul passes over
        // the tab. "Umask:\t0022" gives 022.
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// A named mode wins, then the bits of the existing file, including setuid, setgid and sticky, then
// the default for new files: 0666 with umask 022 gives 0644.
mode_t ModeFor(const std::string& target, int mode) {
    if (mode != kKeepFileMode) return static_cast<mode_t>(mode);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

// Where the new file goes: a link keeps pointing at the file it names.
std::string RealTarget(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(target, ec);
    return ec ? target : real.string();
}

// The rename changes the folder's own entries, so the folder is synced to make it last through a
// power loss. Errors are ignored because the new file is already in place.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Staying in the target's folder keeps the rename within one file system. "/a/b.txt" becomes
// "/a/.b.txt.zqtmp-XXXXXX", whose six X's mkstemp and mkdtemp require. The longest name is 1 + 200
// + 7 + 6 = 214 bytes, below the usual limit of 255.
std::string TemplateBeside(const std::string& path) {
    std::string base = fs::path(path).filename().string();
    if (base.size() > kMaxBaseLength) base.resize(kMaxBaseLength);
    return FolderOf(path) + "/." + base + kTemporaryMarker + std::string(kRandomLetters, 'X');
}

bool IsRandomLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

size_t WriteToFileLayer(int fd, const std::string& target, std::uint64_t written, const char* data,
                        size_t size) {
    size_t allowed = size;
    const long long answer = AskFault(ReplaceFileStep::kWrite, target, written, size);
    // errno stays as the fault set it.
    if (answer == -1) return 0;
    // Only an answer below `size` shortens the write. Offered 100 bytes and answered 40, the loop
    // writes 40, sets ENOSPC and returns 40, which SinkWrite reports to the stream as an error.
    if (answer >= 0 && static_cast<unsigned long long>(answer) < size) allowed = static_cast<size_t>(answer);
    size_t done = 0;
    int error = ENOSPC;  // what a cut-short write reports
    while (done < allowed) {
        const ssize_t n = ::write(fd, data + done, allowed - done);
        // A signal before any byte was written is not a failure, so the same range is tried again;
        // a partial write simply continues from `done`.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done < size) errno = error;
    return done;
}

ReplacementFile::ReplacementFile(const std::string& target, int mode) : m_Target(RealTarget(target)) {
    // Only a regular file is replaced: never a folder, and never a device or pipe (which a
    // rename would swap for a plain file).
    struct stat st {};
    // A target that does not exist passes, since stat fails. On refusal the stream stays null,
    // which is how IsOpen, Write and Commit learn of it.
    if (::stat(m_Target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return;
    }
    std::string name = TemplateBeside(m_Target);
    m_Fd = ::mkstemp(name.data());
    if (m_Fd < 0) return;
    // Recorded only after mkstemp has filled in the letters and created the file, so Abandon never
    // unlinks a name that was not made here. mkstemp creates it readable by the owner only, hence
    // the fchmod that follows.
    m_Temporary = name;
    ::fchmod(m_Fd, ModeFor(m_Target, mode));
    auto* sink = new Sink{m_Fd, m_Target};
    m_Stream = fopencookie(sink, "w", {SinkRead, SinkWrite, SinkSeek, SinkClose});
    if (m_Stream == nullptr) {
        // The stream takes over the sink only when fopencookie succeeds; until then it must be
        // freed here.
        delete sink;
        Abandon();
        return;
    }
    std::setvbuf(m_Stream, nullptr, _IOFBF, kStreamBuffer);
}

ReplacementFile::~ReplacementFile() {
    Abandon();
}

// Closing the stream flushes into the descriptor, so the stream goes first, then the descriptor,
// then the name. Each field is reset, which makes a second call, or the destructor after a
// successful Commit, do nothing.
void ReplacementFile::Abandon() {
    if (m_Stream != nullptr) std::fclose(m_Stream);
    m_Stream = nullptr;
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = -1;
    if (!m_Temporary.empty()) ::unlink(m_Temporary.c_str());
    m_Temporary.clear();
}

bool ReplacementFile::Write(std::string_view bytes) {
    if (m_Stream == nullptr) return false;
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), m_Stream) == bytes.size();
}

bool ReplacementFile::Commit() {
    if (m_Stream == nullptr) return false;
    // fsync covers only what the kernel has received, so the stream's buffer must be flushed
    // before it. ferror also catches a failed write made directly through Stream().
    bool ok = std::fflush(m_Stream) == 0 && std::ferror(m_Stream) == 0;
    ok = ok && !StepFails(ReplaceFileStep::kSync, m_Target) && ::fsync(m_Fd) == 0;
    const bool closed = std::fclose(m_Stream) == 0;
    m_Stream = nullptr;
    ok = ok && closed && ::close(m_Fd) == 0;
    m_Fd = -1;
    // Reached with `ok` true only after the data is synced and closed. rename swaps the name in
    // one step, so a reader finds either the old file or the new one.
    ok = ok && !StepFails(ReplaceFileStep::kRename, m_Target) &&
         std::rename(m_Temporary.c_str(), m_Target.c_str()) == 0;
    if (!ok) {
        Abandon();
        return false;
    }
    m_Temporary.clear();
    SyncFolder(FolderOf(m_Target));
    return true;
}

bool ReplaceFileContents(const std::string& target, std::string_view bytes, int mode) {
    ReplacementFile file(target, mode);
    // If the temporary could not be made, Write returns false on the null stream; after a failed
    // Write, the destructor cleans up.
    return file.Write(bytes) && file.Commit();
}

bool CopyFileReplacing(const std::string& source, const std::string& target) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) return false;
    ReplacementFile out(target);
    char buffer[65536];
    bool ok = out.IsOpen();
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = out.Write({buffer, n});
    // fread returns 0 at the end of the file and on an error alike; without this check a half-read
    // source would replace the target.
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    return ok && out.Commit();
}

bool IsTemporaryName(const std::string& name) {
    const std::size_t marker = std::strlen(kTemporaryMarker);
    // The shortest match has one character of base name: ".a.zqtmp-abc123" is 2 + 7 + 6 = 15 long,
    // and its marker starts at 15 - 6 - 7 = 2.
    if (name.size() < 2 + marker + kRandomLetters || name[0] != '.') return false;
    const std::size_t at = name.size() - kRandomLetters - marker;
    if (name.compare(at, marker, kTemporaryMarker) != 0) return false;
    for (std::size_t i = name.size() - kRandomLetters; i < name.size(); ++i)
        if (!IsRandomLetter(name[i])) return false;
    return true;
}

int RemoveLeftoverTemporaries(const std::string& folder, bool recursive) {
    std::vector<fs::path> found;
    std::error_code ec;
    // Only collects paths, so that nothing is deleted while the iterator is walking the folder.
    // The result tells the recursive walk whether the entry was taken.
    const auto consider = [&](const fs::directory_entry& entry) {
        if (!IsTemporaryName(entry.path().filename().string())) return false;
        struct stat st {};
        // lstat looks at the entry itself, so a link is seen as a link and dropped by the type
        // check below.
        if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
        found.push_back(entry.path());
        return true;
    };
    if (recursive) {
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // A matching folder is removed whole later; going into it could list temporaries
            // inside it a second time.
            if (consider(*it)) it.disable_recursion_pending();
        }
    } else {
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) consider(*it);
    }
    int removed = 0;
    for (const fs::path& path : found) {
        std::error_code rc;
        // remove_all counts every entry below a folder, but a folder adds just 1 here. On error it
        // returns the largest value, which is above 0, so `rc` must be checked too.
        if (fs::remove_all(path, rc) > 0 && !rc) ++removed;
    }
    return removed;
}

std::string MakeTemporaryFolderBeside(const std::string& path) {
    std::string name = TemplateBeside(path);
    if (::mkdtemp(name.data()) == nullptr) return {};
    return name;
}

void SetReplaceFileFault(ReplaceFileFault fault) {
    std::lock_guard<std::mutex> lock(FaultMutex());
    Fault() = std::move(fault);
}
