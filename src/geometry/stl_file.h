#pragma once
// The STL family of mesh files: binary STL, ASCII STL and OLTP (binary STL behind a
// 256-byte header), read into a CSTLModel and written as binary STL. The readers are
// members of CSTLModel (ReadSTL, ReadOLTP, ...); this header holds the record readers.
//
// Binary layout, little-endian: header (80, or 256 for OLTP), u32 facet count, 50-byte
// records: normal and three corners as float32, then a 2-byte attribute (written 0).
// ASCII: seven-line groups from the first line holding "FACET" in any case; keywords are
// not checked. Numbers are read in the C locale. Malformed content is not an error: short
// files end the reading quietly.

#include <cstdint>
#include <cstdio>

#include "geometry/mesh_file_io.h"

class CFacet;
struct STLTriangle;

inline constexpr int kStlHeaderLength = 80;
inline constexpr int kOltpHeaderLength = 256;
inline constexpr int kStlRecordLength = 50;
// Header text of written binary STL files.
inline constexpr char kStlWrittenHeader[] = "RI Rorora";

// One seven-line ASCII group; false when any of lines 1 to 5 is missing.
bool ReadASCIIFacet(std::FILE* file, STLTriangle& triangle);
// One 50-byte record; false unless all 50 bytes were read.
bool ReadBinaryFacet(std::FILE* file, STLTriangle& triangle);
// One 50-byte record: the facet normal, the corners as float32 and the attribute.
void WriteBinaryFacet(mesh_io::Writer& out, const CFacet& facet, std::uint16_t attribute);
