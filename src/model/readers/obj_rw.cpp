#include "model/readers/obj_rw.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/zq_assert.h"

// The count checks compare the int counts with list sizes as written; counts are never negative.
#pragma GCC diagnostic ignored "-Wsign-compare"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A cursor over one line that always ends in white space (the parser appends a carriage
// return), so every value is followed by at least one white-space character.
struct LineCursor {
    const std::string& line;
    size_t pos;

    bool AtEnd() const { return pos >= line.size(); }
    char Peek() const { return AtEnd() ? '\0' : line[pos]; }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(line[pos])) ++pos;
    }
    // Nothing but white space up to the end of the line.
    bool RestIsSpace() const {
        for (size_t i = pos; i < line.size(); ++i) {
            if (!IsSpace(line[i])) return false;
        }
        return true;
    }
    // One white-space separator, then any further white space.
    bool Separator() {
        if (AtEnd() || !IsSpace(line[pos])) return false;
        ++pos;
        SkipSpace();
        return true;
    }
    bool Number(double& value) {
        const char* first = line.data() + pos;
        const char* last = line.data() + line.size();
        const char* start = first;
        if (first != last && *first == '+') ++first;
        const char* digits = first;
        // One sign only: "+-1" is no number.
        if (digits != last && *digits == '-' && first == start) ++digits;
        // Decimal digits only: no "inf", "nan" or hex forms.
        if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) {
            // Stream input refuses only an overflow; a value below the smallest double
            // reads as (nearly) zero.
            const std::string text(first, ptr);
            const double near = std::strtod(text.c_str(), nullptr);
            if (std::isinf(near)) return false;
            value = near;
        } else if (ec != std::errc()) {
            return false;
        }
        pos += static_cast<size_t>(ptr - start);
        return true;
    }
    bool Index(std::int32_t& value) {
        const char* first = line.data() + pos;
        const char* last = line.data() + line.size();
        const char* start = first;
        if (first != last && *first == '+') ++first;
        if (first != start && first != last && *first == '-') return false;
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec != std::errc()) return false;
        pos += static_cast<size_t>(ptr - start);
        return true;
    }
    std::string Word() {
        const size_t start = pos;
        while (!AtEnd() && !IsSpace(line[pos])) ++pos;
        return line.substr(start, pos - start);
    }
};

// 1..n absolute, -n..-1 from the end; 0 when invalid, else the 1-based index.
std::int32_t ResolveIndex(std::int32_t index, size_t count) {
    const auto n = static_cast<long long>(count);
    if (index >= 1 && index <= n) return index;
    if (index < 0 && index >= -n) return static_cast<std::int32_t>(n + index + 1);
    return 0;
}

// What exporters write after x y z of a "v" line: nothing, the w of the format, or a vertex
// colour (r g b, or r g b a). The values must be numbers; they do not reach the mesh.
bool GeometricVertexTail(LineCursor& c) {
    int extra = 0;
    double ignored = 0;
    while (!c.RestIsSpace()) {
        if (!c.Separator() || !c.Number(ignored)) return false;
        ++extra;
    }
    return extra == 0 || extra == 1 || extra == 3 || extra == 4;
}

// A corner written "7/" or "7//" and then white space names the vertex alone, as many
// exporters write it; the slashes are consumed.
bool EmptyTextureTail(LineCursor& c) {
    size_t at = c.pos;
    if (at >= c.line.size() || c.line[at] != '/') return false;
    ++at;
    if (at < c.line.size() && c.line[at] == '/') ++at;
    if (at >= c.line.size() || !IsSpace(c.line[at])) return false;
    c.pos = at;
    return true;
}

enum class FaceForm { kPlain, kTexture, kNormal, kTextureNormal };

struct FaceVertex {
    std::int32_t v = 0, t = 0, n = 0;
};

}  // namespace

bool ObjRW::ReadFile(const char* path) {
    std::ifstream in(path == nullptr ? "" : path);
    if (!in.is_open()) return true;
    return ParseStream(in);
}

