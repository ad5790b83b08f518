#pragma once
// The other indexed mesh files of CSTLModel:
// - indexed binary mesh (read and written): 80-byte header "Vornhelm Ziped Model", u32
//   vertex count, float32 x, y, z per vertex, u32 facet count, three int32 0-based vertex
//   numbers per facet;
// - CSM2.0 (written only): header "Vornhelm Ziped Model -- CSM2.0", origin x, z, y and the
//   quantum step as doubles, then regions of fans grown around a seed facet, points as
//   three u24 quanta;
// - text mesh (read only): "VERTEX" lines up to "/VERTICES", then "TRIANGLE " lines up to
//   "/TRIANGLES", case-insensitive; the values stand after the first three "=" signs,
//   each behind one skipped character (a quote).

#include <cstdio>

#include "geometry/geometry_types.h"
#include "geometry/mesh_file_io.h"

inline constexpr char kIndexedMeshHeader[] = "Vornhelm Ziped Model";
inline constexpr char kCsm2Header[] = "Vornhelm Ziped Model -- CSM2.0";

// Quantisation of the CSM2.0 points: value = trunc((c - origin) / step), read back as
// value * step + origin.
struct CQuantizer {
    CPoint3D m_Origin;
    double m_dStep = 1.0;
};

void WriteFloatPoint(mesh_io::Writer& out, const CPoint3D& p);
bool ReadFloatPoint(mesh_io::Reader& in, CPoint3D& p);
void WriteQuantizedPoint(mesh_io::Writer& out, const CQuantizer& q, const CPoint3D& p);
bool ReadQuantizedPoint(mesh_io::Reader& in, const CQuantizer& q, CPoint3D& p);
