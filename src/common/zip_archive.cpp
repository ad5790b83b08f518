/*
 * Reads and writes zip archives: extraction goes through libzip, writing builds the records by
 * hand around zlib's deflate. Extraction starts in ExtractArchiveChecked, which runs one
 * Extraction object that calls itself for inner archives and shares one budget and one result
 * between the levels. Declared sizes are checked before anything is written, and the bytes really
 * produced are counted again while writing. ZipFile feeds files one by one to an ArchiveWriter,
 * whose Finish must come last because it writes the directory that makes the file readable. The
 * UnzipFile functions read the first entry's name, extract everything, then rename that entry's
 * file.
 */
#include "common/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/replace_file.h"

namespace fs = std::filesystem;

namespace {

// Masks off the setuid, setgid and sticky bits as well as the file type: 04755 becomes 0755. Both
// extraction and writing apply it.
constexpr unsigned kPlainPermissions = 0777;

std::string Narrow(const std::wstring& w) {
    return WStringToString(w);
}

// "/a/b.txt" gives "b.txt"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string LastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithZip(const std::string& name) {
    // Keeps the subtraction below from wrapping. A name that is just ".zip" still counts, as does
    // "A.ZIP".
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    StringToLower(tail);
    return tail == ".zip";
}

// `path` lies inside `root` (both absolute, lexically normal).
bool IsInside(const fs::path& root, const fs::path& path) {
    // Compares component by component, not as text: "/out/ab" is not inside "/out/a", though its
    // text starts with it. The root counts as inside itself.
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

// The real folder of `folder` (its links resolved) when it lies inside `root`.
bool RealFolderInside(const fs::path& root, const fs::path& folder) {
    std::error_code ec;
    // canonical fails on a folder that does not exist, so a folder that could not be created also
    // gives false here.
    const fs::path real = fs::canonical(folder, ec);
    return !ec && IsInside(root, real);
}

void ApplyTime(const std::string& path, std::time_t when) {
    // -1 is the usual mark for an unknown time; the file then keeps the time of its writing. A
    // failed utimensat is ignored too, since a wrong time does not spoil the contents.
    if (when == static_cast<std::time_t>(-1)) return;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// An archive opened for reading, closed (discarding nothing) when it goes.
struct ReadArchive {
    explicit ReadArchive(const std::string& path) : zip(zip_open(path.c_str(), ZIP_RDONLY, &error)) {}
    ~ReadArchive() {
        if (zip != nullptr) zip_discard(zip);
    }
    ReadArchive(const ReadArchive&) = delete;
    ReadArchive& operator=(const ReadArchive&) = delete;
    // Must stay declared before `zip`: members are initialised in declaration order, and zip_open
    // stores its error code here. The other way round, this 0 would overwrite the code that
    // ReadFirstEntryName looks at.
    int error = 0;
    zip_t* zip;
};

// Hands every chunk of entry `index` to `sink` (false from it stops); false when the entry
// cannot be opened or read, or fails its CRC check.
template <typename Sink>
bool ReadEntry(zip_t* zip, zip_uint64_t index, Sink&& sink) {
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (file == nullptr) return false;
    char buffer[16384];
    // Signed, because zip_fread returns a negative value on failure and 0 at the end of the entry.
    // A CRC mismatch is found only once the data is read to its end, so a sink may already have
    // taken all the bytes of a bad entry.
    zip_int64_t n;
    bool ok = true;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
        if (!sink(buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    if (n < 0) ok = false;
    // Closing can report an error as well, so its result counts, and it is reached on each path
    // once the entry is open.
    if (zip_fclose(file) != 0) ok = false;
    return ok;
}

// Reads a link entry's target (links are short).
bool ReadLink(zip_t* zip, zip_uint64_t index, std::string& data) {
    data.clear();
    return ReadEntry(zip, index, [&](const char* bytes, size_t n) {
        data.append(bytes, n);
        // A target of 4096 bytes passes and one of 4097 stops the read. The check follows the
        // append, so `data` can exceed the limit by at most one chunk; on false its contents are
        // not to be used.
        return data.size() <= 4096;
    });
}

// Bytes still allowed for the entries of one extraction, nested archives included.
struct Budget {
    std::uint64_t entries = kMaxArchiveEntries;
    std::uint64_t bytes = kMaxArchiveTotalBytes;
};

// kTooLarge differs from kFailed only in the log line the caller writes; both end the extraction.
enum class WriteOutcome { kWritten, kFailed, kTooLarge };

// Writes entry `index` to `target` as a new file (an old file or link there is removed
// first, so nothing is written through a link). An entry that cannot be written whole, or
// that grows past `declared` bytes or the budget, is removed again.
WriteOutcome WriteEntry(zip_t* zip, zip_uint64_t index, const std::string& target, unsigned mode,
                        std::uint64_t declared, Budget& budget) {
    ::unlink(target.c_str());
    // O_EXCL makes the open fail if something still stands at the path after the unlink, for
    // instance a directory, which unlink does not remove. The file stays private to its owner
    // until the entry's own mode is set below.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return WriteOutcome::kFailed;
    std::uint64_t written = 0;
    bool tooLarge = false;
    bool ok = ReadEntry(zip, index, [&](const char* bytes, size_t n) {
        // The declared size can lie: the bytes themselves are counted.
        if (written + n > declared || n > budget.bytes) {
            tooLarge = true;
            return false;
        }
        // Fewer bytes than asked for count as a failed write, which leaves `tooLarge` false and so
        // ends as kFailed.
        if (WriteToFileLayer(fd, target, written, bytes, n) < n) return false;
        written += n;
        budget.bytes -= n;
        return true;
    });
    ::fchmod(fd, mode & kPlainPermissions);
    if (ok && written != declared) ok = false;  // a short entry is as incomplete as a failed one
    if (ok && ::fsync(fd) != 0) ok = false;
    // Close runs whatever happened before, so the descriptor is not leaked, and its own failure
    // also makes the entry incomplete.
    if (::close(fd) != 0) ok = false;
    if (ok) return WriteOutcome::kWritten;
    ::unlink(target.c_str());
    return tooLarge ? WriteOutcome::kTooLarge : WriteOutcome::kFailed;
}

void Refuse(const std::string& archive, const std::string& name, const char* why) {
    WriteLogA("unzip left out entry \"" + name + "\" of " + archive + ": ", why);
}

// The entries' declared sizes against the limits, before anything is written: a bomb is
// refused without filling the disk first.
bool WithinLimits(zip_t* zip, const std::string& archive, const Budget& budget) {
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // The sign is tested first, since a count of -1 cast to unsigned would turn into a huge
    // number. Callers rely on this: after a true result they cast and subtract the count without
    // another check.
    if (count < 0 || static_cast<std::uint64_t>(count) > budget.entries) {
        WriteLogA("unzip refused an archive of too many entries: ", archive);
        return false;
    }
    std::uint64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t info;
        zip_stat_init(&info);
        // An entry without a declared size cannot be added up here. WriteEntry still counts its
        // bytes as they arrive.
        if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0)
            continue;
        // The single-entry test comes first, so each size added is at most 512 MiB and the sum
        // cannot wrap. Two entries of 512 MiB each pass that test but reach 1024 MiB, beyond a
        // full budget of 768 MiB, and the archive is refused. A sum equal to the budget is
        // accepted.
        if (info.size > kMaxArchiveEntryBytes || (total += info.size) > budget.bytes) {
            WriteLogA("unzip refused an archive that unpacks beyond the size limits: ", archive);
            return false;
        }
    }
    return true;
}

// Inner archives up to this size are looked into before anything is written (read into
// memory); bigger ones are checked when they are unpacked.
constexpr std::uint64_t kMaxScannedInnerBytes = 16ull << 20;

// The declared entries of the archive and of the inner archives it would unpack, against
// one budget: a nested bomb is refused before its first level is written.
bool TreeWithinLimits(zip_t* zip, const std::string& archive, int depth, Budget& budget) {
    if (!WithinLimits(zip, archive, budget)) return false;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // The count is taken off before the loop, so inner archives are measured against what this
    // level leaves. With 10000 allowed and 4 entries here, 9996 remain for those below.
    budget.entries -= static_cast<std::uint64_t>(count);
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0)
            continue;
        budget.bytes -= info.size;  // WithinLimits made sure the sum fits
        // The outermost archive has depth 0. With a limit of 3, a ".zip" entry in an archive at
        // depth 2 is still looked into, and one at depth 3 is not, matching where Run leaves inner
        // archives packed.
        const bool inner =
            (info.valid & ZIP_STAT_NAME) != 0 && EndsWithZip(info.name) && depth + 1 <= kMaxInnerZipDepth;
        if (!inner || info.size > kMaxScannedInnerBytes) continue;
        std::string bytes;
        const bool read = ReadEntry(zip, index, [&](const char* data, size_t n) {
            bytes.append(data, n);
            // Stops an entry that yields more than it declared, which bounds the memory used:
            // `info.size` is at most kMaxScannedInnerBytes at this point.
            return bytes.size() <= info.size;
        });
        if (!read) continue;  // not unpacked as an archive either
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer. The source reads straight from `bytes`, so
        // `bytes` must outlive `innerZip`, which is discarded before the end of this loop pass.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        zip_t* innerZip = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        // zip_open_from_source takes over the source only when it succeeds; after a failure it
        // still belongs to the caller and has to be freed here. After success, zip_discard
        // releases it.
        if (innerZip == nullptr && source != nullptr) zip_source_free(source);
        zip_error_fini(&error);
        // An entry that merely has a ".zip" name but does not open stays an ordinary file, so it
        // adds nothing further to the count.
        if (innerZip == nullptr) continue;
        const bool ok = TreeWithinLimits(innerZip, archive + "/" + info.name, depth + 1, budget);
        zip_discard(innerZip);
        if (!ok) return false;
    }
    return true;
}

