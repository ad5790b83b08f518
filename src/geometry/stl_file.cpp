#include "geometry/stl_file.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "geometry/mesh_file_io.h"
#include "geometry/stl_model.h"

namespace {

using mesh_io::FilePtr;
using mesh_io::Open;

constexpr int kLineLimit = 1024;        // 1023 characters and the NUL
constexpr int kFirstLineLimit = 10240;  // while looking for the first facet line

// Reads words and numbers of one ASCII line, separated by white space.
class LineScanner {
public:
    explicit LineScanner(const char* line) : m_p(line) {}

    void SkipWords(int count) {
        for (int i = 0; i < count; ++i) NextToken();
    }

    // Once a number fails to read, it and every later number of the line read as 0.
    double Number() {
        if (m_failed) return 0.0;
        const auto [begin, end] = NextToken();
        const char* first = begin;
        if (first != end && *first == '+') ++first;
        double value = 0.0;
        const auto result = std::from_chars(first, end, value);
        if (result.ec != std::errc() || first == end) {
            m_failed = true;
            return 0.0;
        }
        return value;
    }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    std::pair<const char*, const char*> NextToken() {
        while (*m_p != '\0' && IsSpace(*m_p)) ++m_p;
        const char* begin = m_p;
        while (*m_p != '\0' && !IsSpace(*m_p)) ++m_p;
        return {begin, m_p};
    }

