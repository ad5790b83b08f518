/*
 * Stores a print task as a little-endian binary file and reads it back. A task goes out as a head
 * (information block, parameters, and start and end lines where the version has them), then
 * counted layers of counted paths of points, and later versions add auxiliary layers. Writer and
 * reader walk the same fields in the same order with no tags between them, so a change on one side
 * needs its twin on the other. Points are stored either as floats scaled by factors of the path
 * and point counts, or packed into 16-bit steps of the path's own range. A loaded layer can keep
 * its points in memory, or hold just the shared file and an offset and be read again when it is
 * saved.
 */
#include "toolpath/task_file.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <system_error>

#include <xmmintrin.h>

#include "common/le_codec.h"
#include "platform/replace_file.h"
#include "toolpath/path_plan.h"

using namespace zq::le;

namespace {

// Upper bound for the path count of a layer and the point count of a path, checked before the
// loops that grow memory by them.
constexpr int kMaxCount = 16777215;
// Bounds each printer list and the material list of the information block; 256 entries pass and
// 257 make the block unreadable.
constexpr int kMaxListEntries = 256;
constexpr int kMaxLayerCount = 100000;
// Number of steps a packed lane is divided into. It has to stay at or below 65535, because a value
// at the top of its range is stored as this number in 16 bits.
constexpr double kQuantumSteps = 65000.0;

// The size test lets an empty string or buffer through without handing its possibly null data
// pointer to the library. A partial write counts as a failure.
bool WriteAll(std::FILE* f, const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}
// End of file and a read error look the same here: fewer bytes than asked for is false, and the
// buffer may then be partly filled.
bool ReadAll(std::FILE* f, void* data, std::size_t size) {
    return size == 0 || std::fread(data, 1, size, f) == size;
}
bool ReadI32(std::FILE* f, std::int32_t& v) {
    std::uint8_t b[4];
    if (!ReadAll(f, b, 4)) return false;
    v = GetI32(b);
    return true;
}
bool WriteI32(std::FILE* f, std::int32_t v) {
    std::uint8_t b[4];
    PutI32(b, v);
    return WriteAll(f, b, 4);
}

void Fail(const char* message) {
    std::printf("%s\n", message);
}

// NaN fails both comparisons, so a NaN read from a file is rejected like a number outside the
// limits.
bool InRange(double v, double lo, double hi) {
    return v >= lo && v <= hi;
}

// The packed form's quantiser of one range, its spans taken once for a whole path.
class CPointQuantiser {
public:
    // The difference is taken in float and widened afterwards, and a lane whose ends are equal is
    // marked as having no span, so that Quantise never divides by zero.
    explicit CPointQuantiser(const PointRange& r) {
        for (int i = 0; i < 4; ++i) {
            m_lo[i] = r.m_fMin[i];
            m_has[i] = r.m_fMax[i] > r.m_fMin[i];
            m_span[i] = static_cast<double>(r.m_fMax[i] - r.m_fMin[i]);
        }
    }
    // Lays out 13 bytes: x, y and z as steps at 0, 2 and 4, the extrusion as a full float at 6,
    // the speed as steps at 10, and the low 8 bits of the flag at 12. DecodePackedPoint reads the
    // same offsets. Higher flag bits are dropped, which is why SaveToTaskFile tests for them
    // first.
    void Encode(const TaskPoint& p, std::uint8_t* out) const {
        PutU16(out, Quantise(0, p.x));
        PutU16(out + 2, Quantise(1, p.y));
        PutU16(out + 4, Quantise(2, p.z));
        PutF32(out + 6, p.e);
        PutU16(out + 10, Quantise(3, p.v));
        out[12] = static_cast<std::uint8_t>(p.nFlag);
    }

private:
    // Turns a value into its step within the lane's range. With a range of 0 to 100, the value 25
    // gives 25 * 65000 / 100 = 16250, and decoding multiplies by the scale 100 / 65000 to get 25
    // back. Since the step is truncated, a decoded value can lie up to about one step below the
    // one encoded.
    std::uint16_t Quantise(int lane, float value) const {
        if (!m_has[lane]) return 0;
        // The steps truncated: the conversion truncates, and one that is negative, however
        // little, lands on 0 as its truncation does.
        const double q = static_cast<double>(value - m_lo[lane]) * kQuantumSteps / m_span[lane];
        // NaN and values outside the range (only NaN can be) land on the range's ends.
        if (!(q >= 0.0)) return 0;
        // The cap comes before the cast because converting a double that does not fit 16 bits is
        // undefined.
        return static_cast<std::uint16_t>(std::min(q, kQuantumSteps));
    }

    float m_lo[4];
    double m_span[4];
    bool m_has[4];
};

// Frees a file-kept layer's paths however the write ends.
struct ReleaseOnExit {
    CScanLayer& layer;
    ~ReleaseOnExit() { layer.ReleasePaths(); }
};

}  // namespace

