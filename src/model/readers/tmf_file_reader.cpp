/*
 * Reads a 3MF package: the archive is unpacked into a folder made for this read, the model part is
 * found there and parsed with RapidXml, and the triangles of its meshes go to the CSTLModel.
 * MaxElementDepth has to measure the text before the parser sees it, since RapidXml recurses for
 * nested elements and deep nesting could exhaust the stack. A malformed model leaves the mesh
 * empty, whereas an abort keeps the triangles added so far. The parent temp folder is shared
 * between reads and guarded by g_sharedFolderMutex.
 */
#include "model/readers/tmf_file_reader.h"

#include <stdlib.h>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

#include "common/data_folders.h"
#include "common/file_operations.h"
#include "common/text_conversions.h"
#include "common/zip_archive.h"
#include "geometry/stl_model.h"

namespace fs = std::filesystem;

namespace {

constexpr char kTempDirName[] = "3mfFileTempDir";

// Guards the shared folder between one read making its own folder there and another
// removing the shared folder once it is empty.
std::mutex g_sharedFolderMutex;

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because std::tolower is undefined for negative values other than
        // EOF, which bytes above 127 become where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The child of `folder` named `name`, the exact spelling first, else any letter case.
fs::path FindNoCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) return folder / name;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (EqualNoCase(entry.path().filename().string(), name)) return entry.path();
    }
    // Without a match the caller still gets a path, but to nothing that exists, and the
    // regular-file test in ParseModel then fails the read.
    return folder / name;
}