    const char* m_p;
    bool m_failed = false;
};

bool ReadLine(std::FILE* file, char* buffer, int size) {
    return std::fgets(buffer, size, file) != nullptr;
}

bool ContainsFacetKeyword(char* line) {
    for (char* p = line; *p != '\0'; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return std::strstr(line, "FACET") != nullptr;
}

void ReadCorner(const char* line, CPoint3D& corner) {
    LineScanner scan(line);
    scan.SkipWords(1);
    corner.x = scan.Number();
    corner.y = scan.Number();
    corner.z = scan.Number();
}

float ReadFloat(const unsigned char* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

}  // namespace

namespace {

// 2 when the line opens with the word "endsolid" (any case), 1 when all it holds is the start
// of that word (a file cut inside its last line), else 0.
int EndsolidMatch(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    static constexpr char kWord[] = "ENDSOLID";
    const char* k = kWord;
    for (; *k != '\0'; ++k, ++line) {
        const char c = *line >= 'a' && *line <= 'z' ? static_cast<char>(*line - 'a' + 'A') : *line;
        if (c != *k) break;
    }
    if (*k == '\0') return 2;
    return k != kWord && line[std::strspn(line, " \t\r\n")] == '\0' ? 1 : 0;
}

bool IsBlank(const char* line) {
    return line[std::strspn(line, " \t\r\n\v\f")] == '\0';
}

// How the lines of one seven-line group came: their number (7 for a whole group), whether
// any of them opens with "endsolid", whether the first one is only the start of that word,
// and whether all of them are blank.
struct AsciiGroup {
    int lines = 0;
    bool endsolid = false;
    bool endsolidCut = false;
    bool blank = true;
};

AsciiGroup ReadAsciiGroup(std::FILE* file, STLTriangle& triangle) {
    AsciiGroup group;
    char line[kLineLimit];
    auto next = [&] {
        if (!ReadLine(file, line, kLineLimit)) return false;
        const int match = EndsolidMatch(line);
        group.endsolid = group.endsolid || match == 2;
        if (group.lines == 0) group.endsolidCut = match == 1;
        ++group.lines;
        group.blank = group.blank && IsBlank(line);
        return true;
    };
    if (!next()) return group;
    {
        LineScanner scan(line);
        scan.SkipWords(2);
        for (float& n : triangle.m_Normal) n = static_cast<float>(scan.Number());
    }
    if (!next()) return group;
    for (CPoint3D& corner : triangle.m_Corner) {
        if (!next()) return group;
        ReadCorner(line, corner);
    }
    if (next()) next();
    return group;
}

}  // namespace

bool ReadASCIIFacet(std::FILE* file, STLTriangle& triangle) {
    return ReadAsciiGroup(file, triangle).lines >= 5;
}

namespace {

void DecodeBinaryFacet(const unsigned char* record, STLTriangle& triangle) {
    for (int i = 0; i < 3; ++i) triangle.m_Normal[i] = ReadFloat(record + 4 * i);
    for (int k = 0; k < 3; ++k) {
        const unsigned char* p = record + 12 + 12 * k;
        triangle.m_Corner[k].x = ReadFloat(p);
        triangle.m_Corner[k].y = ReadFloat(p + 4);
        triangle.m_Corner[k].z = ReadFloat(p + 8);
    }
}

// Records read per fread call by the binary reader (about 50 KB).
constexpr std::uint32_t kRecordsPerRead = 1024;
// How many records ahead the binary reader starts fetching a facet's index slots.
constexpr std::size_t kPrefetchAhead = 8;
// Below this many records the tree's index and recent corners stay in the core's own cache
// as the file is read, and fetching ahead only costs the calls.
constexpr std::uint32_t kPrefetchFromRecords = 1u << 16;

// From this many records a second thread reads the file ahead and hashes the corners, while
// the reading one merges them.
constexpr std::uint32_t kReadAheadFromRecords = 1u << 16;

// A run of records read at once, with their corners' hashes: the tree's index needs each
// of them twice, first to fetch the slots ahead and then to merge.
struct RecordRun {
    std::unique_ptr<unsigned char[]> records =
        std::make_unique<unsigned char[]>(kRecordsPerRead * kStlRecordLength);
    std::unique_ptr<std::uint64_t[]> hashes = std::make_unique<std::uint64_t[]>(3 * kRecordsPerRead);
    std::size_t got = 0;

    // Reads up to `want` records (at most kRecordsPerRead) and hashes their corners.
    std::size_t Fill(std::FILE* file, std::uint32_t want) {
        got = std::fread(records.get(), kStlRecordLength, want, file);
        for (std::size_t r = 0; r < got; ++r) {
            const unsigned char* record = records.get() + r * kStlRecordLength;
            for (int k = 0; k < 3; ++k) {
                const unsigned char* p = record + 12 + 12 * k;
                hashes[3 * r + k] = CVertexTree::CornerHash(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8));
            }
        }
        return got;
    }
};

// The runs of `count` records read and hashed on a thread of its own, a few runs ahead,
// and handed to merge(records, hashes, got) in file order on this one, which stops at a
// short run or once `abort` is set; `records` counts those read. False when no thread could
// be started, before anything was read.
template <class Merge>
bool ReadRunsAhead(std::FILE* file, std::uint32_t count, const std::atomic<int>& abort,
                   std::uint32_t& records, Merge& merge) {
    constexpr int kRuns = 4;
    RecordRun runs[kRuns];
    std::mutex mutex;
    std::condition_variable changed;
    int filled = 0;  // runs read and not yet merged
    bool stop = false;
    const auto read = [&] {
        for (std::uint32_t done = 0, at = 0; done < count; done += kRecordsPerRead, at = (at + 1) % kRuns) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || filled < kRuns; });
                if (stop) return;
            }
            const std::uint32_t want = std::min(kRecordsPerRead, count - done);
            const bool whole = runs[at].Fill(file, want) == want;
            {
                const std::lock_guard lock(mutex);
                ++filled;
            }
            changed.notify_all();
            if (!whole) return;
        }
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        return false;
    }
    // Stops and waits for the reading thread however the merging ends (a merge may throw).
    struct Join {
        std::thread& reader;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~Join() {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            reader.join();
        }
    } join{reader, mutex, changed, stop};
    for (std::uint32_t done = 0, at = 0; done < count && !abort;
         done += kRecordsPerRead, at = (at + 1) % kRuns) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return filled > 0; });
        }
        const std::uint32_t want = std::min(kRecordsPerRead, count - done);
        const std::size_t got = runs[at].got;
        records += static_cast<std::uint32_t>(got);
        merge(runs[at].records.get(), runs[at].hashes.get(), got);
        {
            const std::lock_guard lock(mutex);
            --filled;
        }
        changed.notify_all();
        if (got < want) break;
    }
    return true;
}

}  // namespace

bool ReadBinaryFacet(std::FILE* file, STLTriangle& triangle) {
    unsigned char record[kStlRecordLength];
    if (std::fread(record, 1, kStlRecordLength, file) != kStlRecordLength) return false;
    DecodeBinaryFacet(record, triangle);
    return true;
}

