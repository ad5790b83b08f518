#pragma once
// IReader: one model file format read into an empty CSTLModel. The extension picks the
// reader (reader_factory.h); a reader object lives for one Read.
//
// Every reader hands each triangle to CSTLModel::AddFacet with its corners in the file's
// order and the coordinates as they stand (no unit or axis change); normals in files are
// never used. Readers other than the 3MF one set m_nAnnouncedCount before adding facets,
// and long loops stop with false once the mesh's m_bAbortAll is set.

#include <string>

class CSTLModel;

class IReader {
public:
    virtual ~IReader() = default;
    // False when the file cannot be read. True with no facet added is still a failed open
    // for the caller, which wants at least one facet.
    virtual bool Read(const std::wstring& path, CSTLModel* mesh) = 0;
};

// A newly allocated NUL-terminated UTF-8 copy of the path (release it with free); the empty
// string when the path holds a unit that is no Unicode character, so no file opens.
char* ReaderPathToUtf8(const std::wstring& path);
