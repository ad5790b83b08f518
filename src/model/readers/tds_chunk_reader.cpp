/*
 * Reads a 3D Studio file into a TDSModel by recursive descent over its chunks. Load opens the
 * file, checks the main chunk and starts ParseChunks, which passes object and material chunks to
 * their own parsers; all three walk their children through ForEachSubChunk. Two counts run side by
 * side: m_nPosition is the place in the file, and a chunk's bytesRead is how much of it is used
 * up, added to its parent when the chunk is finished. Bytes read or skipped have to go into both,
 * or the walk loses its place. The index check runs last, over the whole model.
 */
#include "model/readers/tds_chunk_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/le_codec.h"

namespace {

constexpr std::uint16_t kMain = 0x4D4D;
constexpr std::uint16_t kVersion = 0x0002;
constexpr std::uint16_t kEditor = 0x3D3D;
constexpr std::uint16_t kNamedObject = 0x4000;
constexpr std::uint16_t kTriangleMesh = 0x4100;
constexpr std::uint16_t kVertexList = 0x4110;
constexpr std::uint16_t kFaceList = 0x4120;
constexpr std::uint16_t kFaceMaterial = 0x4130;
constexpr std::uint16_t kMapCoords = 0x4140;
constexpr std::uint16_t kMaterial = 0xAFFF;
constexpr std::uint16_t kMaterialName = 0xA000;
constexpr std::uint16_t kDiffuse = 0xA020;
constexpr std::uint16_t kTextureMap = 0xA200;
constexpr std::uint16_t kMapFileName = 0xA300;

constexpr std::int64_t kHeaderSize = 6;

}  // namespace

TDSChunkReader::~TDSChunkReader() {
    if (m_pFile != nullptr) std::fclose(m_pFile);
}

bool TDSChunkReader::Load(TDSModel& model, const char* path) {
    // An open file means Load has run before: one reader serves one file, which stays open until
    // the destructor.
    if (m_pFile != nullptr || path == nullptr) return false;
    m_pFile = std::fopen(path, "rb");
    if (m_pFile == nullptr) return false;
    if (fseeko(m_pFile, 0, SEEK_END) != 0) return false;
    m_nFileSize = ftello(m_pFile);
    if (m_nFileSize < 0 || fseeko(m_pFile, 0, SEEK_SET) != 0) return false;
    m_nPosition = 0;
    if (!ReadChunkHeader(m_Chunk) || m_Chunk.id != kMain) return false;
    if (!ParseChunks(model, m_Chunk, 0)) return false;
    // Done after the walk because a face list may stand before its object's vertex list in the
    // file. With 8 vertices the indexes 0 to 7 pass and 8 fails.
    for (const TDSObject& object : model.objects) {
        if (object.faceCount > 0 && object.vertexCount == 0) return false;
        for (std::int32_t index : object.faces) {
            if (index < 0 || index >= object.vertexCount) return false;
        }
    }
    return true;
}

bool TDSChunkReader::Read(void* out, size_t bytes, TDSChunk& chunk) {
    // An empty record hands in the data pointer of an empty vector, which may be null, so fread is
    // not called for it.
    if (bytes == 0) return true;
    if (std::fread(out, 1, bytes, m_pFile) != bytes) return false;
    m_nPosition += static_cast<std::int64_t>(bytes);
    chunk.bytesRead += static_cast<std::int64_t>(bytes);
    return true;
}

bool TDSChunkReader::ReadU16(std::uint16_t& value, TDSChunk& chunk) {
    unsigned char b[2];
    if (!Read(b, 2, chunk)) return false;
    value = zq::le::GetU16(b);
    return true;
}

bool TDSChunkReader::Skip(std::int64_t bytes) {
    // Seeking past the end of a file can succeed, so the size has to be tested here. A negative
    // count, which comes from a chunk already read past its length, fails too.
    if (bytes < 0 || m_nPosition + bytes > m_nFileSize) return false;
    if (bytes > 0 && fseeko(m_pFile, static_cast<off_t>(bytes), SEEK_CUR) != 0) return false;
    m_nPosition += bytes;
    return true;
}

bool TDSChunkReader::ReadRest(void* out, size_t size, TDSChunk& chunk) {
    const std::int64_t rest = Rest(chunk);
    if (rest < 0) return false;
    // With 40 bytes left and room for 26, 26 are stored and SkipRest drops 14. With 10 left, 10
    // are stored and the tail of the buffer keeps what it held.
    const auto take = static_cast<size_t>(std::min<std::int64_t>(rest, static_cast<std::int64_t>(size)));
    return Read(out, take, chunk) && SkipRest(chunk);
}