// One extraction with the budget its nested archives share.
class Extraction {
public:
    Extraction(const ExtractRules& rules) : m_Rules(rules) {}

    // Unpacks one archive into `destination` and then calls itself for the inner archives found
    // there. It returns nothing: the outcome gathers in m_Result, and once a nested call has
    // failed, the outer levels stop too. Files written before a failure stay in place.
    void Run(const std::string& archive, const std::string& destination, int depth) {
        std::error_code ec;
        fs::create_directories(destination, ec);
        // The root has to be the resolved path because RealFolderInside compares it with resolved
        // folders. If the destination were reached through a link and kept as given, its own
        // subfolders would appear to lie outside.
        const fs::path root = fs::canonical(destination, ec);
        if (ec) return Fail();
        ReadArchive in(archive);
        if (in.zip == nullptr) return Fail();
        // Done for the outermost archive alone, as the scan goes down into the inner ones itself.
        // It spends a copy of the budget, so the real one is still full when writing begins.
        if (depth == 0) {
            Budget scan = m_Budget;
            if (!TreeWithinLimits(in.zip, archive, 0, scan)) return Fail();
        }
        // Checked at each level against what is left by now. For inner archives too big for the
        // scan, this is the first look at their declared sizes.
        if (!WithinLimits(in.zip, archive, m_Budget)) return Fail();
        const zip_int64_t count = zip_get_num_entries(in.zip, 0);
        m_Budget.entries -= static_cast<std::uint64_t>(count);
        std::vector<std::string> innerArchives;
        // Stopped() turns true inside the loop when a refusal occurs under stopAtRefusal, because
        // Left then calls Fail.
        for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count) && !Stopped(); ++index) {
            zip_stat_t info;
            zip_stat_init(&info);
            // An entry whose record or name cannot be read ends the whole extraction, unlike a
            // refused entry, which is counted and passed over.
            if (zip_stat_index(in.zip, index, ZIP_FL_ENC_RAW, &info) != 0 ||
                (info.valid & ZIP_STAT_NAME) == 0)
                return Fail();
            const std::string name = info.name;
            if (!IsSafeEntryName(name)) {
                Left(archive, name, "absolute or leaving the destination");
                continue;
            }
            // No password is ever set, so reading such an entry would fail and stop the
            // extraction. Leaving it out here lets the others be unpacked.
            if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && info.encryption_method != ZIP_EM_NONE) {
                Left(archive, name, "enciphered");
                continue;
            }
            zip_uint8_t host = 0;
            zip_uint32_t attributes = 0;
            zip_file_get_external_attributes(in.zip, index, 0, &host, &attributes);
            const bool unixHost = host == ZIP_OPSYS_UNIX;
            // Archives made on Unix keep the file mode in the upper 16 bits: 0x81A40000 shifted
            // down is 0100644, a regular file with rw-r--r--. For other hosts these bits are not a
            // mode, so 0 is used and neither the directory nor the link test on it can match.
            const unsigned unixMode = unixHost ? attributes >> 16 : 0;
            // back() needs a non-empty name, which IsSafeEntryName has already ensured.
            const bool isDir = name.back() == '/' || name.back() == '\\' || S_ISDIR(unixMode);
            const bool isLink = unixHost && S_ISLNK(unixMode);
            const fs::path target = (root / name).lexically_normal();
            const fs::path parent = isDir ? target : target.parent_path();
            fs::create_directories(parent, ec);
            if (!RealFolderInside(root, parent)) {
                Left(archive, name, "its folder lies outside the destination");
                continue;
            }
            // Creating the folder was all there was to do; the entry's mode and time are not
            // applied to folders.
            if (isDir) continue;
            if (isLink) {
                if (!m_Rules.allowLinks) {
                    Left(archive, name, "a link");
                    continue;
                }
                // Relative, no "..", and resolving (through links already there) inside.
                std::string linkTarget;
                bool ok = ReadLink(in.zip, index, linkTarget) && IsSafeEntryName(linkTarget);
                if (ok) {
                    // weakly_canonical resolves the part of the path that exists and appends the
                    // rest, so a link may point to a file that a later entry brings. Links already
                    // unpacked are followed, which a check of the text alone would miss.
                    const fs::path resolved = fs::weakly_canonical(parent / linkTarget, ec);
                    ok = !ec && IsInside(root, resolved);
                }
                if (!ok) {
                    Left(archive, name, "a link leaving the destination");
                    continue;
                }
                ::unlink(target.c_str());
                // The link keeps the text from the archive, not the resolved path, so it remains
                // relative and still works if the whole folder is moved. A failure counts as a
                // refusal and does not end the run by itself.
                if (::symlink(linkTarget.c_str(), target.c_str()) != 0)
                    Left(archive, name, "cannot be linked");
                continue;
            }
            // A Unix entry with no permission bits at all would give a file nobody may read, so it
            // gets 0644 like entries from other hosts.
            const unsigned mode = unixHost && (unixMode & kPlainPermissions) != 0 ? unixMode : 0644;
            // Without a declared size the single-entry limit stands in as the ceiling. WriteEntry
            // also requires the length to equal this value, so an entry of undeclared size is
            // accepted only if it has exactly that many bytes.
            const std::uint64_t declared =
                (info.valid & ZIP_STAT_SIZE) != 0 ? info.size : kMaxArchiveEntryBytes;
            switch (WriteEntry(in.zip, index, target.string(), mode, declared, m_Budget)) {
                case WriteOutcome::kWritten:
                    break;
                case WriteOutcome::kTooLarge:
                    WriteLogA("unzip stopped: an entry unpacks beyond its size or the limits: ", name);
                    return Fail();
                case WriteOutcome::kFailed:
                    WriteLogA("unzip stopped: an entry could not be written whole: ", name);
                    return Fail();
            }
            // Has to follow the write, which would set the modification time afresh.
            if ((info.valid & ZIP_STAT_MTIME) != 0) ApplyTime(target.string(), info.mtime);
            // Inner archives are unpacked after the loop, when the rest of this level is in place.
            // Where names clash, the inner archive's file therefore replaces the outer one.
            if (EndsWithZip(name)) innerArchives.push_back(target.string());
        }
        for (const std::string& inner : innerArchives) {
            if (Stopped()) return;
            if (depth + 1 > kMaxInnerZipDepth) {
                WriteLogA("unzip left an inner archive packed (nested too deep): ", inner);
                continue;
            }
            // An inner archive that opens is unpacked beside itself and then removed.
            if (ReadArchive(inner).zip == nullptr) continue;
            // The inner archive's own folder becomes the root of the nested run, so its entries
            // and links are confined to that folder, not just to the outer destination. The budget
            // and result carry on from here.
            Run(inner, fs::path(inner).parent_path().string(), depth + 1);
            ::unlink(inner.c_str());
        }
    }

    ExtractResult Result() const { return m_Result; }

