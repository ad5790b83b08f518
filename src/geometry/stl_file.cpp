#include "geometry/stl_file.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// From this many records a second thread reads the file ahead, hashes the corners and
// merges them into the vertex tree, while the reading one makes the facets.
constexpr std::uint32_t kReadAheadFromRecords = 1u << 16;
// Records per run handed between the two.
constexpr std::uint32_t kRecordsPerRunAhead = 2 * kRecordsPerRead;

// A run of records read at once, with their corners' hashes: the tree's index needs each
// of them twice, first to fetch the slots ahead and then to merge.
struct RecordRun {
    explicit RecordRun(std::uint32_t length = kRecordsPerRead)
        : records(std::make_unique<unsigned char[]>(std::size_t{length} * kStlRecordLength)),
          hashes(std::make_unique<std::uint64_t[]>(3 * std::size_t{length})) {}

    // Reads up to `want` records (at most the run's length) and hashes their corners.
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

    std::unique_ptr<unsigned char[]> records;
    std::unique_ptr<std::uint64_t[]> hashes;
    std::size_t got = 0;
    // For the runs read ahead: the merged corners of each record (the first null for one
    // not merged), for the first `merged` records.
    std::unique_ptr<tagVertexNode*[]> corners;
    std::size_t merged = 0;
};