bool TDSChunkReader::SkipRest(TDSChunk& chunk) {
    const std::int64_t rest = Rest(chunk);
    if (!Skip(rest)) return false;
    chunk.bytesRead += rest;
    return true;
}

bool TDSChunkReader::Finish(TDSChunk& child, TDSChunk& parent) {
    if (child.bytesRead > child.length) return false;
    parent.bytesRead += child.bytesRead;
    return true;
}

bool TDSChunkReader::ReadChunkHeader(TDSChunk& chunk) {
    unsigned char b[6];
    // Only m_nPosition and the chunk's own bytesRead take up the 6 header bytes here; the parent
    // gets them later through Finish.
    const std::int64_t start = m_nPosition;
    if (std::fread(b, 1, sizeof b, m_pFile) != sizeof b) return false;
    m_nPosition += kHeaderSize;
    chunk.id = zq::le::GetU16(b);
    chunk.length = zq::le::GetU32(b + 2);
    chunk.bytesRead = kHeaderSize;
    // The chunk must hold its own header and end inside the file.
    return chunk.length >= kHeaderSize && start + static_cast<std::int64_t>(chunk.length) <= m_nFileSize;
}

template <class Handle>
bool TDSChunkReader::ForEachSubChunk(TDSChunk& parent, int depth, Handle handle) {
    // The main chunk's children are walked at depth 0 and a nested walk adds 1, so depth 32 still
    // passes and 33 fails. This bounds the recursion.
    if (depth > kMaxChunkDepth) return false;
    TDSChunk chunk;
    // A child longer than what its parent has left pushes the parent's count over its length. The
    // loop then ends, and for a nested parent the overrun is caught when that parent is finished
    // in turn.
    while (parent.bytesRead < parent.length) {
        if (!ReadChunkHeader(chunk) || !handle(chunk) || !Finish(chunk, parent)) return false;
    }
    return true;
}

bool TDSChunkReader::ParseChunks(TDSModel& model, TDSChunk& parent, int depth) {
    return ForEachSubChunk(parent, depth, [&](TDSChunk& chunk) {
        bool ok = true;
        switch (chunk.id) {
            case kVersion: {
                unsigned char version[4];
                ok = ReadRest(version, sizeof version, chunk);
                break;
            }
            case kEditor:
                // The first sub-chunk is normally the mesh version (0x3D3E), which the skip
                // below drops; objects and materials are taken wherever they stand.
                ok = ParseChunks(model, chunk, depth + 1);
                break;
            case kNamedObject: {
                ++model.objectCount;
                model.objects.emplace_back();
                // The reference stays valid during the nested parse because nothing below this
                // call adds to model.objects.
                TDSObject& object = model.objects.back();
                ok = ReadString(object.name, sizeof object.name, chunk) &&
                     ParseObjectChunks(model, object, chunk, depth + 1);
                break;
            }
            case kMaterial:
                ++model.materialCount;
                model.materials.emplace_back();
                ok = ParseMaterialChunks(model.materials.back(), chunk, depth + 1);
                break;
            default:
                ok = SkipRest(chunk);
                break;
        }
        return ok;
    });
}

bool TDSChunkReader::ParseObjectChunks(TDSModel& model, TDSObject& object, TDSChunk& parent, int depth) {
    return ForEachSubChunk(parent, depth, [&](TDSChunk& chunk) {
        bool ok = true;
        switch (chunk.id) {
            case kTriangleMesh:
                // The mesh chunk is only a container: the lists inside it land in the same object.
                ok = ParseObjectChunks(model, object, chunk, depth + 1);
                break;
            case kVertexList:
                ok = ReadVertices(object, chunk);
                break;
            case kFaceList:
                ok = ReadFaces(object, chunk);
                break;
            case kFaceMaterial:
                ok = ReadFaceMaterial(model, object, chunk);
                break;
            case kMapCoords:
                ok = ReadMapCoords(object, chunk);
                break;
            default:
                ok = SkipRest(chunk);
                break;
        }
        return ok;
    });
}

bool TDSChunkReader::ParseMaterialChunks(TDSMaterial& material, TDSChunk& parent, int depth) {
    return ForEachSubChunk(parent, depth, [&](TDSChunk& chunk) {
        bool ok = true;
        switch (chunk.id) {
            case kMaterialName:
                // Clearing first and reading one byte less than the array keeps a terminating NUL
                // even when the chunk has none, and leaves no tail of a longer earlier name.
                std::memset(material.name, 0, sizeof material.name);
                ok = ReadRest(material.name, sizeof material.name - 1, chunk);
                break;
            case kDiffuse:
                ok = ReadColourChunk(material, chunk);
                break;
            case kTextureMap:
                ok = ParseMaterialChunks(material, chunk, depth + 1);
                break;
            case kMapFileName:
                std::memset(material.textureName, 0, sizeof material.textureName);
                ok = ReadRest(material.textureName, sizeof material.textureName - 1, chunk);
                break;
            default:
                ok = SkipRest(chunk);
                break;
        }
        return ok;
    });
}