private:
    bool Stopped() const { return !m_Result.complete; }
    // Sets the flag that Stopped() reads; nothing sets it back, so one Extraction object serves
    // one extraction.
    void Fail() { m_Result.complete = false; }
    void Left(const std::string& archive, const std::string& name, const char* why) {
        Refuse(archive, name, why);
        // Refusals at all levels add up in one counter. They leave `complete` true unless the
        // rules say to stop.
        ++m_Result.refused;
        if (m_Rules.stopAtRefusal) Fail();
    }

    ExtractRules m_Rules;
    Budget m_Budget;
    ExtractResult m_Result;
};

}  // namespace

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    // Tests only the colon in second place, so "a:b" is refused along with "C:\x".
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        // Both slashes separate components, so "a\..\b" is refused on a platform where the
        // backslash is an ordinary character too. Only a component that is exactly ".." counts:
        // "a..b" and "..." pass.
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

ExtractResult ExtractArchiveChecked(const std::string& archive, const std::string& destination,
                                    const ExtractRules& rules) {
    // A new object for each call, so each outermost archive starts with a full budget and a clean
    // result.
    Extraction extraction(rules);
    extraction.Run(archive, destination, 0);
    return extraction.Result();
}

int ExtractArchive(const std::string& archive, const std::string& destination) {
    const ExtractResult result = ExtractArchiveChecked(archive, destination, ExtractRules{});
    // Two entries left out and then a failed write give 3; 0 means that everything was unpacked.
    return result.refused + (result.complete ? 0 : 1);
}