// The sine lies between -1 and 1, so the factor lies between 1 and 3 and can never be zero; its
// inverse always exists. For n = 0 it is 2, for n = 1 about 2.84.
float SinFactor(int n) {
    return static_cast<float>(std::sin(static_cast<double>(n)) + 2.0);
}
float CosFactor(int n) {
    return static_cast<float>(std::cos(static_cast<double>(n)) + 2.0);
}
// Undoes SinFactor by multiplication, for n = 1 about 0.352. Both sides must use the same count n,
// and since factor and inverse are each rounded to float, a value that has been through both can
// differ in its last bits.
float SinInverse(int n) {
    return static_cast<float>(1.0 / (std::sin(static_cast<double>(n)) + 2.0));
}
float CosInverse(int n) {
    return static_cast<float>(1.0 / (std::cos(static_cast<double>(n)) + 2.0));
}

static_assert(offsetof(TaskPoint, y) == 4 && offsetof(TaskPoint, v) == 16 && sizeof(TaskPoint) >= 20,
              "the range reads a point's x, y, z and speed in two loads of four words");

// Finds the smallest and largest x, y, z and speed of a path and the size of one packed step in
// each. A lane with one constant value gets scale 0, so every point decodes to the minimum
// exactly: a path printed at speed 60 throughout stores step 0 and reads back 60. An empty list
// gives all zeros.
PointRange ComputePointRange(const std::vector<TaskPoint>& points) {
    PointRange r{};
    // x, y, z in the lanes of the point's first four words, the speed in the last lane of the
    // four from y on. minps and maxps give their second operand when the first is NaN, and
    // the second on a tie as std::min and std::max give the first: a NaN lane is passed over.
    __m128 lowFront = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 highFront = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 lowBack = lowFront;
    __m128 highBack = highFront;
    for (const auto& p : points) {
        const __m128 front = _mm_loadu_ps(&p.x);
        const __m128 back = _mm_loadu_ps(&p.y);
        lowFront = _mm_min_ps(front, lowFront);
        highFront = _mm_max_ps(front, highFront);
        lowBack = _mm_min_ps(back, lowBack);
        highBack = _mm_max_ps(back, highBack);
    }
    float lo[4], hi[4], loBack[4], hiBack[4];
    _mm_storeu_ps(lo, lowFront);
    _mm_storeu_ps(hi, highFront);
    _mm_storeu_ps(loBack, lowBack);
    _mm_storeu_ps(hiBack, highBack);
    // The fourth lane of the front load is the word after z, not the speed, so it is replaced by
    // the speed from the back load.
    lo[3] = loBack[3];
    hi[3] = hiBack[3];
    for (int i = 0; i < 4; ++i) {
        if (lo[i] > hi[i]) lo[i] = hi[i] = 0.0f;  // no value but NaN
        r.m_fMin[i] = lo[i];
        r.m_fMax[i] = hi[i];
        r.m_fScale[i] = hi[i] == lo[i] ? 0.0f : (hi[i] - lo[i]) / static_cast<float>(kQuantumSteps);
    }
    return r;
}

void EncodePackedPoint(const TaskPoint& p, const PointRange& r, std::uint8_t* out) {
    CPointQuantiser(r).Encode(p, out);
}

// Inverse of CPointQuantiser::Encode. It needs the minimum and scale of the range and not the
// maximum, so a range straight from DecodePointRange is enough.
TaskPoint DecodePackedPoint(const std::uint8_t* in, const PointRange& r) {
    TaskPoint p;
    p.x = static_cast<float>(GetU16(in)) * r.m_fScale[0] + r.m_fMin[0];
    p.y = static_cast<float>(GetU16(in + 2)) * r.m_fScale[1] + r.m_fMin[1];
    p.z = static_cast<float>(GetU16(in + 4)) * r.m_fScale[2] + r.m_fMin[2];
    p.e = GetF32(in + 6);
    p.v = static_cast<float>(GetU16(in + 10)) * r.m_fScale[3] + r.m_fMin[3];
    p.nFlag = in[12];
    return p;
}

// Writes four minimums, then four scales, 32 bytes in all. The maximum is left out because it
// follows from the other two.
void EncodePointRange(const PointRange& r, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) PutF32(out + 4 * i, r.m_fMin[i]);
    for (int i = 0; i < 4; ++i) PutF32(out + 16 + 4 * i, r.m_fScale[i]);
}

PointRange DecodePointRange(const std::uint8_t* in) {
    PointRange r{};
    for (int i = 0; i < 4; ++i) r.m_fMin[i] = GetF32(in + 4 * i);
    for (int i = 0; i < 4; ++i) r.m_fScale[i] = GetF32(in + 16 + 4 * i);
    // Rebuilt as the minimum plus 65000 steps, so rounding can leave it slightly off the maximum
    // the path was measured with.
    for (int i = 0; i < 4; ++i) r.m_fMax[i] = r.m_fMin[i] + r.m_fScale[i] * static_cast<float>(kQuantumSteps);
    return r;
}