bool TDSChunkReader::ReadVertices(TDSObject& object, TDSChunk& chunk) {
    std::uint16_t count = 0;
    if (!ReadU16(count, chunk)) return false;
    object.vertexCount = count;
    // Zeroed first, so vertices the chunk is too short for stay (0, 0, 0). A count of 2 makes 6
    // floats, or 24 bytes, and ReadRest stores no more than that.
    object.vertices.assign(3 * static_cast<size_t>(count), 0.0f);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(object.vertices.data());
    if (!ReadRest(bytes, object.vertices.size() * sizeof(float), chunk)) return false;
    // File order is little-endian, as is this machine's.
    static_assert(std::endian::native == std::endian::little);
    return true;
}

bool TDSChunkReader::ReadFaces(TDSObject& object, TDSChunk& chunk) {
    std::uint16_t count = 0;
    if (!ReadU16(count, chunk)) return false;
    // The face data must lie inside the chunk; what follows it (material groups, smoothing)
    // is read as siblings of the face list.
    if (Rest(chunk) < 8 * static_cast<std::int64_t>(count)) return false;
    object.faceCount = count;
    object.faces.assign(3 * static_cast<size_t>(count), 0);
    // A face is four 16-bit values, 8 bytes; the fourth is read to stay in step but is not kept.
    for (size_t f = 0; f < count; ++f) {
        std::uint16_t v[4];
        for (std::uint16_t& x : v) {
            if (!ReadU16(x, chunk)) return false;
        }
        object.faces[3 * f] = v[0];
        object.faces[3 * f + 1] = v[1];
        object.faces[3 * f + 2] = v[2];
    }
    // The rest of the chunk must not be skipped here. With a length of 44 and 2 faces, 6 + 2 + 16
    // = 24 bytes are counted, and the parent's walk goes on with the other 20 as its next
    // children.
    return true;
}

bool TDSChunkReader::ReadFaceMaterial(TDSModel& model, TDSObject& object, TDSChunk& chunk) {
    char name[255] = {};
    if (!ReadString(name, sizeof name, chunk)) return false;
    // Only the materials read so far are searched, so the material chunk has to stand before the
    // object that names it. Names are cut to 254 characters on both sides, so long ones still
    // match.
    for (size_t i = 0; i < model.materials.size(); ++i) {
        if (std::strcmp(model.materials[i].name, name) == 0) {
            object.materialIndex = static_cast<std::int32_t>(i);
            if (model.materials[i].textureName[0] != '\0') object.textured = 1;
            break;
        }
        object.materialIndex = -1;
    }
    return SkipRest(chunk);
}

bool TDSChunkReader::ReadMapCoords(TDSObject& object, TDSChunk& chunk) {
    std::uint16_t count = 0;
    if (!ReadU16(count, chunk)) return false;
    object.mapCoordCount = count;
    object.mapCoords.assign(2 * static_cast<size_t>(count), 0.0f);
    return ReadRest(object.mapCoords.data(), object.mapCoords.size() * sizeof(float), chunk);
}

bool TDSChunkReader::ReadColourChunk(TDSMaterial& material, TDSChunk& chunk) {
    if (!ReadChunkHeader(m_Scratch)) return false;
    // Both sides include the sub-chunk's header, which is not yet counted in the outer chunk. For
    // a diffuse chunk of 15 bytes the rest is 9, and a sub-chunk of 6 + 3 bytes just fits.
    if (static_cast<std::int64_t>(m_Scratch.length) > Rest(chunk)) return false;
    if (!ReadRest(material.diffuse, sizeof material.diffuse, m_Scratch)) return false;
    // Does by hand what Finish does in the other walks; without it SkipRest would skip the
    // sub-chunk's bytes a second time.
    chunk.bytesRead += m_Scratch.bytesRead;
    // Further colour forms (the gamma-corrected one) are dropped.
    return SkipRest(chunk);
}

bool TDSChunkReader::ReadString(char* out, size_t size, TDSChunk& chunk) {
    size_t stored = 0;
    for (;;) {
        if (Rest(chunk) <= 0) return false;
        char c = 0;
        if (!Read(&c, 1, chunk)) return false;
        if (c == '\0') break;
        // Characters beyond the room are still consumed up to the NUL, so that the next header is
        // read from the right place.
        if (stored + 1 < size) out[stored++] = c;
    }
    out[stored] = '\0';
    return true;
}
