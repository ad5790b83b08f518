#pragma once
// The model file type table: the lower-cased extension of a model file picks its type and
// the type its IReader. Only the last extension of the last path component counts; the
// content is never looked at.

#include <memory>
#include <string>

#include "model/readers/i_reader.h"

using ModelFileType = int;

inline constexpr ModelFileType kModelFileUnknown = 0;
inline constexpr ModelFileType kModelFileSTL = 1;   // "stl"
inline constexpr ModelFileType kModelFileZQ3 = 2;   // "zq3"
inline constexpr ModelFileType kModelFileOBJ = 3;   // "obj"
inline constexpr ModelFileType kModelFileOFF = 4;   // "off"
inline constexpr ModelFileType kModelFilePLY = 5;   // "ply"
inline constexpr ModelFileType kModelFileOLTP = 6;  // "oltp"
inline constexpr ModelFileType kModelFile3MF = 7;   // "3mf"
inline constexpr ModelFileType kModelFile3DS = 8;   // "3ds"

ModelFileType GetModelFileType(const std::wstring& path);

// A new reader of the class the type names; null for kModelFileUnknown and other values.
std::unique_ptr<IReader> CreateModelFileReader(ModelFileType type);