// Stores a count, then each string as length and bytes without a terminator. Lengths are tested
// before the first write, so a string that is too long returns -3 with nothing of the list in the
// file. Returns 0 when written and -1 on a write error.
int WriteLineList(std::FILE* file, const LineList& lines) {
    for (const auto& s : lines)
        if (s.size() > static_cast<std::size_t>(kLineMaxLength)) return -3;
    if (!WriteI32(file, static_cast<std::int32_t>(lines.size()))) return -1;
    for (const auto& s : lines) {
        if (!WriteI32(file, static_cast<std::int32_t>(s.size())) || !WriteAll(file, s.data(), s.size()))
            return -1;
    }
    return 0;
}

// Returns 0 when the whole list was read, otherwise a negative code; strings read before the
// failure stay in the list.
int ReadLineList(std::FILE* file, LineList& lines) {
    lines.clear();
    std::int32_t count = 0;
    if (!ReadI32(file, count)) return -1;
    // A negative count holds no string; the bytes after it are the next field.
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t len = 0;
        if (!ReadI32(file, len)) return -2;
        // Has to come before the read, since the length is taken from the file and the buffer on
        // the stack holds kLineMaxLength bytes.
        if (len < 0 || len > kLineMaxLength) return -3;
        char buf[kLineMaxLength];
        if (!ReadAll(file, buf, static_cast<std::size_t>(len))) return -4;
        lines.emplace_back(buf, static_cast<std::size_t>(len));
    }
    return 0;
}