// The deepest element nesting RapidXml reaches on the text, found by lexing it as RapidXml
// does (its own character tables for names, attribute names and white space): element
// names run up to white space, '/', '>' or '?', quotes count only around attribute
// values, and declarations, processing instructions, comments, CDATA and DOCTYPE (its
// internal subset included) are skipped to the same ends. At the first point where the
// parser would stop with an error the depth so far is the answer: it reads no further.
int MaxElementDepth(const char* text, size_t size) {
    using Tables = rapidxml::internal::lookup_tables<0>;
    size = strnlen(text, size);  // the parser ends at a NUL
    // Positions past the end give NUL, which is in none of the three tables, so the scanning loops
    // below stop there without a bounds test of their own.
    auto at = [&](size_t k) { return k < size ? text[k] : '\0'; };
    auto space = [](char c) { return Tables::lookup_whitespace[static_cast<unsigned char>(c)] != 0; };
    auto nameChar = [](char c) { return Tables::lookup_node_name[static_cast<unsigned char>(c)] != 0; };
    auto attributeChar = [](char c) {
        return Tables::lookup_attribute_name[static_cast<unsigned char>(c)] != 0;
    };
    // Index just past `end` searched from `from`, or npos.
    auto past = [&](size_t from, std::string_view end) {
        const size_t found = std::string_view(text, size).find(end, std::min(from, size));
        return found == std::string_view::npos ? found : found + end.size();
    };
    // Take an element a that holds an empty element b: a opens and depth is 1, b counts as level 2
    // without staying open, and the end of a brings depth back to 0. The answer is 2.
    int depth = 0, deepest = 0;
    size_t i = 0;
    while (i < size) {
        if (text[i] != '<') {
            if (depth == 0 && !space(text[i])) return deepest;  // text outside the root
            ++i;
            continue;
        }
        const std::string_view rest(text + i, size - i);
        size_t next = std::string_view::npos;
        if (rest.starts_with("</")) {
            if (depth == 0) return deepest;
            // The name is passed over without comparing it with the open element's, because
            // RapidXml does not compare them under parse_default either.
            size_t k = i + 2;
            while (nameChar(at(k))) ++k;
            while (space(at(k))) ++k;
            if (at(k) != '>') return deepest;
            --depth;
            next = k + 1;
        } else if (rest.starts_with("<?")) {
            next = past(i + 2, "?>");
        } else if (rest.starts_with("<!--")) {
            next = past(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            next = past(i + 9, "]]>");
        } else if (rest.starts_with("<!DOCTYPE") && space(at(i + 9))) {
            // A closing angle bracket inside the bracketed internal subset does not end the
            // DOCTYPE, so square brackets are counted and only one met at level 0 ends it.
            int brackets = 0;
            for (size_t k = i + 10; k < size; ++k) {
                if (text[k] == '[') {
                    ++brackets;
                } else if (text[k] == ']' && brackets > 0) {
                    --brackets;
                } else if (text[k] == '>' && brackets == 0) {
                    next = k + 1;
                    break;
                }
            }
        } else if (rest.starts_with("<!")) {
            // Has to come after the comment, CDATA and DOCTYPE tests, since all of those begin
            // with the same two characters.
            next = past(i + 2, ">");
        } else {
            size_t k = i + 1;
            while (nameChar(at(k))) ++k;
            if (k == i + 1) return deepest;
            while (space(at(k))) ++k;
            while (attributeChar(at(k))) {
                while (attributeChar(at(k))) ++k;
                while (space(at(k))) ++k;
                if (at(k) != '=') return deepest;
                ++k;
                while (space(at(k))) ++k;
                // The value runs to the same kind of quote that opened it, so an angle bracket, a
                // slash or the other quote inside it does not end the element.
                const char quote = at(k);
                if (quote != '"' && quote != '\'') return deepest;
                ++k;
                while (k < size && text[k] != quote) ++k;
                if (k >= size) return deepest;
                ++k;
                while (space(at(k))) ++k;
            }
            if (at(k) == '>') {
                deepest = std::max(deepest, ++depth);
                next = k + 1;
            } else if (at(k) == '/' && at(k + 1) == '>') {
                deepest = std::max(deepest, depth + 1);
                next = k + 2;
            } else {
                return deepest;
            }
        }
        if (next == std::string_view::npos) return deepest;  // unterminated
        i = next;
    }
    return deepest;
}

std::string_view Trimmed(const char* value, size_t size) {
    std::string_view v(value, size);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    // std::from_chars accepts no plus sign and skips no white space, so both are removed first: a
    // padded +1.5 becomes 1.5.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    return v;
}

bool ParseFloat(const rapidxml::xml_attribute<>* attribute, float& out) {
    const std::string_view v = Trimmed(attribute->value(), attribute->value_size());
    // The parse has to reach the end of the value, so 1.5mm fails instead of giving 1.5.
    // std::from_chars ignores the locale, which keeps the point as decimal separator.
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && ptr == v.data() + v.size() && !v.empty();
}

bool ParseIndex(const rapidxml::xml_attribute<>* attribute, std::int32_t& out) {
    const std::string_view v = Trimmed(attribute->value(), attribute->value_size());
    // 3.0 stops at the point and 2147483648 is out of range, so both fail; -1 parses and is left
    // to the range check in ReadMesh.
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && ptr == v.data() + v.size() && !v.empty();
}

// The first three attributes of an element, in document order.
template <class T, class Parse>
bool ThreeValues(const rapidxml::xml_node<>* node, T (&out)[3], Parse parse) {
    const rapidxml::xml_attribute<>* a = node->first_attribute();
    for (T& value : out) {
        // Fewer than three attributes fail; further ones are not looked at.
        if (a == nullptr || !parse(a, value)) return false;
        a = a->next_attribute();
    }
    return true;
}

// kRead and kSkipped let ParseModelText go on. kMalformed makes it empty the mesh, kAborted leaves
// the mesh as it is, and both end the read with false.
enum class MeshResult { kRead, kSkipped, kMalformed, kAborted };

// Collects the vertices first, as the triangles refer to them by position, counted from 0 anew in
// each mesh.
MeshResult ReadMesh(const rapidxml::xml_node<>* meshNode, CSTLModel* mesh) {
    const rapidxml::xml_node<>* verticesNode = meshNode->first_node("vertices");
    const rapidxml::xml_node<>* trianglesNode = meshNode->first_node("triangles");
    if (verticesNode == nullptr || trianglesNode == nullptr) {
        // A later sibling of another kind (metadata, say) holds no mesh.
        return std::string_view(meshNode->name(), meshNode->name_size()) == "mesh" ? MeshResult::kMalformed
                                                                                   : MeshResult::kSkipped;
    }
    if (mesh->m_bAbortAll) return MeshResult::kAborted;
    std::vector<float> coordinates;
    for (const rapidxml::xml_node<>* v = verticesNode->first_node("vertex"); v != nullptr;
         v = v->next_sibling()) {
        if (mesh->m_bAbortAll) return MeshResult::kAborted;
        float xyz[3];
        if (!ThreeValues(v, xyz, ParseFloat)) return MeshResult::kMalformed;
        coordinates.insert(coordinates.end(), xyz, xyz + 3);
    }
    const auto vertexCount = static_cast<std::int64_t>(coordinates.size() / 3);
    for (const rapidxml::xml_node<>* t = trianglesNode->first_node("triangle"); t != nullptr;
         t = t->next_sibling()) {
        if (mesh->m_bAbortAll) return MeshResult::kAborted;
        std::int32_t abc[3];
        if (!ThreeValues(t, abc, ParseIndex)) return MeshResult::kMalformed;
        STLTriangle triangle;
        for (int k = 0; k < 3; ++k) {
            if (abc[k] < 0 || abc[k] >= vertexCount) return MeshResult::kMalformed;
            // Vertex i takes the floats 3i to 3i + 2, so index 2 reads 6, 7 and 8. The range check
            // has to come before this access.
            const float* p = &coordinates[3 * static_cast<size_t>(abc[k])];
            triangle.m_Corner[k] = CPoint3D(p[0], p[1], p[2]);
        }
        // Facets go in before the later triangles are checked, so the caller has to clear the mesh
        // after kMalformed.
        mesh->AddFacet(triangle);
    }
    return MeshResult::kRead;
}

}  // namespace

