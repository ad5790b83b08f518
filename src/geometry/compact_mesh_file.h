#pragma once
// The native compact mesh format (model files ".zq3"): a header, origin and scale, the
// vertex count and strips of edge-adjacent triangles in which every vertex is written in
// full once and afterwards referred to by its number. Read and written by
// CSTLModel::ReadCSM and CSTLModel::WriteCSM.
//
// Layout, little-endian:
// - header: 80 bytes holding "CSM3.0" or "CSM4.0" in its first 79, or 4096 bytes when
//   "CSM5.0" occurs there (the scene models keep their colour line in it);
// - origin x, y, z, scale: doubles; scale 0 = coordinates as float32, otherwise u16 values
//   q with coordinate = q / scale + origin (one quantum is 1 / scale, scale being
//   65536 / (largest extent + 1));
// - vertex count: int32, at most kCsmMaxVertices;
// - strips: a start flag (bit i: corner i in full, else a u24 number), three corners, step
//   codes (bit 0 always 1; bit 1: the new triangle shares S1S2 as (Q, S2, S1), else S3S1
//   as (Q, S1, S3); bit 2: Q in full, else Q's number is code >> 3 | b1 << 5 | b2 << 13),
//   and the end byte 0. Full vertices are numbered from 1 in file order.

inline constexpr int kCsmMaxVertices = 0x1FFFFF;
inline constexpr int kCsmHeaderLength = 80;
inline constexpr int kCsmLongHeaderLength = 4096;
inline constexpr char kCsmHeaderFloat[] = "RI Rorora -- CSM3.0";
inline constexpr char kCsmHeaderCompressed[] = "RI Rorora -- CSM3.0 Compressed data";

inline constexpr int kCsmStepFirst = 0x1;  // always set in a step code
inline constexpr int kCsmStepShareS1S2 = 0x2;
inline constexpr int kCsmStepFullVertex = 0x4;