namespace {

// The archive writer. libzip refuses two entries of one name, which the job archive must
// allow, so entries are written here: deflate through zlib, streamed, each local header
// completed once its entry is written; zip64 fields where sizes, offsets or the entry count
// need them (PKWARE's format, version 4.5).
class ArchiveWriter {
public:
    explicit ArchiveWriter(const std::string& path) : m_File(std::fopen(path.c_str(), "wb")) {}
    ~ArchiveWriter() {
        if (m_File != nullptr) std::fclose(m_File);
    }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool IsOpen() const { return m_File != nullptr; }

    // One deflated entry from `in`; false when writing fails.
    bool Add(const std::string& name, std::FILE* in, const struct stat& st) {
        // The local header goes out twice: first with zero CRC and sizes to hold its place, then
        // over itself once Deflate has filled them in. Both must have the same length, which
        // depends only on the name and zip64Local, so neither may change between the two writes.
        Entry e;
        e.name = name;
        e.offset = Tell();
        e.mode = static_cast<std::uint32_t>(S_IFREG | (st.st_mode & kPlainPermissions));
        DosTime(st.st_mtime, e.time, e.date);
        // Room for zip64 sizes is kept in the local header when the entry may need them.
        e.zip64Local = static_cast<std::uint64_t>(st.st_size) >= 0xF0000000ULL;
        if (!WriteLocalHeader(e) || !Deflate(in, e)) return false;
        // Without the reserved zip64 room, sizes that reach the 32-bit mark cannot be stored. This
        // happens when a file grows while being read, after its size was taken.
        if (!e.zip64Local && (e.size >= kMax32 || e.compressed >= kMax32)) return false;
        const std::int64_t end = Tell();
        if (end < 0 || std::fseek(m_File, static_cast<long>(e.offset), SEEK_SET) != 0 ||
            !WriteLocalHeader(e) || std::fseek(m_File, static_cast<long>(end), SEEK_SET) != 0)
            return false;
        // Recorded only when the entry is complete, so Finish lists no half-written one.
        m_Entries.push_back(std::move(e));
        return true;
    }