// Returns the path of the model part and, in tempFolder, the folder made for this read. An empty
// tempFolder means that no folder was made; otherwise the caller has to delete it, whether or not
// the part exists.
std::wstring TMFFileReader::ExtractModelPart(const std::wstring& path, std::wstring& tempFolder) {
    tempFolder.clear();
    // One folder per read below the shared one, so reads on several threads never meet.
    const fs::path base = fs::path(WStringToString(GetTempFolderPath())) / kTempDirName;
    std::string pattern;
    {
        std::lock_guard<std::mutex> lock(g_sharedFolderMutex);
        // Another process may remove the emptied shared folder in between; try again then.
        bool made = false;
        for (int attempt = 0; attempt < 3 && !made; ++attempt) {
            std::error_code ec;
            fs::create_directories(base, ec);
            pattern = (base / "readXXXXXX").string();
            // mkdtemp replaces the six X in place, so the pattern is rebuilt for each attempt and
            // afterwards holds the folder's real name.
            made = mkdtemp(pattern.data()) != nullptr;
        }
        if (!made) return L"";
    }
    tempFolder = StringToWString(pattern);
    ExtractArchive(WStringToString(path), pattern);
    // Both levels are matched in any letter case, so 3d/3DModel.model is found as well.
    const fs::path folder = FindNoCase(pattern, "3D");
    return StringToWString(FindNoCase(folder, "3dmodel.model").string());
}

bool TMFFileReader::ParseModelText(std::vector<char>& text, CSTLModel* mesh) {
    mesh->Clear();
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    if (MaxElementDepth(text.data(), text.size() - 1) > kMaxXmlDepth) return false;
    rapidxml::xml_document<> document;
    try {
        // RapidXml parses in place: it writes into the text and its nodes point into it, so the
        // text must end in a NUL and outlive the document.
        document.parse<rapidxml::parse_default>(text.data());
    } catch (const rapidxml::parse_error&) {
        return false;
    }
    const rapidxml::xml_node<>* model = document.first_node("model");
    const rapidxml::xml_node<>* resources = model == nullptr ? nullptr : model->first_node("resources");
    if (resources == nullptr) return false;
    const rapidxml::xml_node<>* first = resources->first_node("object");
    for (const rapidxml::xml_node<>* object = first; object != nullptr; object = object->next_sibling()) {
        if (mesh->m_bAbortAll) return false;
        for (const rapidxml::xml_node<>* m = object->first_node("mesh"); m != nullptr;
             m = m->next_sibling()) {
            switch (ReadMesh(m, mesh)) {
                case MeshResult::kAborted:
                    return false;
                case MeshResult::kMalformed:
                    // Triangles of the meshes read before the bad one are dropped as well.
                    mesh->Clear();
                    return false;
                default:
                    break;
            }
        }
    }
    // Resources without any object also end here: the read succeeds with an empty mesh.
    return true;
}

bool TMFFileReader::ParseModel(const char* path, CSTLModel* mesh) {
    mesh->Clear();
    // A folder (an entry named "3D/3dmodel.model/") opens as a stream but cannot be read.
    std::error_code ec;
    if (path == nullptr || !fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    std::vector<char> text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return ParseModelText(text, mesh);
}

bool TMFFileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    if (mesh == nullptr) return false;
    std::wstring tempFolder;
    const std::wstring part = ExtractModelPart(path, tempFolder);
    bool result = false;
    if (!tempFolder.empty()) {
        result = ParseModel(WCharToString(part.c_str()).c_str(), mesh);
        // Runs whether or not the parse succeeded, and before the shared folder's turn, which can
        // only be removed once this one is gone.
        DeletePath(tempFolder);
        // The shared folder goes too once no other read uses it.
        std::lock_guard<std::mutex> lock(g_sharedFolderMutex);
        std::error_code ec;
        // fs::remove deletes a directory only when it is empty. With another read's folder still
        // inside, it fails, and ec takes the error in place of an exception.
        fs::remove(fs::path(WStringToString(GetTempFolderPath())) / kTempDirName, ec);
    } else {
        // ParseModel, which clears the mesh otherwise, was not reached, so facets of an earlier
        // read are dropped here.
        mesh->Clear();
    }
    return result;
}