// Reads one layer, starting at its stored offset, in the format of the layer's own version, and
// returns 1 or 0. Old paths, bounds and start point are dropped first, so after a failure the
// layer holds at most the paths completed so far. On success the file stands just behind the
// layer, which ReadTaskFile relies on to find the next one.
int ReadPathFromFile(CScanLayer& layer, int headerOnly) {
    std::FILE* f = layer.m_File.get();
    if (f == nullptr || layer.m_nFileOffset <= 0) return 0;
    layer.FreePaths();
    layer.ResetBounds();
    layer.m_StartPoint.x = kUnknownHigh;
    // The placement is applied to layers kept on file, whose points are read afresh from the
    // stored coordinates each time; for a layer in memory it is not applied here.
    const bool place = layer.m_nStoreMode == CScanLayer::SCANLAYER_IN_FILE && !layer.HasDefaultPlacement();
    // Points are skipped when a file-kept layer is merely being scanned. For a layer in memory
    // headerOnly has no effect, and the points are kept.
    const bool keepPoints = !(headerOnly == 1 && layer.m_nStoreMode == CScanLayer::SCANLAYER_IN_FILE);
    if (fseeko(f, static_cast<off_t>(layer.m_nFileOffset), SEEK_SET) != 0) return 0;
    const int version = layer.m_nVersion;
    if (version <= 0) return 0;
    const bool lines = version >= kTaskFileVersionLines;
    const bool packed = version >= kTaskFileVersionPacked;

    if (lines) {
        for (auto& list : layer.m_LineLists)
            if (ReadLineList(f, list) != 0) return 0;
    }
    // The header is read whole before it is decoded: the height at offset 0 is scaled by a factor
    // of the path count, which comes last, at offset 24.
    std::uint8_t h[kLayerHeaderSize];
    if (!ReadAll(f, h, sizeof h)) return 0;
    const std::int32_t pathCount = GetI32(h + 24);
    if (pathCount < 1 || pathCount > kMaxCount) return 0;
    layer.m_fHeight = GetF32(h) * SinInverse(pathCount);
    layer.m_nMaterialIndex = GetI32(h + 4);
    layer.m_nNozzleIndex = GetI32(h + 8);
    layer.m_nFlags = GetI32(h + 12);
    layer.m_fTime = GetF32(h + 16);
    layer.m_fExtrusion = GetF32(h + 20);
    const float sinP = SinInverse(pathCount);
    const float cosP = CosInverse(pathCount);
    const float* m = layer.m_fPlacement;

    // One buffer serves all paths of the layer, sized for the larger of the two point formats, so
    // a run of kPointRunLength points fits in either.
    std::vector<std::uint8_t> run(kPointRunLength * std::max(kRawPointSize, kPackedPointSize));
    for (std::int32_t pi = 0; pi < pathCount; ++pi) {
        TaskPath path;
        if (lines) {
            for (auto& list : path.m_LineLists)
                if (ReadLineList(f, list) != 0) return 0;
        }
        std::uint8_t ph[kPathHeaderSize];
        if (!ReadAll(f, ph, sizeof ph)) return 0;
        path.m_nKind = GetI32(ph);
        path.m_nFlags = GetI32(ph + 4);
        path.m_fHeight = GetF32(ph + 8) * cosP;
        path.m_nMaterialIndex = GetI32(ph + 12);
        path.m_nExtruderIndex = GetI32(ph + 16);
        path.m_fSpeed = GetF32(ph + 20);
        path.m_fAccel = GetF32(ph + 24);
        path.m_nTemperature = GetI32(ph + 28);
        path.m_fTime = GetF32(ph + 32);
        path.m_fExtrusion = GetF32(ph + 36);
        const std::int32_t n = GetI32(ph + 40);
        // The count is bounded before it controls the run loop and the growth of the point list.
        if (n < 1 || n > kMaxCount) return 0;
        PointRange range{};
        if (packed) {
            std::uint8_t rb[kPointRangeSize];
            if (!ReadAll(f, rb, sizeof rb)) return 0;
            range = DecodePointRange(rb);
        }
        const float sinN = SinInverse(n);
        // The runs are read even when the points are not kept, because the bytes must be consumed
        // for the file position to end at the next path or layer.
        for (std::int32_t done = 0; done < n;) {
            const std::int32_t count =
                std::min<std::int32_t>(n - done, static_cast<std::int32_t>(kPointRunLength));
            const std::size_t size =
                static_cast<std::size_t>(count) * (packed ? kPackedPointSize : kRawPointSize);
            if (!ReadAll(f, run.data(), size)) return 0;
            if (keepPoints) {
                for (std::int32_t k = 0; k < count; ++k) {
                    TaskPoint p;
                    if (packed) {
                        p = DecodePackedPoint(run.data() + k * kPackedPointSize, range);
                    } else {
                        const std::uint8_t* b = run.data() + k * kRawPointSize;
                        // A raw point mixes its factors: x and y use the path count of the layer,
                        // z the point count of its path. Extrusion, speed and flag are stored
                        // plain, and packed points use no factors at all.
                        p.x = GetF32(b) * sinP;
                        p.y = GetF32(b + 4) * cosP;
                        p.z = GetF32(b + 8) * sinN;
                        p.e = GetF32(b + 12);
                        p.v = GetF32(b + 16);
                        p.nFlag = GetI32(b + 20);
                    }
                    if (place) {
                        // Copies are needed because p.x is overwritten before p.y is computed from
                        // the old x. The matrix is stored by columns: with m[0] = 0, m[1] = 1,
                        // m[3] = -1, m[4] = 0, m[6] = 10 and m[7] = 0, the point (2, 3) moves to
                        // (7, 2). z is shifted and not rotated.
                        const float x = p.x;
                        const float y = p.y;
                        p.x = m[0] * x + m[3] * y + m[6];
                        p.y = m[1] * x + m[4] * y + m[7];
                        p.z = p.z + m[8];
                    }
                    // Bounds are taken after the placement, so they describe the layer where it is
                    // placed. When points are skipped they stay as ResetBounds left them.
                    float* b = layer.m_fBounds;
                    b[0] = std::min(b[0], p.x);
                    b[1] = std::min(b[1], p.y);
                    b[2] = std::min(b[2], p.z);
                    b[3] = std::max(b[3], p.x);
                    b[4] = std::max(b[4], p.y);
                    b[5] = std::max(b[5], p.z);
                    path.m_Points.push_back(p);
                }
            }
            done += count;
        }
        layer.m_Paths.push_back(std::move(path));
    }
    // There is a first path, since a count below 1 was refused. If its points were skipped, the
    // start point keeps the kUnknownHigh mark in x.
    if (!layer.m_Paths.front().m_Points.empty()) layer.m_StartPoint = layer.m_Paths.front().m_Points.front();
    return 1;
}