int CSTLModel::GetSTLFileType(const char* path) {
    FilePtr file = Open(path, "rb");
    if (!file) return 0;
    const long long size = mesh_io::FileSize(file.get());
    if (size < kStlHeaderLength) return 0;
    unsigned char head[kOltpHeaderLength];
    const std::size_t want = static_cast<std::size_t>(size < kOltpHeaderLength ? size : kOltpHeaderLength);
    if (std::fread(head, 1, want, file.get()) != want) return 0;
    for (std::size_t i = kStlHeaderLength; i < want; ++i) {
        if (head[i] >= 0x80) return 2;
    }
    // Small positive coordinates and zero normals can avoid the top bit altogether; a file
    // exactly as long as its record count says is binary all the same (text cannot match).
    if (want >= kStlHeaderLength + 4) {
        const std::uint32_t count =
            static_cast<std::uint32_t>(head[80]) | (static_cast<std::uint32_t>(head[81]) << 8) |
            (static_cast<std::uint32_t>(head[82]) << 16) | (static_cast<std::uint32_t>(head[83]) << 24);
        if (count > 0 && size == kStlHeaderLength + 4 + 50LL * count) return 2;
    }
    return 1;
}

int CSTLModel::ReadSTL(const char* path, int countOnly) {
    m_nFileType = GetSTLFileType(path);
    SetPath(path);
    if (m_nFileType == 2) return ReadBinarySTL(path, countOnly, kStlHeaderLength);
    if (m_nFileType == 1) return ReadASCIISTL(path, countOnly);
    return 0;
}

int CSTLModel::ReadOLTP(const char* path, int countOnly) {
    m_nFileType = 4;
    SetPath(path);
    return ReadBinarySTL(path, countOnly, kOltpHeaderLength);
}

int CSTLModel::ReadBinarySTL(const char* path, int countOnly, int headerLength) {
    FilePtr file = Open(path, "rb");
    if (!file) return 0;
    if (headerLength < 0 || headerLength >= static_cast<int>(sizeof m_szHeader))
        headerLength = kStlHeaderLength;
    std::memset(m_szHeader, 0, static_cast<std::size_t>(headerLength) + 1);
    const std::size_t got = std::fread(m_szHeader, 1, static_cast<std::size_t>(headerLength), file.get());
    std::uint32_t count = 0;
    if (got == static_cast<std::size_t>(headerLength)) {
        unsigned char raw[4];
        if (std::fread(raw, 1, 4, file.get()) == 4) std::memcpy(&count, raw, 4);
    }
    m_nAnnouncedCount = static_cast<int>(count);
    m_shortfall = {};
    if (countOnly) return m_nAnnouncedCount;

    // Sized by the records the file really holds, not by what it announces.
    const long long size = mesh_io::FileSize(file.get());
    ReserveFacets(std::min<long long>(count, (size - headerLength - 4) / kStlRecordLength));
    const std::size_t ahead = count >= kPrefetchFromRecords ? kPrefetchAhead : 0;
    // Merges a run of records whose corners' hashes are made.
    STLTriangle triangle;
    const auto merge = [&](const unsigned char* run, const std::uint64_t* hashes, std::size_t got) {
        for (std::size_t i = 0; i < 3 * std::min(got, ahead); ++i) m_VertexTree.PrefetchCorner(hashes[i]);
        for (std::size_t i = 0; i < got && !m_bAbortRead; ++i) {
            // The index slots of a later facet's corners are fetched while this one is
            // merged: for a large mesh they are far apart in memory.
            if (ahead != 0 && i + ahead < got) {
                for (int k = 0; k < 3; ++k) m_VertexTree.PrefetchCorner(hashes[3 * (i + ahead) + k]);
            }
            DecodeBinaryFacet(run + i * kStlRecordLength, triangle);
            AddHashedFacet(triangle, &hashes[3 * i]);
        }
    };
    std::uint32_t records = 0;
    if (count < kReadAheadFromRecords || !ReadRunsAhead(file.get(), count, m_bAbortRead, records, merge)) {
        // Whole runs of records per call: the stream's own buffer would copy every record
        // once more, 50 bytes at a time. A short file ends at its last whole record.
        RecordRun run;
        for (std::uint32_t done = 0; done < count && !m_bAbortRead;) {
            const std::uint32_t want = std::min(kRecordsPerRead, count - done);
            const std::size_t got = run.Fill(file.get(), want);
            records += static_cast<std::uint32_t>(got);
            merge(run.records.get(), run.hashes.get(), got);
            if (got < want) break;
            done += want;
        }
    }
    // The reading stays as it is (a short file gives what it holds); whether the file ends
    // inside a record or at one's end, the facets it announces beyond them are missing.
    if (records < count) m_shortfall = {MeshFileShortfall::kFacets, records, count};
    return m_bAbortRead ? 0 : 1;
}

