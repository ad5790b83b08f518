#pragma once
// TDSChunkReader: walks the chunk tree of a 3D Studio mesh file (little-endian; each chunk a
// u16 id and a u32 length that includes its 6-byte header) into a TDSModel of named mesh
// objects and materials. Only vertex lists, face lists, face-material names, mapping
// coordinates, material names, texture names and diffuse colours are kept; everything else
// is skipped by its length.
//
// Counts in the file are 16-bit, so no record grows past 65535 entries; every payload is
// read into its record only up to the record's size. A chunk shorter than what was read of
// it, a face list running past its chunk, a file ending inside a chunk, chunks nested deeper
// than kMaxChunkDepth and face indexes outside their object's vertex list fail the load.

#include <cstdint>
#include <cstdio>
#include <vector>

struct TDSChunk {
    std::uint16_t id = 0;
    std::uint32_t length = 0;
    // Bytes of the chunk consumed so far; 6 right after its header was read. 64 bits so
    // that lengths near 4 GiB cannot overflow it.
    std::int64_t bytesRead = 0;
};

struct TDSMaterial {
    char name[255] = {};
    char textureName[255] = {};
    unsigned char diffuse[26] = {};
};

struct TDSObject {
    std::int32_t vertexCount = 0;
    std::int32_t faceCount = 0;
    std::int32_t mapCoordCount = 0;
    std::int32_t materialIndex = 0;
    std::uint8_t textured = 0;
    char name[255] = {};
    std::vector<float> vertices;      // x, y, z per vertex
    std::vector<float> mapCoords;     // u, v per vertex
    std::vector<std::int32_t> faces;  // a, b, c per face, 0-based
};

struct TDSModel {
    std::int32_t objectCount = 0;
    std::int32_t materialCount = 0;
    std::vector<TDSMaterial> materials;
    std::vector<TDSObject> objects;
};

class TDSChunkReader {
public:
    static constexpr int kMaxChunkDepth = 32;

    TDSChunkReader() = default;
    ~TDSChunkReader();
    TDSChunkReader(const TDSChunkReader&) = delete;
    TDSChunkReader& operator=(const TDSChunkReader&) = delete;

    // False when the file cannot be opened, does not start with a main chunk (0x4D4D) or is
    // malformed (see above); the objects read before a fault stay in the model.
    bool Load(TDSModel& model, const char* path);

private:
    bool ReadChunkHeader(TDSChunk& chunk);
    // Reads each sub-chunk header of `parent` in turn and hands it to handle(chunk) (false
    // stops the walk), then adds the sub-chunk to the parent's count.
    template <class Handle>
    bool ForEachSubChunk(TDSChunk& parent, int depth, Handle handle);
    bool ParseChunks(TDSModel& model, TDSChunk& parent, int depth);
    bool ParseObjectChunks(TDSModel& model, TDSObject& object, TDSChunk& parent, int depth);
    bool ParseMaterialChunks(TDSMaterial& material, TDSChunk& parent, int depth);
    bool ReadVertices(TDSObject& object, TDSChunk& chunk);
    bool ReadFaces(TDSObject& object, TDSChunk& chunk);
    bool ReadFaceMaterial(TDSModel& model, TDSObject& object, TDSChunk& chunk);
    bool ReadMapCoords(TDSObject& object, TDSChunk& chunk);
    bool ReadColourChunk(TDSMaterial& material, TDSChunk& chunk);
    // Up to and including the NUL, at most the rest of `chunk`; stores at most size - 1
    // characters.
    bool ReadString(char* out, size_t size, TDSChunk& chunk);

    bool Read(void* out, size_t bytes, TDSChunk& chunk);
    bool ReadU16(std::uint16_t& value, TDSChunk& chunk);
    // The rest of the chunk, into `out` up to `size` bytes (the remainder dropped).
    bool ReadRest(void* out, size_t size, TDSChunk& chunk);
    bool SkipRest(TDSChunk& chunk);
    bool Skip(std::int64_t bytes);
    // Adds a finished sub-chunk to its parent's count; false when the sub-chunk was read past
    // its own length.
    bool Finish(TDSChunk& child, TDSChunk& parent);
    std::int64_t Rest(const TDSChunk& chunk) const { return chunk.length - chunk.bytesRead; }

    std::FILE* m_pFile = nullptr;
    std::int64_t m_nFileSize = 0;
    std::int64_t m_nPosition = 0;
    TDSChunk m_Chunk;
    TDSChunk m_Scratch;
};