// Writes one layer at the current position of the file in the format of the given version. A layer
// kept on file is first read in full using its own version, so a task loaded from one format can
// be saved in another, with the placement already worked into its points. Callers treat every
// result other than 0 as a failed save.
int SaveToTaskFile(CScanLayer& layer, std::FILE* file, int version) {
    if (layer.m_nStoreMode == CScanLayer::SCANLAYER_IN_FILE && ReadPathFromFile(layer, 0) != 1)
        return kSaveLayerUnreadable;
    ReleaseOnExit release{layer};
    const bool lines = version >= kTaskFileVersionLines;
    const bool packed = version >= kTaskFileVersionPacked;
    if (packed) {
        // The packed point keeps 8 flag bits; refuse what it would cut off.
        for (const auto& path : layer.m_Paths)
            for (const auto& p : path.m_Points)
                if ((p.nFlag & ~0xFF) != 0) return kSaveLayerFlagTooWide;
    }
    const int pathCount = static_cast<int>(layer.m_Paths.size());
    // These must come from the same counts that are written in the headers, because the reader
    // rebuilds the inverse factors from the stored counts.
    const float sinP = SinFactor(pathCount);
    const float cosP = CosFactor(pathCount);
    if (lines) {
        for (const auto& list : layer.m_LineLists)
            if (WriteLineList(file, list) != 0) return kSaveLayerWrite;
    }
    std::uint8_t h[kLayerHeaderSize];
    PutF32(h, layer.m_fHeight * sinP);
    PutI32(h + 4, layer.m_nMaterialIndex);
    PutI32(h + 8, layer.m_nNozzleIndex);
    PutI32(h + 12, layer.m_nFlags);
    PutF32(h + 16, layer.m_fTime);
    PutF32(h + 20, layer.m_fExtrusion);
    PutI32(h + 24, pathCount);
    if (!WriteAll(file, h, sizeof h)) return kSaveLayerHeader;

    std::vector<std::uint8_t> run(kPointRunLength * std::max(kRawPointSize, kPackedPointSize));
    for (const auto& path : layer.m_Paths) {
        if (lines) {
            for (const auto& list : path.m_LineLists)
                if (WriteLineList(file, list) != 0) return kSaveLayerWrite;
        }
        const int n = static_cast<int>(path.m_Points.size());
        std::uint8_t ph[kPathHeaderSize];
        PutI32(ph, path.m_nKind);
        PutI32(ph + 4, path.m_nFlags);
        PutF32(ph + 8, path.m_fHeight * cosP);
        PutI32(ph + 12, path.m_nMaterialIndex);
        PutI32(ph + 16, path.m_nExtruderIndex);
        PutF32(ph + 20, path.m_fSpeed);
        PutF32(ph + 24, path.m_fAccel);
        PutI32(ph + 28, path.m_nTemperature);
        PutF32(ph + 32, path.m_fTime);
        PutF32(ph + 36, path.m_fExtrusion);
        PutI32(ph + 40, n);
        if (!WriteAll(file, ph, sizeof ph)) return kSaveLayerPathHeader;
        if (n == 0) continue;
        PointRange range{};
        if (packed) {
            // Each path gets its own range, so the step size follows the extent of that path: one
            // that is 65 mm wide in x is stored in steps of 0.001 mm.
            range = ComputePointRange(path.m_Points);
            std::uint8_t rb[kPointRangeSize];
            EncodePointRange(range, rb);
            if (!WriteAll(file, rb, sizeof rb)) return kSaveLayerWrite;
        }
        const CPointQuantiser quantiser(range);
        const float sinN = SinFactor(n);
        for (int done = 0; done < n;) {
            const int count = std::min(n - done, static_cast<int>(kPointRunLength));
            for (int k = 0; k < count; ++k) {
                const TaskPoint& p = path.m_Points[static_cast<std::size_t>(done + k)];
                if (packed) {
                    quantiser.Encode(p, run.data() + k * kPackedPointSize);
                } else {
                    std::uint8_t* b = run.data() + k * kRawPointSize;
                    PutF32(b, p.x * sinP);
                    PutF32(b + 4, p.y * cosP);
                    PutF32(b + 8, p.z * sinN);
                    PutF32(b + 12, p.e);
                    PutF32(b + 16, p.v);
                    PutI32(b + 20, p.nFlag);
                }
            }
            const std::size_t size =
                static_cast<std::size_t>(count) * (packed ? kPackedPointSize : kRawPointSize);
            if (!WriteAll(file, run.data(), size)) return kSaveLayerWrite;
            done += count;
        }
    }
    return kSaveLayerOk;
}

// ---- task-level entry points ----