    // The central directory and its end records; false when writing fails.
    bool Finish() {
        const std::uint64_t start = static_cast<std::uint64_t>(Tell());
        for (const Entry& e : m_Entries) {
            std::string extra;
            // 0xFFFFFFFF in a 32-bit field means "look in the zip64 field", so a value equal to it
            // must move there as well. Readers expect just the values so marked, in this order:
            // size, compressed size, offset.
            if (e.size >= kMax32) Le(extra, e.size, 8);
            if (e.compressed >= kMax32) Le(extra, e.compressed, 8);
            if (e.offset >= kMax32) Le(extra, e.offset, 8);
            std::string h;
            Le(h, 0x02014b50, 4);
            Le(h, (3u << 8) | (extra.empty() ? 20u : 45u), 2);  // made by a Unix host
            Le(h, extra.empty() ? 20 : 45, 2);
            Le(h, 0, 2);
            Le(h, Z_DEFLATED, 2);
            Le(h, e.time, 2);
            Le(h, e.date, 2);
            Le(h, e.crc, 4);
            Le(h, std::min<std::uint64_t>(e.compressed, kMax32), 4);
            Le(h, std::min<std::uint64_t>(e.size, kMax32), 4);
            Le(h, e.name.size(), 2);
            // The 4 covers the tag and length that precede the data. If just the offset is too
            // large, `extra` holds 8 bytes and the field is 12 long.
            Le(h, extra.empty() ? 0 : extra.size() + 4, 2);
            Le(h, 0, 2);  // comment
            Le(h, 0, 2);  // disk
            Le(h, 0, 2);  // internal attributes
            // The mode goes into the upper 16 bits, where Extraction::Run looks for it when the
            // host is Unix.
            Le(h, static_cast<std::uint64_t>(e.mode) << 16, 4);
            Le(h, std::min<std::uint64_t>(e.offset, kMax32), 4);
            h += e.name;
            if (!extra.empty()) {
                Le(h, 0x0001, 2);
                Le(h, extra.size(), 2);
                h += extra;
            }
            if (!Put(h)) return false;
        }
        const std::uint64_t end = static_cast<std::uint64_t>(Tell());
        const std::uint64_t size = end - start, count = m_Entries.size();
        std::string t;
        if (count >= 0xFFFF || start >= kMax32 || size >= kMax32) {
            Le(t, 0x06064b50, 4);
            // The length of this record after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44. It must
            // change with any field added below.
            Le(t, 44, 8);
            Le(t, (3u << 8) | 45u, 2);
            Le(t, 45, 2);
            Le(t, 0, 4);
            Le(t, 0, 4);
            Le(t, count, 8);
            Le(t, count, 8);
            Le(t, size, 8);
            Le(t, start, 8);
            // The locator, which readers find just before the ordinary end record; `end` tells
            // them where the zip64 record begins.
            Le(t, 0x07064b50, 4);
            Le(t, 0, 4);
            Le(t, end, 8);
            Le(t, 1, 4);
        }
        Le(t, 0x06054b50, 4);
        Le(t, 0, 2);
        Le(t, 0, 2);
        // Written even when the zip64 record is present; values that do not fit are capped to the
        // mark that sends readers there.
        Le(t, std::min<std::uint64_t>(count, 0xFFFF), 2);
        Le(t, std::min<std::uint64_t>(count, 0xFFFF), 2);
        Le(t, std::min<std::uint64_t>(size, kMax32), 4);
        Le(t, std::min<std::uint64_t>(start, kMax32), 4);
        Le(t, 0, 2);
        if (!Put(t)) return false;
        // Buffered data may be written only now, so a full disk can show up here. The pointer is
        // cleared whatever the result, or the destructor would close the file a second time.
        const int closed = std::fclose(m_File);
        m_File = nullptr;
        return closed == 0;
    }

private:
    static constexpr std::uint64_t kMax32 = 0xFFFFFFFF;

