#pragma once
// Zip archives (read with libzip, written with zlib): the job archive uploaded to network printers, model
// store uploads and downloads, the vendor material update. Paths are wide strings.
//
// Extraction only writes below the destination folder: entries whose name is absolute or
// holds a ".." component, and links that would point outside, are left out (logged). Inner
// archives (entries ending ".zip") are unpacked in place down to kMaxInnerZipDepth levels.
// Only the plain permission bits (rwx for user, group, others) of an entry are applied. An
// archive beyond the size and count limits is refused, and a failed write fails it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kErrUnzipAllOpen = -3602;
inline constexpr int kErrUnzipAllFirstEntry = -3603;
inline constexpr int kErrUnzipAllRename = -3604;
inline constexpr int kErrUnzipOneOpen = -3607;
inline constexpr int kErrUnzipOneFirstEntry = -3608;
inline constexpr int kErrUnzipOneRename = -3609;
inline constexpr int kErrZipCreate = -3651;

// Inner archives below this many levels are left packed.
inline constexpr int kMaxInnerZipDepth = 3;

// One deflated entry per listed file, named by its last path component, in list order.
// A file that cannot be opened is left out. -3651 when the archive cannot be created or
// finished.
int ZipFile(const std::vector<std::wstring>& files, const std::wstring& archive);

// Extracts everything into `destination`, then renames the first entry's file to
// newBase + "." + its extension (the text after the last "." of its name; the whole name
// when it has none), never over an existing file. 0, -3602, -3603, -3604 (also when the
// extraction stopped early: limits or a failed write, and when the first entry's name is
// longer than kFirstEntryNameBytes, its cut name naming no file).
int UnzipFile_AllFile(const std::wstring& archive, const std::wstring& destination,
                      const std::wstring& newBase);
// The same, handing back the extension; 0, -3607, -3608, -3609.
int UnzipFile_OneFile(const std::wstring& archive, const std::wstring& destination,
                      const std::wstring& newBase, std::wstring& extension);

// What one archive (its inner archives included) may unpack to. Far above any real model,
// material update or job archive (a few files of some tens of megabytes), and below what a
// small hostile archive declares: deflate packs at most about 1,000 to 1, so 1 MB of archive
// can expand to about 1 GB.
inline constexpr std::uint64_t kMaxArchiveEntries = 10000;
inline constexpr std::uint64_t kMaxArchiveEntryBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxArchiveTotalBytes = 768ull << 20;

struct ExtractRules {
    bool allowLinks = true;      // links that stay inside the destination
    bool stopAtRefusal = false;  // one refused entry ends the extraction as incomplete
};
struct ExtractResult {
    int refused = 0;  // entries left out
    // False when the extraction stopped early: the archive could not be read, the declared
    // sizes or counts pass the limits (checked before anything is written), an entry grew past
    // its declared size, a write failed, or (stopAtRefusal) an entry was refused. An entry
    // that was not written whole is removed; entries written before stay.
    bool complete = true;
};

// Extracts every safe entry into `destination` (created when missing), inner archives too.
ExtractResult ExtractArchiveChecked(const std::string& archive, const std::string& destination,
                                    const ExtractRules& rules);
// The same with the default rules: the number of entries left out, one more when the
// extraction stopped early.
int ExtractArchive(const std::string& archive, const std::string& destination);
// True when `name` may be written below a destination: relative, no "..", no NUL.
bool IsSafeEntryName(const std::string& name);
// The longest first-entry name the unpackers read; a longer one is cut to this many bytes.
inline constexpr std::size_t kFirstEntryNameBytes = 255;
// The name of the archive's first entry (cut to kFirstEntryNameBytes): 0, -3602 when the archive cannot be
// opened, -3603 when its first entry cannot be read (not reported).
int ReadArchiveFirstEntryName(const std::string& archive, std::string& name);
