/*
 * Writes zip archives for tests in two ways. Most go through libzip, which gathers entries and
 * writes the file only in zip_close, so source data must live until then. Zip64StoredArchive lays
 * out the bytes by hand, to get zip64 fields even for tiny entries. A failed ASSERT_ in the libzip
 * writers returns from that writer only, not from the calling test.
 */
#include "support/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>

namespace zq::test {

// Read as local time, as zip's DOS time stamps are, so the entry shows 12:30 in any time zone.
// tm_mon counts from 0, so 5 is June; tm_isdst = -1 lets mktime work out summer time.
std::time_t ZipEntryTime() {
    std::tm t{};
    t.tm_year = 2021 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = 12;
    t.tm_min = 30;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void WriteZipArchive(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << "libzip error " << error;
    for (const ZipEntry& e : entries) {
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it, so
        // `entries` must stay unchanged until zip_close.
        zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(zip);
        const auto i = static_cast<zip_uint64_t>(index);
        ASSERT_EQ(zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 0), 0);
        // Unix hosts keep the file mode in the upper 16 bits: mode 0100644 (0x81A4) becomes
        // 0x81A40000. A DOS entry gets 0 and its `mode` is ignored.
        ASSERT_EQ(zip_file_set_external_attributes(zip, i, 0, e.unixHost ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS,
                                                   e.unixHost ? e.mode << 16 : 0),
                  0);
        ASSERT_EQ(zip_file_set_mtime(zip, i, ZipEntryTime(), 0), 0);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

void WriteRepeatedArchive(const std::filesystem::path& path, const std::filesystem::path& seedArchive,
                          int copies, const std::string& prefix, const std::string& suffix) {
    int error = 0;
    zip_t* seed = zip_open(seedArchive.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(seed, nullptr) << "libzip error " << error;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << "libzip error " << error;
    for (int i = 0; i < copies; ++i) {
        // Takes entry 0 of the seed in its compressed form, from offset 0 to the end (-1), so the
        // copies need no new compression.
        zip_source_t* source = zip_source_zip(zip, seed, 0, ZIP_FL_COMPRESSED, 0, -1);
        ASSERT_NE(source, nullptr) << zip_strerror(zip);
        const std::string name = prefix + std::to_string(i) + suffix;
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << zip_strerror(zip);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
    // The seed must stay open until here, since zip_close reads the copies from it.
    zip_discard(seed);
}

// Writes count + 1 entries: `first` with its data, then empty ones named prefix0, prefix1 and so
// on.
void WriteManyEntriesArchive(const std::filesystem::path& path, const ZipEntry& first, int count,
                             const std::string& prefix) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << "libzip error " << error;
    zip_source_t* source = zip_source_buffer(zip, first.data.data(), first.data.size(), 0);
    ASSERT_GE(zip_file_add(zip, first.name.c_str(), source, ZIP_FL_ENC_RAW), 0) << zip_strerror(zip);
    for (int i = 0; i < count; ++i) {
        source = zip_source_buffer(zip, nullptr, 0, 0);
        const zip_int64_t index =
            zip_file_add(zip, (prefix + std::to_string(i)).c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << zip_strerror(zip);
        ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// Deflate shrinks zeros about a thousandfold, so 1 MiB takes roughly 1 KiB in the archive. The
// whole `size` is held in memory while writing.
void WriteZerosArchive(const std::filesystem::path& path, const std::string& name, std::size_t size) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << "libzip error " << error;
    const std::string zeros(size, '\0');
    zip_source_t* source = zip_source_buffer(zip, zeros.data(), zeros.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0) << zip_strerror(zip);
    ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

namespace {

// Appends the lowest `bytes` bytes, low byte first: 0x0102 in 2 bytes gives 02 01. Higher bytes
// are dropped.
void Le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Local headers and data go straight to `out`, while the central headers gather in `central`, as
// the directory must follow all the data. For one entry "a" holding "hi" the local part takes 30 +
// 1 + 20 + 2 = 53 bytes and the directory 46 + 1 + 28 = 75, so centralOffset is 53 and endOffset
// 128.
std::string Zip64StoredArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
    constexpr int kVersion = 45;  // zip64 needs 4.5
    std::string out, central;
    for (const auto& [name, data] : entries) {
        // Taken before anything is appended, so it is where this entry's local header starts.
        const std::uint64_t offset = out.size();
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Local header, then its zip64 extra: original and compressed size.
        Le(out, 0x04034b50, 4);
        Le(out, kVersion, 2);
        Le(out, 0, 2);  // flags
        Le(out, 0, 2);  // stored
        Le(out, 0, 2);  // time 00:00:00
        Le(out, 0, 2);  // date 0 (no valid day)
        Le(out, crc, 4);
        // Both 32-bit sizes hold the marker, which sends the reader to the zip64 extra for the
        // real ones.
        Le(out, kMax32, 4);
        Le(out, kMax32, 4);
        Le(out, name.size(), 2);
        // Length of the extra: tag 2, length 2 and two sizes of 8 make 20. The length inside it
        // counts only the 16 after those first four bytes.
        Le(out, 20, 2);
        out += name;
        Le(out, 0x0001, 2);
        Le(out, 16, 2);
        Le(out, data.size(), 8);
        Le(out, data.size(), 8);
        out += data;
        // Central header from a DOS host, zip64 extra with sizes and the local offset.
        Le(central, 0x02014b50, 4);
        Le(central, kVersion, 2);  // made by: DOS (0), 4.5
        Le(central, kVersion, 2);
        Le(central, 0, 2);
        Le(central, 0, 2);
        Le(central, 0, 2);
        Le(central, 0, 2);
        Le(central, crc, 4);
        Le(central, kMax32, 4);
        Le(central, kMax32, 4);
        Le(central, name.size(), 2);
        // Eight more than in the local header, for the offset. Inside the extra the order is
        // fixed: original size, compressed size, offset.
        Le(central, 28, 2);
        Le(central, 0, 2);     // comment
        Le(central, 0, 2);     // disk
        Le(central, 0, 2);     // internal attributes
        Le(central, 0x20, 4);  // DOS "archive" attribute
        Le(central, kMax32, 4);
        central += name;
        Le(central, 0x0001, 2);
        Le(central, 24, 2);
        Le(central, data.size(), 8);
        Le(central, data.size(), 8);
        Le(central, offset, 8);
    }
    const std::uint64_t centralOffset = out.size();
    out += central;
    const std::uint64_t endOffset = out.size();
    // zip64 end of central directory record.
    Le(out, 0x06064b50, 4);
    // The record's size without its signature and this field: 56 - 12 = 44.
    Le(out, 44, 8);
    Le(out, kVersion, 2);
    Le(out, kVersion, 2);
    Le(out, 0, 4);
    Le(out, 0, 4);
    Le(out, entries.size(), 8);
    Le(out, entries.size(), 8);
    Le(out, central.size(), 8);
    Le(out, centralOffset, 8);
    // Its locator.
    Le(out, 0x07064b50, 4);
    Le(out, 0, 4);
    // Points at the zip64 end record's signature, which is why endOffset was taken before that
    // record was written.
    Le(out, endOffset, 8);
    Le(out, 1, 4);
    // The classic end record, every field at its zip64 marker.
    Le(out, 0x06054b50, 4);
    Le(out, 0, 2);
    Le(out, 0, 2);
    Le(out, 0xFFFF, 2);
    Le(out, 0xFFFF, 2);
    Le(out, kMax32, 4);
    Le(out, kMax32, 4);
    Le(out, 0, 2);
    return out;
}

}  // namespace zq::test
