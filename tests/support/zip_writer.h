#pragma once
// Hand-made zip archives for tests, written with libzip so that names, modes, hosts and
// links can be anything (including what the readers must refuse).

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zq::test {

struct ZipEntry {
    std::string name;
    std::string data;  // a link's target for links
    unsigned mode = 0100644;
    bool unixHost = true;
};

// 2021-06-15 12:30:00 local time, the date every entry gets.
std::time_t ZipEntryTime();

// Writes `entries` in order, each deflated; fails the calling test when libzip refuses.
void WriteZipArchive(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// An archive of `copies` entries named prefix + n + suffix, each the first entry of
// `seedArchive` copied in its compressed form (libzip does not deflate it again): a large
// declared size made in milliseconds.
void WriteRepeatedArchive(const std::filesystem::path& path, const std::filesystem::path& seedArchive,
                          int copies, const std::string& prefix, const std::string& suffix);
// `first` (deflated) followed by `count` empty stored entries named prefix + n (stored, since
// deflating thousands of entries takes seconds).
void WriteManyEntriesArchive(const std::filesystem::path& path, const ZipEntry& first, int count,
                             const std::string& prefix);
// A one-entry archive of `size` zero bytes, deflated at the best level.
void WriteZerosArchive(const std::filesystem::path& path, const std::string& name, std::size_t size);

// The bytes of a stored (uncompressed) archive in the zip64 form as library-based 3MF
// exporters write it: every local and central header carries a zip64 extra field with
// the sizes (and offset), the 32-bit fields hold 0xFFFFFFFF, the directory ends with a
// zip64 end record and locator, and entries come from a DOS host (attribute 0x20) with a
// zero date and time. Built field by field from the zip format's header tables.
std::string Zip64StoredArchive(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace zq::test