bool ObjRW::ParseStream(std::istream& in, std::size_t lineLimit) {
    // Room for one line over the limit and the terminator; pages are taken as they are used.
    const std::size_t room = lineLimit + 2;
    const auto buffer = std::make_unique_for_overwrite<char[]>(room);
    std::string line;
    for (std::size_t number = 1;; ++number) {
        in.getline(buffer.get(), static_cast<std::streamsize>(room));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 && (in.eof() || in.fail())) break;
        // The line feed was taken unless the stream ended or the line filled the buffer.
        const std::size_t length = in.eof() || in.fail() ? got : got - 1;
        if (length > lineLimit) {
            objerror =
                "line " + std::to_string(number) + " is longer than " + std::to_string(lineLimit) + " bytes";
            return false;
        }
        if (abort_flag.load() || (m_pWatchedAbort != nullptr && m_pWatchedAbort->load() != 0)) return false;
        line.assign(buffer.get(), length);
        line.push_back('\r');
        if (!ParseLine(line)) return false;
    }
    return true;
}

bool ObjRW::ParseLine(const std::string& line) {
    LineCursor c{line, 0};
    c.SkipSpace();
    if (c.AtEnd() || c.Peek() == '#') {
        objnotes += line;
        objnotes += '\n';
        return true;
    }
    const std::string keyword = c.Word();
    if (keyword == "v" || keyword == "vn") {
        ObjPoint p;
        if (!c.Separator() || !c.Number(p.x) || !c.Separator() || !c.Number(p.y) || !c.Separator() ||
            !c.Number(p.z)) {
            return false;
        }
        if (keyword == "v" ? !GeometricVertexTail(c) : !c.RestIsSpace()) return false;
        if (keyword == "v") {
            objPnts.push_back(p);
            ++number_of_geometric_vertices;
        } else {
            objNormals.push_back(p);
            ++number_of_vertex_normals;
        }
        return true;
    }
    if (keyword == "vt") {
        ObjTexPoint t;
        if (!c.Separator() || !c.Number(t.u) || !c.Separator() || !c.Number(t.v)) return false;
        if (!c.RestIsSpace()) {
            double w = 0;
            if (!c.Separator() || !c.Number(w) || !c.RestIsSpace()) return false;
            if (w != 0) {
                t.w = w;
                t.has_w = true;
            }
        }
        objTexPnts.push_back(t);
        ++number_of_texture_vertices;
        return true;
    }
    if (keyword == "f" || keyword == "fo") return ParseFace(line, c.pos);
    if (keyword == "g") {
        std::string name = "default";
        if (!c.RestIsSpace()) {
            if (!c.Separator()) return false;
            name = c.Word();
            if (!c.RestIsSpace()) return false;
        }
        objgroupnames.push_back(name);
        ++number_of_group_names;
        return true;
    }
    if (keyword == "s" || keyword == "o" || keyword == "mtllib" || keyword == "usemtl") {
        if (c.RestIsSpace() || !c.Separator()) return false;
        const std::string word = c.Word();
        if (!c.RestIsSpace()) return false;
        if (keyword == "s") {
            std::int32_t group = 0;
            if (word != "off") {
                LineCursor w{word, 0};
                if (!w.Index(group) || !w.AtEnd()) return false;
            }
            objsmoothgroup.push_back(group);
            ++number_of_smoothing_groups;
        } else if (keyword == "o") {
            objobjectnames.push_back(word);
            ++number_of_object_names;
        } else if (keyword == "mtllib") {
            objmtllibnames.push_back(word);
            ++number_of_material_libraries;
        } else {
            objmaterialnames.push_back(word);
            ++number_of_material_names;
        }
        return true;
    }
    objwarnings += "ignoring line: ";
    objwarnings += line;
    objwarnings += '\n';
    return true;
}

