#pragma once
// Readers that hand the whole file to the mesh's own file code: binary and ASCII STL, the
// native compact mesh ("zq3") and OLTP. They stop on the mesh's m_bAbortRead.

#include "model/readers/i_reader.h"

class STLFileReader : public IReader {
public:
    bool Read(const std::wstring& path, CSTLModel* mesh) override;
};

class ZQ3FileReader : public IReader {
public:
    bool Read(const std::wstring& path, CSTLModel* mesh) override;
};

class OLTPFileReader : public IReader {
public:
    bool Read(const std::wstring& path, CSTLModel* mesh) override;
};