// The runs of `count` records read and hashed on a thread of their own, a few runs ahead,
// each then given to ahead(run) on a second thread and to behind(run) on this one, in file
// order; this one stops at a short run or once `abort` is set, and `records` counts the
// records read. False when no thread could be started, before anything was read. What the
// other threads throw is thrown here once they have stopped.
template <class Ahead, class Behind>
bool ReadRunsAhead(std::FILE* file, std::uint32_t count, const std::atomic<int>& abort,
                   std::uint32_t& records, const Ahead& ahead, const Behind& behind) {
    constexpr int kRuns = 4;
    // A run's stage: free, read (for ahead), done ahead (for behind).
    enum Stage { kFree, kRead, kAhead };
    std::vector<RecordRun> runs;
    runs.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        runs.emplace_back(kRecordsPerRunAhead);
        runs.back().corners = std::make_unique<tagVertexNode*[]>(3 * std::size_t{kRecordsPerRunAhead});
    }
    Stage stages[kRuns] = {kFree, kFree, kFree, kFree};
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool readEnded = false;   // the reading thread's loop is over
    bool aheadEnded = false;  // the second thread's
    std::exception_ptr readFailure;
    std::exception_ptr aheadFailure;
    // Waits for the run at `at` to reach `stage`; false once `over` says no run comes.
    const auto await = [&](std::uint32_t at, Stage stage, const bool& over) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || stages[at] == stage || over; });
        return !stop && stages[at] == stage;
    };
    const auto pass = [&](std::uint32_t at, Stage stage) {
        {
            const std::lock_guard lock(mutex);
            stages[at] = stage;
        }
        changed.notify_all();
    };
    const auto end = [&](bool& ended) {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_all();
    };
    const bool never = false;
    const auto read = [&] {
        try {
            for (std::uint32_t done = 0, at = 0; done < count;
                 done += kRecordsPerRunAhead, at = (at + 1) % kRuns) {
                if (!await(at, kFree, never)) break;
                const std::uint32_t want = std::min(kRecordsPerRunAhead, count - done);
                const bool whole = runs[at].Fill(file, want) == want;
                pass(at, kRead);
                if (!whole) break;
            }
        } catch (...) {
            readFailure = std::current_exception();
        }
        end(readEnded);
    };
    const auto merge = [&] {
        try {
            for (std::uint32_t done = 0, at = 0; done < count;
                 done += kRecordsPerRunAhead, at = (at + 1) % kRuns) {
                if (!await(at, kRead, readEnded)) break;
                ahead(runs[at]);
                // Once passed on, the run is the other threads': the reader may already be
                // filling it again with a later, shorter run.
                const std::size_t got = runs[at].got;
                pass(at, kAhead);
                if (got < std::min(kRecordsPerRunAhead, count - done)) break;
            }
        } catch (...) {
            aheadFailure = std::current_exception();
        }
        end(aheadEnded);
    };
    std::thread reader;
    std::thread merger;
    // Stops and waits for the other threads however this one ends (a facet may throw).
    struct Join {
        std::thread& reader;
        std::thread& merger;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~Join() {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            if (reader.joinable()) reader.join();
            if (merger.joinable()) merger.join();
        }
    };
    const long start = std::ftell(file);
    bool started = true;
    {
        const Join join{reader, merger, mutex, changed, stop};
        try {
            reader = std::thread(read);
            merger = std::thread(merge);
        } catch (const std::system_error&) {
            started = false;
        }
        for (std::uint32_t done = 0, at = 0; started && done < count && !abort;
             done += kRecordsPerRunAhead, at = (at + 1) % kRuns) {
            if (!await(at, kAhead, aheadEnded)) break;
            const std::uint32_t want = std::min(kRecordsPerRunAhead, count - done);
            const std::size_t got = runs[at].got;
            records += static_cast<std::uint32_t>(got);
            behind(runs[at]);
            pass(at, kFree);
            if (got < want) break;
        }
    }
    if (readFailure) std::rethrow_exception(readFailure);
    if (aheadFailure) std::rethrow_exception(aheadFailure);
    // Without the threads nothing was merged: the caller reads the records from their start.
    if (!started) {
        std::fseek(file, start, SEEK_SET);
        return false;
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
    // Merges the corners of a run's records into the vertex tree, giving each record's to
    // each(i, corners) (null for a record out of range); the number of records merged.
    const auto mergeCorners = [this, ahead](const RecordRun& run, const auto& each) {
        STLTriangle triangle;
        const std::size_t got = run.got;
        const std::uint64_t* hashes = run.hashes.get();
        for (std::size_t i = 0; i < 3 * std::min(got, ahead); ++i) m_VertexTree.PrefetchCorner(hashes[i]);
        std::size_t i = 0;
        for (; i < got && !m_bAbortRead; ++i) {
            // The index slots of a later facet's corners are fetched while this one is
            // merged: for a large mesh they are far apart in memory.
            if (ahead != 0 && i + ahead < got) {
                for (int k = 0; k < 3; ++k) m_VertexTree.PrefetchCorner(hashes[3 * (i + ahead) + k]);
            }
            DecodeBinaryFacet(run.records.get() + i * kStlRecordLength, triangle);
            tagVertexNode* corners[3];
            each(i, MergeCorners(triangle, &hashes[3 * i], corners) ? corners : nullptr);
        }
        return i;
    };
    std::uint32_t records = 0;
    const auto mergeAhead = [&mergeCorners](RecordRun& run) {
        tagVertexNode** const out = run.corners.get();
        run.merged = mergeCorners(run, [out](std::size_t i, tagVertexNode* const* corners) {
            out[3 * i] = corners != nullptr ? corners[0] : nullptr;
            out[3 * i + 1] = corners != nullptr ? corners[1] : nullptr;
            out[3 * i + 2] = corners != nullptr ? corners[2] : nullptr;
        });
    };
    const auto addBehind = [this](const RecordRun& run) {
        tagVertexNode* const* corners = run.corners.get();
        for (std::size_t i = 0; i < run.merged && !m_bAbortRead; ++i) {
            // The corners of a facet a few on, merged on the other thread, are fetched.
            if (i + kPrefetchAhead < run.merged && corners[3 * (i + kPrefetchAhead)] != nullptr) {
                for (int k = 0; k < 3; ++k) __builtin_prefetch(corners[3 * (i + kPrefetchAhead) + k]);
            }
            const tagVertexNode* const* c = corners + 3 * i;
            if (c[0] != nullptr)
                AddMergedFacet(const_cast<tagVertexNode*>(c[0]), const_cast<tagVertexNode*>(c[1]),
                               const_cast<tagVertexNode*>(c[2]));
        }
    };
    if (count < kReadAheadFromRecords || m_bReadOnCallingThread ||
        !ReadRunsAhead(file.get(), count, m_bAbortRead, records, mergeAhead, addBehind)) {
        // Whole runs of records per call: the stream's own buffer would copy every record
        // once more, 50 bytes at a time. A short file ends at its last whole record.
        RecordRun run;
        for (std::uint32_t done = 0; done < count && !m_bAbortRead;) {
            const std::uint32_t want = std::min(kRecordsPerRead, count - done);
            const std::size_t got = run.Fill(file.get(), want);
            records += static_cast<std::uint32_t>(got);
            mergeCorners(run, [this](std::size_t, tagVertexNode* const* corners) {
                if (corners != nullptr) AddMergedFacet(corners[0], corners[1], corners[2]);
            });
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
