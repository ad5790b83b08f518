#pragma once
// Zip archives (read with libzip, written with zlib): the job archive uploaded to network printers, model store
// uploads and downloads, the vendor material update. Paths are wide strings.
//
// Extraction only writes below the destination folder: entries whose name is absolute or
// holds a ".." component, and links that would point outside, are left out (logged). Inner
// archives (entries ending ".zip") are unpacked in place down to kMaxInnerZipDepth levels.
// Only the plain permission bits (rwx for user, group, others) of an entry are applied.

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
// when it has none), never over an existing file. 0, -3602, -3603, -3604.
int UnzipFile_AllFile(const std::wstring& archive, const std::wstring& destination,
                      const std::wstring& newBase);
// The same, handing back the extension; 0, -3607, -3608, -3609.
int UnzipFile_OneFile(const std::wstring& archive, const std::wstring& destination,
                      const std::wstring& newBase, std::wstring& extension);

// Extracts every safe entry into `destination` (created when missing); the number of
// entries left out. Inner archives count at `depth` + 1.
int ExtractArchive(const std::string& archive, const std::string& destination, int depth = 0);
// True when `name` may be written below a destination: relative, no "..", no NUL.
bool IsSafeEntryName(const std::string& name);