    struct Entry {
        std::string name;
        std::uint64_t offset = 0, size = 0, compressed = 0;
        std::uint32_t crc = 0, mode = 0;
        unsigned time = 0, date = 0;
        bool zip64Local = false;
    };

    static void Le(std::string& out, std::uint64_t value, int bytes) {
        // Lowest byte first, whatever the machine's byte order: 0x04034b50 in 4 bytes becomes 50
        // 4B 03 04, the "PK" mark of a local header.
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    // The local time of `when` as DOS time and date fields.
    static void DosTime(std::time_t when, unsigned& time, unsigned& date) {
        std::tm t{};
        localtime_r(&when, &t);
        // DOS dates begin at 1980, so an earlier year is raised to it, keeping month and day; a
        // negative year would spill into the other bits.
        const int year = std::max(t.tm_year + 1900, 1980);
        // Seconds are kept in steps of two: 13:45:31 becomes 13 << 11 | 45 << 5 | 15 = 28079 and
        // reads back as 13:45:30.
        time = static_cast<unsigned>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
        date = static_cast<unsigned>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    }

    std::int64_t Tell() { return static_cast<std::int64_t>(std::ftell(m_File)); }

    bool Put(const std::string& bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), m_File) == bytes.size();
    }

    bool WriteLocalHeader(const Entry& e) {
        std::string h;
        Le(h, 0x04034b50, 4);
        Le(h, e.zip64Local ? 45 : 20, 2);
        Le(h, 0, 2);  // flags: default compression level
        Le(h, Z_DEFLATED, 2);
        Le(h, e.time, 2);
        Le(h, e.date, 2);
        Le(h, e.crc, 4);
        Le(h, e.zip64Local ? kMax32 : e.compressed, 4);
        Le(h, e.zip64Local ? kMax32 : e.size, 4);
        Le(h, e.name.size(), 2);
        // The zip64 field is 20 bytes: tag and length (4) and two 8-byte sizes. Unlike in the
        // central directory, both sizes are present whenever the field is.
        Le(h, e.zip64Local ? 20 : 0, 2);
        h += e.name;
        if (e.zip64Local) {
            Le(h, 0x0001, 2);
            Le(h, 16, 2);
            Le(h, e.size, 8);
            Le(h, e.compressed, 8);
        }
        return Put(h);
    }