int CPathPlan::WriteTaskInfo(std::FILE* file, const TaskInfo& info) {
    std::vector<std::uint8_t> buf;
    auto put = [&buf](std::int32_t v) {
        std::uint8_t b[4];
        PutI32(b, v);
        buf.insert(buf.end(), b, b + 4);
    };
    auto putF = [&buf](float v) {
        std::uint8_t b[4];
        PutF32(b, v);
        buf.insert(buf.end(), b, b + 4);
    };
    put(info.m_nVersion);
    buf.insert(buf.end(), std::begin(info.m_TaskName), std::end(info.m_TaskName));
    buf.insert(buf.end(), std::begin(info.m_UserName), std::end(info.m_UserName));
    put(info.m_nReserved);
    put(info.m_nPlacement[0]);
    put(info.m_nPlacement[1]);
    put(info.m_nExportMark);
    put(info.m_nFlags);
    put(info.m_nLayerCount);
    putF(info.m_fLayerThick);
    putF(info.m_fPathWidth);
    putF(info.m_fHeight);
    putF(info.m_fPrintTime);
    putF(info.m_fNozzleDiameter);
    for (float b : info.m_fBounds) putF(b);
    put(static_cast<std::int32_t>(info.m_FirstPrinterList.size()));
    for (auto v : info.m_FirstPrinterList) put(v);
    put(static_cast<std::int32_t>(info.m_PrinterModels.size()));
    for (auto v : info.m_PrinterModels) put(v);
    const std::size_t materials = info.m_Materials.size();
    put(static_cast<std::int32_t>(materials));
    for (std::size_t i = 0; i < materials; ++i) {
        std::uint8_t rec[kMaterialRecordSize];
        info.m_Materials[i].ToBytes(rec);
        buf.insert(buf.end(), rec, rec + sizeof rec);
        // The amounts and nozzle offsets are matched to the materials by index; where their list
        // is shorter, 0 or a default offset is written, so every material record has the same
        // size.
        putF(i < info.m_MaterialAmounts.size() ? info.m_MaterialAmounts[i] : 0.0f);
        if (info.m_nVersion >= kTaskFileVersionLines) {
            std::uint8_t off[kNozzleOffsetSize];
            (i < info.m_NozzleOffsets.size() ? info.m_NozzleOffsets[i] : NozzleOffset{}).ToBytes(off);
            buf.insert(buf.end(), off, off + sizeof off);
        }
    }
    return WriteAll(file, buf.data(), buf.size()) ? 1 : 0;
}

// Reads into a local block and moves it to `out` at the end, so a failure leaves the caller's
// block as it was. The version is judged right after the first part, because what follows depends
// on it.
int CPathPlan::ReadTaskInfo(std::FILE* file, TaskInfo& out) {
    TaskInfo info;
    std::uint8_t head[4 + 2 * kTaskNameSize];
    if (!ReadAll(file, head, sizeof head)) {
        Fail("Can't read taks info");
        return 0;
    }
    info.m_nVersion = GetI32(head);
    if (info.m_nVersion < kTaskFileVersionFirst) {
        Fail("Can't load low version task file");
        return 0;
    }
    std::memcpy(info.m_TaskName, head + 4, kTaskNameSize);
    std::memcpy(info.m_UserName, head + 4 + kTaskNameSize, kTaskNameSize);
    auto fail = [] {
        Fail("Can't read taks info");
        return 0;
    };
    // The 17 words are 6 integers, 5 floats and the 6 bounds, which start at byte 44 = 11 * 4.
    std::uint8_t w[17 * 4];
    if (!ReadAll(file, w, sizeof w)) return fail();
    info.m_nReserved = GetI32(w);
    info.m_nPlacement[0] = GetI32(w + 4);
    info.m_nPlacement[1] = GetI32(w + 8);
    info.m_nExportMark = GetI32(w + 12);
    info.m_nFlags = GetI32(w + 16);
    info.m_nLayerCount = GetI32(w + 20);
    info.m_fLayerThick = GetF32(w + 24);
    info.m_fPathWidth = GetF32(w + 28);
    info.m_fHeight = GetF32(w + 32);
    info.m_fPrintTime = GetF32(w + 36);
    info.m_fNozzleDiameter = GetF32(w + 40);
    for (int i = 0; i < 6; ++i) info.m_fBounds[i] = GetF32(w + 44 + 4 * i);
    if (!InRange(info.m_fNozzleDiameter, 0.001, 10.0) || info.m_nLayerCount < 1 ||
        info.m_nLayerCount > kMaxLayerCount || !InRange(info.m_fLayerThick, 0.001, 100.0))
        return fail();

    // Both printer lists are read before a short read in either is judged.
    bool listsOk = true;
    for (auto* list : {&info.m_FirstPrinterList, &info.m_PrinterModels}) {
        std::int32_t count = 0;
        if (!ReadI32(file, count)) {
            listsOk = false;
            continue;
        }
        if (count < 0 || count > kMaxListEntries) return fail();
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t v = 0;
            if (!ReadI32(file, v)) {
                listsOk = false;
                break;
            }
            list->push_back(v);
        }
    }
    if (!listsOk) return fail();

    std::int32_t materials = 0;
    if (!ReadI32(file, materials) || materials < 1 || materials > kMaxListEntries) return fail();
    for (std::int32_t i = 0; i < materials; ++i) {
        // The material amount follows its record directly, so both are read at once; the nozzle
        // offset after them exists from kTaskFileVersionLines on.
        std::uint8_t rec[kMaterialRecordSize + 4];
        if (!ReadAll(file, rec, sizeof rec)) return fail();
        NozzleOffset offset;
        if (info.m_nVersion >= kTaskFileVersionLines) {
            std::uint8_t off[kNozzleOffsetSize];
            if (!ReadAll(file, off, sizeof off)) return fail();
            offset = NozzleOffset::FromBytes(off);
        }
        info.AddMaterial(MaterialRecord::FromBytes(rec), GetF32(rec + kMaterialRecordSize), offset);
    }
    out = std::move(info);
    return 1;
}