bool ObjRW::ParseFace(const std::string& line, size_t pos) {
    LineCursor c{line, pos};
    std::vector<FaceVertex> vertices;
    FaceForm form = FaceForm::kPlain;
    while (!c.RestIsSpace()) {
        if (!c.Separator()) return false;
        const bool lenient = vertices.size() >= 4;
        FaceVertex fv;
        std::int32_t raw = 0;
        if (!c.Index(raw) || (fv.v = ResolveIndex(raw, objPnts.size())) == 0) return false;
        const bool bare = EmptyTextureTail(c);
        if (lenient) {
            if (bare) {
                if (form == FaceForm::kPlain) vertices.push_back(fv);
                continue;  // otherwise a plain corner on a line of another form, skipped
            }
            // Only the parts of the line's own form are read: a vertex that departs from the
            // form is skipped, while an index the form asks for must still be valid.
            bool matches = true;
            if (form != FaceForm::kPlain) {
                matches = c.Peek() == '/';
                if (matches) ++c.pos;
            }
            if (matches && form == FaceForm::kNormal) {
                matches = c.Peek() == '/';
                if (matches) ++c.pos;
            }
            if (matches && (form == FaceForm::kTexture || form == FaceForm::kTextureNormal)) {
                if (!c.Index(raw) || (fv.t = ResolveIndex(raw, objTexPnts.size())) == 0) return false;
                if (form == FaceForm::kTextureNormal) {
                    matches = c.Peek() == '/';
                    if (matches) ++c.pos;
                }
            }
            if (matches && (form == FaceForm::kNormal || form == FaceForm::kTextureNormal)) {
                if (!c.Index(raw) || (fv.n = ResolveIndex(raw, objNormals.size())) == 0) return false;
            }
            if (!matches || !IsSpace(c.Peek())) {
                c.Word();  // skip the rest of this vertex
                continue;
            }
            vertices.push_back(fv);
            continue;
        }
        // The separators of this vertex; the first vertex sets the form of the line.
        FaceForm seen = FaceForm::kPlain;
        if (!bare && c.Peek() == '/') {
            ++c.pos;
            if (c.Peek() == '/') {
                ++c.pos;
                seen = FaceForm::kNormal;
                if (!c.Index(raw) || (fv.n = ResolveIndex(raw, objNormals.size())) == 0) return false;
            } else {
                seen = FaceForm::kTexture;
                if (!c.Index(raw) || (fv.t = ResolveIndex(raw, objTexPnts.size())) == 0) return false;
                if (c.Peek() == '/') {
                    ++c.pos;
                    seen = FaceForm::kTextureNormal;
                    if (!c.Index(raw) || (fv.n = ResolveIndex(raw, objNormals.size())) == 0) return false;
                }
            }
        }
        if (vertices.empty()) form = seen;
        if (seen != form || !IsSpace(c.Peek())) return false;
        vertices.push_back(fv);
    }
    if (vertices.size() < 3) return false;
    for (const FaceVertex& fv : vertices) {
        objfaces.push_back(fv.v);
        if (form == FaceForm::kTexture || form == FaceForm::kTextureNormal) objtexindices.push_back(fv.t);
        if (form == FaceForm::kNormal || form == FaceForm::kTextureNormal) objnormalindices.push_back(fv.n);
    }
    ++number_of_faces;
    number_of_vertices_per_face = static_cast<std::int32_t>(vertices.size());
    objfacesizes.push_back(number_of_vertices_per_face);
    return true;
}

int ObjRW::GetGeometricVertexNum() const {
    ZQ_ASSERT_NAMED("GetGeometricVertexNum", number_of_geometric_vertices == objPnts.size());
    return number_of_geometric_vertices;
}

int ObjRW::GetTextureVertexNum() const {
    ZQ_ASSERT_NAMED("GetTextureVertexNum", number_of_texture_vertices == objTexPnts.size());
    return number_of_texture_vertices;
}

int ObjRW::GetVertexNormalNum() const {
    ZQ_ASSERT_NAMED("GetVertexNormalNum", number_of_vertex_normals == objNormals.size());
    return number_of_vertex_normals;
}

int ObjRW::GetFacesNum() const {
    ZQ_ASSERT_NAMED("GetFacesNum", objfaces.size() == number_of_faces * number_of_vertices_per_face);
    return number_of_faces;
}

int ObjRW::GetGroupNamesNum() const {
    ZQ_ASSERT_NAMED("GetGroupNamesNum", objgroupnames.size() == number_of_group_names);
    return number_of_group_names;
}

int ObjRW::GetSmoothGroupsNum() const {
    ZQ_ASSERT_NAMED("GetSmoothGroupsNum", objsmoothgroup.size() == number_of_smoothing_groups);
    return number_of_smoothing_groups;
}

int ObjRW::GetObjectNameNum() const {
    ZQ_ASSERT_NAMED("GetObjectNameNum", objobjectnames.size() == number_of_object_names);
    return number_of_object_names;
}

int ObjRW::GetMaterialLibNum() const {
    ZQ_ASSERT_NAMED("GetMaterialLibNum", objmtllibnames.size() == number_of_material_libraries);
    return number_of_material_libraries;
}

int ObjRW::GetMaterialNameNum() const {
    ZQ_ASSERT_NAMED("GetMaterialNameNum", objmaterialnames.size() == number_of_material_names);
    return number_of_material_names;
}

bool ObjRW::HasUniformFaces() const {
    for (std::int32_t n : objfacesizes) {
        if (n != number_of_vertices_per_face) return false;
    }
    return true;
}