    bool Deflate(std::FILE* in, Entry& e) {
        z_stream z{};
        // A negative window size asks zlib for raw deflate data without its own header and
        // checksum, as zip entries need; the CRC is kept separately.
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        unsigned char input[16384], output[16384];
        uLong crc = crc32(0, nullptr, 0);
        bool ok = true;
        int flush = Z_NO_FLUSH;
        while (ok && flush != Z_FINISH) {
            const size_t n = std::fread(input, 1, sizeof input, in);
            if (std::ferror(in)) ok = false;
            // A file of exactly 16384 bytes needs a second read, which gives 0 bytes and sets the
            // end mark; deflate is then called with no input but with Z_FINISH. An empty file
            // takes that path at once and still gets a valid, empty stream. A read error also ends
            // the loop, with `ok` false.
            flush = std::feof(in) || !ok ? Z_FINISH : Z_NO_FLUSH;
            crc = crc32(crc, input, static_cast<uInt>(n));
            e.size += n;
            z.next_in = input;
            z.avail_in = static_cast<uInt>(n);
            do {
                z.next_out = output;
                z.avail_out = sizeof output;
                if (deflate(&z, flush) == Z_STREAM_ERROR) {
                    ok = false;
                    break;
                }
                const size_t have = sizeof output - z.avail_out;
                if (std::fwrite(output, 1, have, m_File) != have) ok = false;
                e.compressed += have;
            } while (ok && z.avail_out == 0);
        }
        deflateEnd(&z);
        e.crc = static_cast<std::uint32_t>(crc);
        return ok;
    }

    std::FILE* m_File;
    std::vector<Entry> m_Entries;
};

}  // namespace

int ZipFile(const std::vector<std::wstring>& files, const std::wstring& archive) {
    const std::string archivePath = Narrow(archive);
    ::unlink(archivePath.c_str());
    ArchiveWriter writer(archivePath);
    if (!writer.IsOpen()) return ReportError(kErrZipCreate, archive, L"ZipFile");
    for (const std::wstring& file : files) {
        const std::string path = Narrow(file);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr) continue;
        struct stat st {};
        // Folders, pipes and the like are passed over without an error, just like files that
        // cannot be opened. fstat asks about the file already open, so the check and the data
        // concern the same one.
        const bool regular = ::fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode);
        const bool ok = !regular || writer.Add(LastComponent(path), in, st);
        std::fclose(in);
        if (!ok) return ReportError(kErrZipCreate, archive, L"ZipFile");
    }
    if (!writer.Finish()) return ReportError(kErrZipCreate, archive, L"ZipFile");
    return 0;
}

namespace {

enum class FirstEntryResult { kOk, kOpenFailed, kLocateFailed, kInfoFailed };

// The codes the log lines carry for an archive without entries and for one whose entry
// directory cannot be read (the values these lines have always shown).
constexpr int kNoEntryCode = -100;
constexpr int kBadDirectoryCode = -103;

// An end-of-directory record in the file's tail: the file is an archive, though its
// directory may be damaged.
bool HasEndRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // The end record has 22 fixed bytes and a comment of at most 65535, so its start lies within
    // this tail. A shorter file is read whole.
    const std::streamoff tail = std::min<std::streamoff>(size, 22 + 65535);
    std::string bytes(static_cast<size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(bytes.data(), tail);
    // The length is passed explicitly so that the mark is taken as exactly four bytes.
    return bytes.rfind(std::string("PK\x05\x06", 4)) != std::string::npos;
}

FirstEntryResult ReadFirstEntryName(const std::string& archive, std::string& name, int& code) {
    ReadArchive in(archive);
    if (in.zip == nullptr) {
        // Tells a damaged archive from a file that is no archive: libzip refuses both, but the
        // former still has its end record. Other errors, such as a missing file, are plain open
        // failures and leave `code` untouched.
        if ((in.error == ZIP_ER_NOZIP || in.error == ZIP_ER_INCONS) && HasEndRecord(archive)) {
            code = kBadDirectoryCode;
            return FirstEntryResult::kLocateFailed;
        }
        return FirstEntryResult::kOpenFailed;
    }
    if (zip_get_num_entries(in.zip, 0) <= 0) {
        code = kNoEntryCode;
        return FirstEntryResult::kLocateFailed;
    }
    // Raw bytes, as in Extraction::Run, so the name matches the one the file is written under.
    const char* first = zip_get_name(in.zip, 0, ZIP_FL_ENC_RAW);
    if (first == nullptr) {
        code = kBadDirectoryCode;
        return FirstEntryResult::kInfoFailed;
    }
    code = 0;
    // The name is read into a buffer of kFirstEntryNameBytes + 1: a longer name is cut, and
    // the cut name, naming no extracted file, fails the rename.
    name.assign(first, strnlen(first, kFirstEntryNameBytes));
    return FirstEntryResult::kOk;
}

}  // namespace