namespace {

// What comes before the layer count: the information block, the parameters and, from 103
// on, the start and end lines.
bool WriteTaskHead(std::FILE* f, const CPathPlan& task, int version) {
    bool ok = CPathPlan::WriteTaskInfo(f, task.m_TaskInfo) == 1;
    std::uint8_t params[kPrintParamBlockSize];
    task.m_PrintParam.ToBytes(params);
    ok = ok && WriteAll(f, params, sizeof params);
    if (version >= kTaskFileVersionLines)
        ok = ok && WriteLineList(f, task.m_StartLines) == 0 && WriteLineList(f, task.m_EndLines) == 0;
    return ok;
}

// The layer count, the layers and, from 103 on, the auxiliary layers.
bool WriteTaskLayers(std::FILE* f, CPathPlan& task, int version) {
    // The count comes from the layer list itself, not from m_nLayerCount in the information block;
    // ReadTaskFile loops by this one.
    bool ok = WriteI32(f, static_cast<std::int32_t>(task.m_Layers.size()));
    for (std::size_t i = 0; ok && i < task.m_Layers.size(); ++i)
        ok = SaveToTaskFile(*task.m_Layers[i], f, version) == 0;
    if (version >= kTaskFileVersionLines) {
        ok = ok && WriteI32(f, static_cast<std::int32_t>(task.m_AuxLayers.size()));
        for (std::size_t i = 0; ok && i < task.m_AuxLayers.size(); ++i)
            ok = SaveToTaskFile(*task.m_AuxLayers[i], f, version) == 0;
    }
    return ok;
}

}  // namespace

// Returns 1 when the new file is in place, 0 for a version that is too old or a failed write, and
// -1 without a path or when the file cannot be opened. The version is also set in the task's
// information block, because the head is written from there.
int CPathPlan::SaveToFile(const char* path, int /*mode*/, int version) {
    // Readers refuse anything older; writing it would give an unreadable file.
    if (version < kTaskFileVersionFirst) return 0;
    if (path == nullptr) return -1;
    // Written beside the old file and renamed over it: a failed save keeps the old task.
    ReplacementFile file(path);
    std::FILE* f = file.Stream();
    if (f == nullptr) return -1;
    m_TaskInfo.m_nVersion = version;
    const bool ok = WriteTaskHead(f, *this, version) && WriteTaskLayers(f, *this, version);
    return ok && file.Commit() ? 1 : 0;
}

// Splits a save in two: the head and the layers are started here, the final head follows in
// Finish. The layers are written on a second thread that uses the task by reference, so the task
// must outlive this object and its layers must not be touched until Finish or the destructor has
// joined. An early failure leaves m_File empty and its code in m_nResult.
CTaskFileSave::CTaskFileSave(CPathPlan& task, const char* path, int version)
    : m_Task(task), m_nVersion(version) {
    if (version < kTaskFileVersionFirst) {
        m_nResult = 0;
        return;
    }
    if (path == nullptr) {
        m_nResult = -1;
        return;
    }
    m_File = std::make_unique<ReplacementFile>(path);
    std::FILE* f = m_File->Stream();
    if (f == nullptr) {
        m_File.reset();
        m_nResult = -1;
        return;
    }
    task.m_TaskInfo.m_nVersion = version;
    // The block as it stands keeps the place of the finished one.
    if (!WriteTaskHead(f, task, version) || (m_nHeadSize = std::ftell(f)) < 0) {
        m_File.reset();
        m_nResult = 0;
        return;
    }
    const auto writeLayers = [this, f] {
        // The flush hands the stream's buffer to the system; without it the sync below would miss
        // the bytes still held in the process.
        m_bLayersWritten = WriteTaskLayers(f, m_Task, m_nVersion) && std::fflush(f) == 0;
        // Their blocks go to the disk now; the commit's sync then waits for little more than
        // the information block.
        if (m_bLayersWritten) {
            const int fd = ::open(m_File->TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC);
            // The sync is a head start and its outcome is ignored; if the file cannot be opened a
            // second time, the save goes on without it.
            if (fd >= 0) {
                ::fdatasync(fd);
                ::close(fd);
            }
        }
    };
    try {
        m_Writer = std::thread(writeLayers);
    } catch (const std::system_error&) {
        // With no thread to be had, the layers are written before the constructor returns. Finish
        // works the same way, as there is then nothing to join.
        writeLayers();
    }
}

// Destroying a std::thread that is still joinable ends the program, and the writer uses m_File and
// the task, so it is waited for first. Nothing is committed here: without Finish the old task file
// is not replaced.
CTaskFileSave::~CTaskFileSave() {
    if (m_Writer.joinable()) m_Writer.join();
}

