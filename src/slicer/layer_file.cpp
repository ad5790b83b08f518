// Layer records of the layer file: text lines, little-endian binary commands, and the
// program's own scrambled binary form, in which every record carries a random offset added
// to its coordinates and folded into its command code.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/layer.h"
#include "geometry/mesh_file_io.h"
#include "slicer/layer_model.h"

#include <climits>
#include <cmath>
#include <string_view>

namespace {

// Binary command codes.
constexpr std::uint16_t kLayerLong = 127;
constexpr std::uint16_t kLayerShort = 128;
constexpr std::uint16_t kPolylineShort = 129;
constexpr std::uint16_t kPolylineLong = 130;
constexpr std::uint16_t kHatchesShort = 131;
constexpr std::uint16_t kHatchesLong = 132;

// Scrambled records: code = kind + r * kScrambleStep with r in [0, kScrambleBound).
constexpr int kScrambleStep = 7;
// The bound is exclusive: the largest r is 99, which with kind 3 gives the code 3 + 99 * 7 = 696.
// That r is also the number of filler bytes after a layer start, so a larger bound makes files
// longer.
constexpr int kScrambleBound = 100;
static_assert((kScrambleBound - 1) * kScrambleStep + 3 <= 0xFFFF);
// The kinds must stay below kScrambleStep and differ from one another, because the reader gets the
// kind back as code % 7. The remainders 0 and 4 to 6 are unused and read as unknown records.
constexpr int kScrambledLayer = 1;
constexpr int kScrambledPolyline = 2;
constexpr int kScrambledHatches = 3;

// Makes an empty loop from a polyline record's fields. Direction 0 or 1 means a closed loop; 2 or
// more means an open path, kept as 2.
CLoop* NewReadLoop(CLayer& layer, int id, int dirValue) {
    auto* loop = new CLoop(0);
    loop->type = id;
    loop->direction = dirValue == 0 ? 0 : (dirValue == 1 ? 1 : 2);
    loop->Closed = dirValue < 2 ? 1 : 0;
    // The height is copied from the layer now, so the layer's own record has to be read before its
    // polylines.
    loop->height = layer.height;
    loop->EnsurePoints();
    return loop;
}

// Grows the loop's and the layer's box along with the point, so both already cover a loop whose
// record ends early.
void AddReadPoint(CLayer& layer, CLoop& loop, double x, double y) {
    loop.points->AddTail(CPoint2D(x, y));
    GrowBoundBox(loop.box, x, y);
    GrowBoundBox(layer.box, x, y);
}

// Both ends count for the layer's box, so a layer of hatches without loops still gets an extent.
void AddReadEdge(CLayer& layer, CHatch& hatch, double x1, double y1, double x2, double y2) {
    hatch.AddTail(CEdge2D(CPoint2D(x1, y1), CPoint2D(x2, y2)));
    GrowBoundBox(layer.box, x1, y1);
    GrowBoundBox(layer.box, x2, y2);
}

// Closed loops end exactly where they start (coordinates and attribute words).
void CloseReadLoops(CLayer& layer) {
    for (CLoop* loop : layer.loops) {
        // The last point is overwritten, not appended, so the count stays as read: a closed record
        // is taken to repeat its start as its last point. This removes differences that separate
        // rounding of the two may have left, such as 0.001 against 0. A loop of one point is
        // unchanged.
        if (loop->Closed && loop->GetPointCount() > 0) loop->points->GetTail() = loop->points->GetHead();
    }
}

// The tokens after the first '/', separated by blanks or commas.
std::vector<std::string> ValueTokens(const std::string& line) {
    // For example "$$POLYLINE/1,0,3" gives "1", "0", "3". Runs of separators give no empty tokens,
    // and a line without a slash gives an empty list, so callers must check the size before
    // indexing.
    std::vector<std::string> tokens;
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) return tokens;
    std::string token;
    // Runs one place past the end, where a blank is assumed, so that a last token with no
    // separator behind it is stored too.
    for (std::size_t i = slash + 1; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ' ';
        if (c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    return tokens;
}

// One line with its line feed, at most maxBytes bytes of it.
bool ReadLine(FILE* file, std::string& line, std::size_t maxBytes = std::string::npos) {
    // A last line without a line feed still counts as a line; with a non-zero limit, false means
    // that nothing was left to read. A line longer than maxBytes comes back in several pieces over
    // successive calls.
    line.clear();
    int c;
    // The size is tested before fgetc: the other way round, the byte read when the limit is
    // reached would be lost between two pieces.
    while (line.size() < maxBytes && (c = std::fgetc(file)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

// Reads one layer from the current position and leaves the file at the line that ended it, so that
// repeated calls walk through the layers. Returns 0 if no layer line came first.
int ReadAscii(CLayer& layer, FILE* file) {
    bool started = false;
    std::string line;
    for (;;) {
        const long lineStart = std::ftell(file);
        if (!ReadLine(file, line)) break;
        // Keywords are searched for in the first 20 characters without regard to case, so leading
        // blanks or other prefixes do no harm, and coordinates further along the line are not
        // searched.
        std::string key = line.substr(0, 20);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::vector<std::string> tokens = ValueTokens(line);
        if (key.find("LAYER") != std::string::npos) {
            if (started) {
                // The second layer line belongs to the next call. Going back to its start also
                // makes ftell give that layer's offset, which OpenCliFile records.
                std::fseek(file, lineStart, SEEK_SET);
                break;
            }
            started = true;
            layer.height = (tokens.empty() ? 0.0 : std::atof(tokens[0].c_str())) * layer.units;
        } else if (key.find("POLYLINE") != std::string::npos) {
            if (tokens.size() < 3) continue;
            CLoop* loop = NewReadLoop(layer, std::atoi(tokens[0].c_str()), std::atoi(tokens[1].c_str()));
            // Token 2 is the stated point count and is not used: the pairs present decide.
            // "1,0,3,0,0,5,0,0,0" has 9 tokens, so i takes 3, 5 and 7 and gives three points. A
            // single coordinate left over at the end is dropped.
            for (std::size_t i = 3; i + 1 < tokens.size(); i += 2) {
                AddReadPoint(layer, *loop, std::atof(tokens[i].c_str()) * layer.units,
                             std::atof(tokens[i + 1].c_str()) * layer.units);
            }
            layer.loops.AddTail(loop);
        } else if (key.find("HATCH") != std::string::npos) {
            if (tokens.size() < 2) continue;
            auto* hatch = new CHatch;
            hatch->type = std::atoi(tokens[0].c_str());
            // Hatches have no direction field, so the coordinates start at token 2, four to an
            // edge. Ten tokens give edges at i = 2 and i = 6; an incomplete last edge is dropped.
            for (std::size_t i = 2; i + 3 < tokens.size(); i += 4) {
                AddReadEdge(layer, *hatch, std::atof(tokens[i].c_str()) * layer.units,
                            std::atof(tokens[i + 1].c_str()) * layer.units,
                            std::atof(tokens[i + 2].c_str()) * layer.units,
                            std::atof(tokens[i + 3].c_str()) * layer.units);
            }
            layer.hatches.AddTail(hatch);
        } else if (key.find("GEOMETRYSTART") != std::string::npos) {
            // The text header is left right after its end line, so this line comes before the
            // first layer and must not end the read.
            continue;
        } else {
            // An unknown line is left unread. After the last layer this is the geometry end line:
            // the next call meets it first, returns 0, and so ends the scan in OpenCliFile.
            std::fseek(file, lineStart, SEEK_SET);
            return started ? 1 : 0;
        }
    }
    CloseReadLoops(layer);
    return started ? 1 : 0;
}

// Coordinates of a record: stored * units - offset.
struct BinaryReader {
    CLayer& layer;
    mesh_io::Reader file;
    // Set by ReadBinary from the record's code before the fields are read; 0 throughout the plain
    // binary form.
    double offset;

    bool Coordinate(double& v) {
        float f;
        if (!file.F32(f)) return false;
        // The offset comes off after scaling. The writer adds it to unscaled values and announces
        // units of 1, so the two cancel: 12.5 with r = 40 is stored as 52.5 and read as 52.5 * 1 -
        // 40 = 12.5.
        v = f * layer.units - offset;
        return true;
    }
    // Short values are unsigned 16-bit multiples of the unit, so they run from 0 to 65535 * units.
    // No offset is taken off, since short records occur only in the plain form.
    bool ShortCoordinate(double& v) {
        std::uint16_t s;
        if (!file.U16(s)) return false;
        v = s * layer.units;
        return true;
    }

    bool LongPolyline() {
        std::int32_t id, dir, n;
        if (!file.I32(id) || !file.I32(dir) || !file.I32(n)) return false;
        CLoop* loop = NewReadLoop(layer, id, dir);
        // The loop joins the layer before its points are read: if the record is cut short, the
        // early return leaves a partial loop in the layer's list instead of one that nobody can
        // reach.
        layer.loops.AddTail(loop);
        // The count comes from the file and reserves nothing; a count too large ends at the first
        // read that fails, and zero or less gives a loop without points.
        for (std::int32_t i = 0; i < n; ++i) {
            double x, y;
            if (!Coordinate(x) || !Coordinate(y)) return false;
            AddReadPoint(layer, *loop, x, y);
        }
        return true;
    }
    bool ShortPolyline() {
        std::uint16_t id, dir, n;
        if (!file.U16(id) || !file.U16(dir) || !file.U16(n)) return false;
        CLoop* loop = NewReadLoop(layer, id, dir);
        layer.loops.AddTail(loop);
        for (int i = 0; i < n; ++i) {
            double x, y;
            if (!ShortCoordinate(x) || !ShortCoordinate(y)) return false;
            AddReadPoint(layer, *loop, x, y);
        }
        return true;
    }
    bool LongHatches() {
        std::int32_t id, n;
        if (!file.I32(id) || !file.I32(n)) return false;
        auto* hatch = new CHatch;
        hatch->type = id;
        layer.hatches.AddTail(hatch);
        for (std::int32_t i = 0; i < n; ++i) {
            double v[4];
            // The four values are start x, start y, end x, end y. An edge is added once it is
            // complete.
            for (double& c : v) {
                if (!Coordinate(c)) return false;
            }
            AddReadEdge(layer, *hatch, v[0], v[1], v[2], v[3]);
        }
        return true;
    }
    // As LongHatches but with 16-bit fields: an edge takes 8 bytes instead of 16, and a record
    // holds at most 65535 edges.
    bool ShortHatches() {
        std::uint16_t id, n;
        if (!file.U16(id) || !file.U16(n)) return false;
        auto* hatch = new CHatch;
        hatch->type = id;
        layer.hatches.AddTail(hatch);
        for (int i = 0; i < n; ++i) {
            double v[4];
            for (double& c : v) {
                if (!ShortCoordinate(c)) return false;
            }
            AddReadEdge(layer, *hatch, v[0], v[1], v[2], v[3]);
        }
        return true;
    }
};

// Record kinds of the two binary forms.
enum class BinaryRecord {
    LayerLong,
    LayerShort,
    PolylineLong,
    PolylineShort,
    HatchesLong,
    HatchesShort,
    Unknown
};

BinaryRecord PlainRecord(std::uint16_t code) {
    switch (code) {
        case kLayerLong:
            return BinaryRecord::LayerLong;
        case kLayerShort:
            return BinaryRecord::LayerShort;
        case kPolylineLong:
            return BinaryRecord::PolylineLong;
        case kPolylineShort:
            return BinaryRecord::PolylineShort;
        case kHatchesLong:
            return BinaryRecord::HatchesLong;
        case kHatchesShort:
            return BinaryRecord::HatchesShort;
        default:
            return BinaryRecord::Unknown;
    }
}

// The scrambled form has no short records. Code 282 is 2 + 40 * 7: the remainder 2 makes it a
// polyline, and the quotient 40 is the offset of its coordinates.
BinaryRecord ScrambledRecord(std::uint16_t code) {
    switch (code % kScrambleStep) {
        case kScrambledLayer:
            return BinaryRecord::LayerLong;
        case kScrambledPolyline:
            return BinaryRecord::PolylineLong;
        case kScrambledHatches:
            return BinaryRecord::HatchesLong;
        default:
            return BinaryRecord::Unknown;
    }
}

// Binary and scrambled records; a scrambled code carries the record's offset r, and its
// layer start is followed by r filler bytes.
int ReadBinary(CLayer& layer, FILE* file, bool scrambled) {
    bool started = false;
    // The reader shares its FILE with the ftell and fseek calls below, so this works only while
    // mesh_io::Reader does not read ahead of what it returns.
    BinaryReader reader{layer, mesh_io::Reader(file), 0.0};
    for (;;) {
        const long codeStart = std::ftell(file);
        std::uint16_t code;
        // The file ending where a code should start is the normal end of the last layer, not an
        // error; what was read so far is then finished and kept.
        if (!reader.file.U16(code)) break;
        const BinaryRecord record = scrambled ? ScrambledRecord(code) : PlainRecord(code);
        const int filler = scrambled ? code / kScrambleStep : 0;
        // Must be set before the record's fields are read, as every scrambled record has its own
        // offset.
        reader.offset = filler;
        bool ok = false;
        bool nextLayer = false;
        switch (record) {
            case BinaryRecord::LayerLong:
            case BinaryRecord::LayerShort: {
                // A second layer start closes this layer. The file goes back to its code so that
                // the next call, or the ftell in OpenCliFile, begins there.
                if (started) {
                    std::fseek(file, codeStart, SEEK_SET);
                    // The break below leaves only the switch; this flag ends the outer loop and
                    // keeps the step back from being taken for a failed record.
                    nextLayer = true;
                    break;
                }
                started = true;
                double h;
                ok = record == BinaryRecord::LayerLong ? reader.Coordinate(h) : reader.ShortCoordinate(h);
                // The filler bytes stand behind the height, so the height has to be read first. In
                // the plain form filler is 0 and the seek does not move.
                ok = ok && std::fseek(file, filler, SEEK_CUR) == 0;
                if (ok) layer.height = h;
                break;
            }
            case BinaryRecord::PolylineLong:
                ok = reader.LongPolyline();
                break;
            case BinaryRecord::PolylineShort:
                ok = reader.ShortPolyline();
                break;
            case BinaryRecord::HatchesLong:
                ok = reader.LongHatches();
                break;
            case BinaryRecord::HatchesShort:
                ok = reader.ShortHatches();
                break;
            // The length of an unknown record cannot be told, so it cannot be skipped: ok stays
            // false and the layer fails.
            case BinaryRecord::Unknown:
                break;
        }
        if (nextLayer) break;
        // A failed record gives up the whole layer, but what was already added stays in it; a
        // caller that sees 0 should not use the contents.
        if (!ok) return 0;
    }
    layer.CalcBoundBox();
    CloseReadLoops(layer);
    return started ? 1 : 0;
}

// Matches NewReadLoop, which turns 0 and 1 back into closed loops and 2 into an open path.
int LoopDirectionField(const CLoop& loop) {
    return loop.Closed ? loop.direction : 2;
}

// The direction field tells readers whether a polyline is closed, so an open path is always
// written as 2 (the nesting gives open paths direction 1).
void WriteBinaryPolyline(mesh_io::Writer& file, const CLoop& loop, double offset) {
    // Writes the fields behind the record code, which the caller has written. Their order must
    // match LongPolyline: type, direction, count, then the points as pairs of floats.
    file.I32(loop.type);
    file.I32(LoopDirectionField(loop));
    file.I32(loop.GetPointCount());
    if (loop.points == nullptr) return;
    for (const CPoint2D& p : *loop.points) {
        // The offset is added in double precision before narrowing to float. It must be the same r
        // that went into the record's code, or the reader takes off a different one.
        file.F32(static_cast<float>(p.x + offset));
        file.F32(static_cast<float>(p.y + offset));
    }
}

void WriteBinaryHatch(mesh_io::Writer& file, const CHatch& hatch, double offset) {
    file.I32(hatch.type);
    file.I32(hatch.m_nCount);
    for (const CEdge2D& e : hatch) {
        file.F32(static_cast<float>(e.m_ptStart.x + offset));
        file.F32(static_cast<float>(e.m_ptStart.y + offset));
        file.F32(static_cast<float>(e.m_ptEnd.x + offset));
        file.F32(static_cast<float>(e.m_ptEnd.y + offset));
    }
}

// Header lines are read in pieces of at most this many bytes.
constexpr std::size_t kHeaderLineMax = 10240;
// Header keywords are looked for in the first characters of a line only.
constexpr std::size_t kHeaderKeyWidth = 20;
// Seed of rand() per square millimetre of the model's extent.
constexpr double kSeedPerArea = 1000.0;

// WriteCliHeader relies on this test before it uses the format as an index.
bool KnownFormat(int format) {
    return format == kLayerFileAscii || format == kLayerFileBinary || format == kLayerFileScrambled;
}

// Inverse of the split in ReadBinary: kind 3 with r = 10 gives 73, and 73 % 7 = 3, 73 / 7 = 10.
std::uint16_t ScrambledCode(int kind, int r) {
    return static_cast<std::uint16_t>(kind + r * kScrambleStep);
}

}  // namespace

int CLoop::WritePolyline(FILE* out, int format) const {
    if (GetPointCount() == 0) return 1;
    if (format == kLayerFileAscii) {
        std::fprintf(out, "$$POLYLINE/%d %d %d ", type, LoopDirectionField(*this), GetPointCount());
        for (const CPoint2D& p : *points) std::fprintf(out, " %.3f %.3f", p.x, p.y);
        std::fprintf(out, "\n");
    }
    // Writes the parent before its children and goes down the tree, so a text layer gets its
    // nested loops from a walk over the top loops alone.
    for (const CLoop* child : children) child->WritePolyline(out, format);
    return 1;
}

int CLayer::WriteCli(FILE* out, int format) {
    // Comes before any use of the hatches, since all three formats walk the hatch list below.
    UnpackHatches();
    mesh_io::Writer file(out);
    if (format == kLayerFileAscii) {
        std::fprintf(out, "$$LAYER/");
        std::fprintf(out, "%.2f \n", height);
        for (const CLoop* loop : loops) loop->WritePolyline(out, format);
        for (const CHatch* hatch : hatches) {
            // The text form leaves out hatches without edges; the two binary forms write them with
            // a count of 0.
            if (hatch->m_nCount == 0) continue;
            std::fprintf(out, "$$HATCHES/");
            std::fprintf(out, "%d ", hatch->type);
            std::fprintf(out, "%d    ", hatch->m_nCount);
            for (const CEdge2D& e : *hatch) {
                std::fprintf(out, " %.3f %.3f %.3f %.3f", e.m_ptStart.x, e.m_ptStart.y, e.m_ptEnd.x,
                             e.m_ptEnd.y);
            }
            std::fprintf(out, "\n");
        }
    } else if (format == kLayerFileBinary) {
        file.U16(kLayerLong);
        file.F32(static_cast<float>(height));
        // The binary forms write the loops as a flat list, one record each, so the nesting is
        // built before allLoops is walked.
        BuildNesting();
        for (const CLoop* loop : allLoops) {
            file.U16(kPolylineLong);
            WriteBinaryPolyline(file, *loop, 0.0);
        }
        for (const CHatch* hatch : hatches) {
            file.U16(kHatchesLong);
            WriteBinaryHatch(file, *hatch, 0.0);
        }
    } else if (format == kLayerFileScrambled) {
        // Drawn anew for each record. With r = 5 a layer at height 0.3 becomes the code 1 + 5 * 7
        // = 36, the float 5.3 and five filler bytes.
        int r = std::rand() % kScrambleBound;
        file.U16(ScrambledCode(kScrambledLayer, r));
        file.F32(static_cast<float>(height + r));
        // The number of bytes must be exactly r: the reader skips code / 7 bytes whatever they
        // hold, and would otherwise look for the next code in the wrong place.
        for (int i = 0; i < r; ++i) file.U8(static_cast<std::uint8_t>(std::rand() & 0xFF));
        BuildNesting();
        for (const CLoop* loop : allLoops) {
            r = std::rand() % kScrambleBound;
            file.U16(ScrambledCode(kScrambledPolyline, r));
            WriteBinaryPolyline(file, *loop, r);
        }
        for (const CHatch* hatch : hatches) {
            r = std::rand() % kScrambleBound;
            file.U16(ScrambledCode(kScrambledHatches, r));
            WriteBinaryHatch(file, *hatch, r);
        }
    }
    return 1;
}

// Reads the layer at the file's current position. The readers append loops and hatches and scale
// by the layer's units, so the caller clears a reused layer and sets its units first.
int CLayer::ReadCli(FILE* in, int format) {
    switch (format) {
        case kLayerFileAscii:
            return ReadAscii(*this, in);
        case kLayerFileBinary:
            return ReadBinary(*this, in, false);
        case kLayerFileScrambled:
            return ReadBinary(*this, in, true);
        default:
            return 0;
    }
}

int CLayerModel::WriteCliHeader(FILE* out, int fileFormat, int layerCount) {
    if (!KnownFormat(fileFormat)) return 0;
    static const char* const kFormatLines[] = {"$$ASCII", "$$BINARY", "$$COC"};
    // The format codes serve as index less one, so the table must keep the order of the codes:
    // text, binary, scrambled.
    std::fprintf(out, "$$HEADERSTART\n%s\n$$UNITS/1\n$$VERSION/200\n", kFormatLines[fileFormat - 1]);
    // A count of 0 stands for the model's own number of layers; WriteCliFile uses it that way.
    std::fprintf(out, "$$LAYERS/%d\n", layerCount != 0 ? layerCount : GetLayerCount());
    // No line feed here: in the binary forms the first record code must follow the keyword
    // directly, which is where ReadCliHeader sets the file. The text form adds its line feed
    // below.
    std::fprintf(out, "$$HEADEREND");
    if (fileFormat == kLayerFileAscii) std::fprintf(out, "\n$$GEOMETRYSTART\n");
    return 1;
}

int CLayerModel::WriteCliLayer(CLayer* layer, FILE* out, int fileFormat) {
    if (layer == nullptr) return 0;
    if (KnownFormat(fileFormat)) layer->WriteCli(out, fileFormat);
    return 1;
}

int CLayerModel::WriteCliLayerAscii(CLayer* layer, FILE* out) {
    return WriteCliLayer(layer, out, kLayerFileAscii);
}

int CLayerModel::WriteCliLayerBinary(CLayer* layer, FILE* out) {
    return WriteCliLayer(layer, out, kLayerFileBinary);
}

int CLayerModel::WriteCliLayerScrambled(CLayer* layer, FILE* out) {
    return WriteCliLayer(layer, out, kLayerFileScrambled);
}

int CLayerModel::WriteCliFile(const char* path, int fileFormat) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) return 0;
    if (!WriteCliHeader(out, fileFormat, 0)) {
        std::fclose(out);
        return 0;
    }
    // The seed depends only on the extent, so with the same C library models of equal extent start
    // the same sequence of offsets. 100 by 50 mm gives 5000000.
    const double seed =
        std::trunc((box.m_ptMax.x - box.m_ptMin.x) * (box.m_ptMax.y - box.m_ptMin.y) * kSeedPerArea);
    // An empty box (or one past the seed's range) seeds 0 rather than an undefined conversion.
    std::srand(seed >= 0.0 && seed <= double(UINT_MAX) ? static_cast<unsigned>(seed) : 0u);
    // Every layer the header announces is written.
    CLayerPosition position = GetHeadPosition();
    while (position != nullptr) {
        if (!WriteCliLayer(GetNextLayer(position), out, fileFormat)) {
            std::fclose(out);
            return 0;
        }
    }
    if (fileFormat == kLayerFileAscii) std::fprintf(out, "$$GEOMETRYEND\n");
    // The error state has to be read before fclose, which ends the stream. fclose may fail by
    // itself when it writes out the last buffered data, so both results count.
    const bool failed = std::ferror(out) != 0;
    return std::fclose(out) == 0 && !failed ? 1 : 0;
}

// On success the file stands where the first layer is read. Format, units, version and nozzle are
// stored as they are met, so a header that fails later has already changed them; OpenCliFile puts
// the old values back.
int CLayerModel::ReadCliHeader() {
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) return 0;
    std::string line;
    bool started = false;
    while (!started && ReadLine(file, line, kHeaderLineMax)) {
        started = line.find("$$HEADERSTART") != std::string::npos;
    }
    if (!started) return 0;
    // Kept apart from the member format, which may still hold a value from before, to tell whether
    // this header itself named a format.
    int seenFormat = 0;
    for (;;) {
        const long lineStart = std::ftell(file);
        if (!ReadLine(file, line, kHeaderLineMax)) return 1;
        // A view into line and, below, a pointer into tokens: both hold only until the next turn
        // of the loop.
        const std::string_view key = std::string_view(line).substr(0, kHeaderKeyWidth);
        const std::vector<std::string> tokens = ValueTokens(line);
        const char* value = tokens.empty() ? "" : tokens[0].c_str();
        const std::size_t end = key.find("$$HEADEREND");
        if (end != std::string_view::npos) {
            // In the text form the line just read ends the header and the geometry starts on the
            // next one. In the binary forms ReadLine has run on into the records, up to a byte
            // that looks like a line feed or the size limit, so the position is set back to just
            // behind the 11 characters of the keyword.
            if (seenFormat == kLayerFileAscii) return 1;
            if (seenFormat == 0) return 0;
            // Binary records follow the keyword on the same line.
            return std::fseek(file, lineStart + static_cast<long>(end) + 11, SEEK_SET) == 0 ? 1 : 0;
        }
        if (key.find("$$BINARY") != std::string_view::npos) {
            seenFormat = format = kLayerFileBinary;
        } else if (key.find("$$COC") != std::string_view::npos) {
            seenFormat = format = kLayerFileScrambled;
        } else if (key.find("$$ASCII") != std::string_view::npos) {
            seenFormat = format = kLayerFileAscii;
        } else if (key.find("$$UNITS") != std::string_view::npos) {
            units = std::atof(value);
        } else if (key.find("$$VERSION") != std::string_view::npos) {
            version = std::atoi(value);
        } else if (key.find("$$NOZZLE") != std::string_view::npos) {
            nozzle = std::atoi(value);
        }
        // "$$DATE", "$$DIMENSION", "$$ALIGN", "$$LABEL", "$$USERDATA" and "$$LAYERS" carry
        // nothing the model keeps; other lines are skipped as well.
    }
}

// The offset is a byte position as kept in layerOffsets, and the format must be that of the open
// file, since it is not looked up here.
int CLayerModel::ReadCliLayer(CLayer* layer, int offset, int fileFormat) {
    if (file == nullptr || std::fseek(file, offset, SEEK_SET) != 0) return 0;
    return layer->ReadCli(file, fileFormat);
}

int CLayerModel::ReadCliLayerAscii(CLayer* layer, int offset) {
    return ReadCliLayer(layer, offset, kLayerFileAscii);
}

int CLayerModel::ReadCliLayerBinary(CLayer* layer, int offset) {
    return ReadCliLayer(layer, offset, kLayerFileBinary);
}

int CLayerModel::ReadCliLayerScrambled(CLayer* layer, int offset) {
    return ReadCliLayer(layer, offset, kLayerFileScrambled);
}

// Switches the model from layers in memory to layers read from the file on demand. The file is
// read through once to find where the layers start and how far they extend; until that is done the
// old layers stay, and a failed open restores the header fields.
int CLayerModel::OpenCliFile(const char* path) {
    if (!inMemory || file != nullptr) return 0;
    // Binary mode, so that ftell and the stored offsets count real bytes and record bytes are not
    // translated.
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return 0;
    const int oldFormat = format, oldVersion = version, oldNozzle = nozzle;
    const double oldUnits = units;
    // Set already here because ReadCliHeader works on the member; fail sets it back to null after
    // closing.
    file = in;
    auto fail = [&] {
        std::fclose(in);
        file = nullptr;
        format = oldFormat;
        version = oldVersion;
        nozzle = oldNozzle;
        units = oldUnits;
        return 0;
    };
    // The default for a header without a units line, so that a value from an earlier state of the
    // model does not scale this file.
    units = 1.0;
    if (!ReadCliHeader() || !KnownFormat(format)) return fail();
    COffsetList offsets(10);
    CBoundBox3D extent;
    // One layer takes every layer of the file in turn: only its offset, box and height are used,
    // so the whole file is never held in memory.
    CLayer scratch;
    for (;;) {
        const long offset = std::ftell(in);
        // Offsets are stored as int, so the scan ends at a layer that would start beyond INT_MAX,
        // or when ftell fails.
        if (offset < 0 || offset > INT_MAX) break;
        scratch.Clear();
        // The readers grow the box point by point; without the reset it would still cover the
        // layers before.
        scratch.box.Reset();
        scratch.units = units;
        // The end of the file, the geometry end line and a damaged layer all end the scan here.
        // The layers found before stay listed, and opening succeeds even with none.
        if (scratch.ReadCli(in, format) != 1) break;
        offsets.AddTail(static_cast<int>(offset));
        // The model's box grows as when the layers are added in memory.
        extent.m_ptMin.x = std::min(extent.m_ptMin.x, scratch.box.m_ptMin.x);
        extent.m_ptMin.y = std::min(extent.m_ptMin.y, scratch.box.m_ptMin.y);
        // The layer's box is flat, so z comes from the heights.
        extent.m_ptMin.z = std::min(extent.m_ptMin.z, scratch.height);
        extent.m_ptMax.x = std::max(extent.m_ptMax.x, scratch.box.m_ptMax.x);
        extent.m_ptMax.y = std::max(extent.m_ptMax.y, scratch.box.m_ptMax.y);
        extent.m_ptMax.z = std::max(extent.m_ptMax.z, scratch.height);
    }
    // From here on nothing returns failure, so the old layers are given up only once the new file
    // has been scanned.
    DeleteLayers();
    // The list now holds a single empty layer, while layerOffsets has one entry for each layer
    // found.
    layers.AddTail(new CLayer);
    layerOffsets = std::move(offsets);
    box = extent;
    // The file stays open after this call, because ReadCliLayer seeks in it whenever a layer is
    // wanted.
    m_bOwnsFile = true;
    // Also makes a second OpenCliFile on this model return 0 while it is in this state.
    inMemory = 0;
    return 1;
}