int ReadArchiveFirstEntryName(const std::string& archive, std::string& name) {
    int code = 0;
    switch (ReadFirstEntryName(archive, name, code)) {
        case FirstEntryResult::kOk:
            return 0;
        case FirstEntryResult::kOpenFailed:
            return kErrUnzipAllOpen;
        // Covers both an entry that cannot be located and one whose name cannot be read.
        default:
            return kErrUnzipAllFirstEntry;
    }
}

namespace {

// Extracts and renames the first entry's file; false when it is missing or the target is
// taken (or either name would leave the destination).
bool ExtractAndRename(const std::string& archive, const std::string& destination,
                      const std::string& firstName, const std::string& newBase, std::string& extension) {
    const size_t dot = firstName.find_last_of('.');
    // "part.tar.gz" gives "gz"; "README" has no dot and gives "README", so a new base of "x" makes
    // "x.README". Set before anything can fail, so the caller has it on failure too.
    extension = dot == std::string::npos ? firstName : firstName.substr(dot + 1);
    const std::string targetName = newBase + "." + extension;
    // Refused entries are left out; an extraction cut short (a limit, a failed write) fails.
    if (!ExtractArchiveChecked(archive, destination, ExtractRules{}).complete) return false;
    // The extraction leaves unsafe entries out by itself; this check guards the two paths joined
    // below, which the rename uses directly.
    if (!IsSafeEntryName(firstName) || !IsSafeEntryName(targetName)) return false;
    const std::string source = destination + "/" + firstName;
    const std::string target = destination + "/" + targetName;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to nothing still counts as a file here
    // and as an obstacle at the target. A first entry that was an inner archive has been unpacked
    // and removed by now, and so ends here.
    if (!fs::exists(fs::symlink_status(source, ec))) return false;
    if (fs::exists(fs::symlink_status(target, ec))) return false;
    return std::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace

int UnzipFile_AllFile(const std::wstring& archive, const std::wstring& destination,
                      const std::wstring& newBase) {
    std::string firstName;
    int code = 0;
    // The name is read before extraction, so an archive that cannot be opened or has no entries
    // fails without touching the destination.
    switch (ReadFirstEntryName(Narrow(archive), firstName, code)) {
        case FirstEntryResult::kOpenFailed:
            std::printf("unzOpen failed...");
            return ReportError(kErrUnzipAllOpen, L"", L"UnzipFile_AllFile");
        case FirstEntryResult::kLocateFailed:
            std::printf("GetFileInZip unzLocateFile failed... error:%d\n", code);
            return ReportError(kErrUnzipAllFirstEntry, L"", L"UnzipFile_AllFile");
        case FirstEntryResult::kInfoFailed:
            std::printf("unzGetCurrentFileInfo failed... error:%d\n", code);
            return ReportError(kErrUnzipAllFirstEntry, L"", L"UnzipFile_AllFile");
        case FirstEntryResult::kOk:
            break;
    }
    std::string extension;
    if (!ExtractAndRename(Narrow(archive), Narrow(destination), firstName, Narrow(newBase), extension))
        return ReportError(kErrUnzipAllRename, L"", L"UnzipFile_AllFile");
    return 0;
}

int UnzipFile_OneFile(const std::wstring& archive, const std::wstring& destination,
                      const std::wstring& newBase, std::wstring& extension) {
    const std::wstring detail = L"src:" + archive + L"; des:" + destination;
    std::string firstName;
    int code = 0;
    switch (ReadFirstEntryName(Narrow(archive), firstName, code)) {
        case FirstEntryResult::kOpenFailed:
            return ReportError(kErrUnzipOneOpen, detail, L"UnzipFile_OneFile");
        case FirstEntryResult::kLocateFailed:
        case FirstEntryResult::kInfoFailed:
            return ReportError(kErrUnzipOneFirstEntry, detail, L"UnzipFile_OneFile");
        case FirstEntryResult::kOk:
            break;
    }
    std::string ext;
    const bool ok = ExtractAndRename(Narrow(archive), Narrow(destination), firstName, Narrow(newBase), ext);
    // Handed back even when the rename failed; the returns above leave the caller's value as it
    // was.
    extension = StringToWString(ext);
    if (!ok) return ReportError(kErrUnzipOneRename, detail, L"UnzipFile_OneFile");
    return 0;
}