// Waits for the layers, rewrites the head with the task's present values and commits. The join
// also makes m_bLayersWritten readable on this thread. A second call, or one after a failed
// constructor, finds m_File empty and returns the stored result.
int CTaskFileSave::Finish() {
    if (m_Writer.joinable()) m_Writer.join();
    if (m_File == nullptr) return m_nResult;
    std::FILE* f = m_File->Stream();
    // The new head must end where the first did. One more printer model would make it 4 bytes
    // longer and run over the layer count, so a different length fails the save before the commit.
    bool ok = m_bLayersWritten && std::fseek(f, 0, SEEK_SET) == 0 && WriteTaskHead(f, m_Task, m_nVersion) &&
              std::ftell(f) == m_nHeadSize;
    ok = ok && m_File->Commit();
    m_File.reset();
    m_nResult = ok ? 1 : 0;
    return m_nResult;
}

// Opens the file and hands it on as a shared reference. The task keeps that reference itself after
// a successful load with m_bKeepOnFile set; layers kept on file hold their own, so they can still
// be read later.
int CPathPlan::LoadTaskFile(const char* path, int headerOnly, const int* cancel, int* progress) {
    std::FILE* raw = std::fopen(path, "rb");
    if (raw == nullptr) return 0;
    TaskFileRef file = MakeTaskFileRef(raw);
    const int result = ReadTaskFile(file, headerOnly, cancel, progress);
    if (m_bKeepOnFile != 0 && result == 1) m_File = file;
    return result;
}

// Fills the task from the start of the file and returns 1 or 0. With headerOnly it stops after the
// parameters, with the layer list emptied. A cancelled or failed read returns 0 and leaves the
// layers read so far in the list.
int CPathPlan::ReadTaskFile(const TaskFileRef& file, int headerOnly, const int* cancel, int* progress) {
    m_File.reset();
    m_Layers.clear();
    std::FILE* f = file.get();
    if (ReadTaskInfo(f, m_TaskInfo) != 1) return 0;
    std::uint8_t params[kPrintParamBlockSize];
    if (!ReadAll(f, params, sizeof params)) {
        Fail("can't read print param");
        return 0;
    }
    m_PrintParam = PrintParamBlock::FromBytes(params);
    if (headerOnly != 0) return 1;
    const int version = m_TaskInfo.m_nVersion;
    if (version >= kTaskFileVersionLines) {
        if (ReadLineList(f, m_StartLines) != 0 || ReadLineList(f, m_EndLines) != 0) {
            Fail("Can't read layer number");
            return 0;
        }
    }
    std::int32_t count = 0;
    if (!ReadI32(f, count)) {
        Fail("Can't read layer number");
        return 0;
    }
    const bool onFile = m_bKeepOnFile != 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // A cancelled read is not a complete task; what follows the layers is not read.
        if (cancel != nullptr && *cancel == 1) return 0;
        // The product is formed in 64 bits so that a large index cannot overflow. Layer 150 of 200
        // reports 75; as i stays below the count, 100 is never reported here.
        if (progress != nullptr) *progress = static_cast<int>(100LL * i / count);
        auto layer = std::make_unique<CScanLayer>();
        layer->m_nStoreMode = onFile ? CScanLayer::SCANLAYER_IN_FILE : CScanLayer::SCANLAYER_IN_MEM;
        layer->m_nVersion = version;
        // The offset is taken before the layer is read, since ReadPathFromFile seeks to it, now
        // and at each later read.
        layer->SetFileRef(file, static_cast<std::int64_t>(ftello(f)));
        if (ReadPathFromFile(*layer, 1) != 1) {
            Fail("Can't read layer data");
            return 0;
        }
        if (onFile) {
            // The scan has checked the layer and moved the file to the next one; its path headers
            // are not needed until the layer is read again.
            layer->ReleasePaths();
        } else {
            layer->m_File.reset();  // a layer in memory never reads the file again
        }
        m_Layers.push_back(std::move(layer));
    }
    if (version >= kTaskFileVersionLines) {
        std::int32_t auxCount = 0;
        if (!ReadI32(f, auxCount)) {
            Fail("Can't read auxi layer number!");
            return 0;
        }
        for (std::int32_t i = 0; i < auxCount; ++i) {
            auto layer = std::make_unique<CScanLayer>();
            layer->m_nVersion = version;
            layer->SetFileRef(file, static_cast<std::int64_t>(ftello(f)));
            // Auxiliary layers are read with their points even when the main layers stay on file,
            // and drop their file reference afterwards.
            if (ReadPathFromFile(*layer, 0) != 1) {
                Fail("Can't read auxi layer data");
                return 0;
            }
            layer->m_File.reset();
            m_AuxLayers.push_back(std::move(layer));
        }
    }
    return 1;
}