int CSTLModel::ReadASCIISTL(const char* path, int countOnly) {
    FilePtr file = Open(path, "r");
    if (!file) return 0;
    char first[kStlHeaderLength] = {};
    if (std::fgets(first, sizeof first, file.get()) != nullptr) {
        first[std::strcspn(first, "\r\n")] = '\0';
    }
    std::memcpy(m_szHeader, first, sizeof first);
    m_szHeader[sizeof first] = '\0';
    std::rewind(file.get());
    const long long size = mesh_io::FileSize(file.get());
    m_nAnnouncedCount = size < 0 ? 0 : static_cast<int>(size / 256);
    m_shortfall = {};
    if (countOnly) return m_nAnnouncedCount;

    auto line = std::make_unique<char[]>(kFirstLineLimit);
    long start = std::ftell(file.get());
    bool found = false;
    while (std::fgets(line.get(), kFirstLineLimit, file.get()) != nullptr) {
        if (ContainsFacetKeyword(line.get())) {
            found = true;
            break;
        }
        start = std::ftell(file.get());
    }
    if (found && std::fseek(file.get(), start, SEEK_SET) == 0) {
        STLTriangle triangle;
        long long whole = 0;
        AsciiGroup group;
        while (!m_bAbortRead) {
            group = ReadAsciiGroup(file.get(), triangle);
            if (group.lines < 5) break;
            AddFacet(triangle);
            if (group.lines < 7) break;
            ++whole;
        }
        // A whole file ends in "endsolid": the group the reading stopped in holds it. Else
        // the file was cut, after a whole facet or inside one (which is read as it came).
        if (!m_bAbortRead && !group.endsolid) {
            const bool afterAFacet = group.lines == 0 || group.blank || (group.lines == 1 && group.endsolidCut);
            m_shortfall = {afterAFacet ? MeshFileShortfall::kSolidOpen : MeshFileShortfall::kFacetCut, whole, 0};
        }
    }
    return m_bAbortRead ? 0 : 1;
}

void CSTLModel::ReadHeader(const char* path) {
    FilePtr file = Open(path, "rb");
    if (!file) return;
    std::memset(m_szHeader, 0, kStlHeaderLength + 1);
    std::fread(m_szHeader, 1, kStlHeaderLength, file.get());
}

int CSTLModel::WriteSTL(const char* path, int type) {
    if (type != 2) return 0;
    return WriteBinarySTL(path != nullptr && path[0] != '\0' ? path : m_szPath);
}

void WriteBinaryFacet(mesh_io::Writer& out, const CFacet& facet, std::uint16_t attribute) {
    out.F32(facet.m_Normal.x);
    out.F32(facet.m_Normal.y);
    out.F32(facet.m_Normal.z);
    for (const tagVertexNode* v : facet.m_pVertex) {
        out.F32(static_cast<float>(v->x));
        out.F32(static_cast<float>(v->y));
        out.F32(static_cast<float>(v->z));
    }
    out.U16(attribute);
}

int CSTLModel::WriteBinarySTL(const char* path) {
    const auto file = mesh_io::OpenReplacement(path);
    if (!file) return 0;
    mesh_io::Writer out(file->Stream());
    out.PaddedText(kStlWrittenHeader, kStlHeaderLength);
    m_nFacetCount = GetFacetCount();
    out.U32(static_cast<std::uint32_t>(m_nFacetCount));
    ForEachFacet([&out](const CFacet* f) { WriteBinaryFacet(out, *f, 0); });
    return out.Finish() && file->Commit() ? 1 : 0;
}
