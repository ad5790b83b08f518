#pragma once
// CLayerModel: the sliced form of one part, its layers lowest first with the 3D box of all
// of them. The part slicer fills one, the slicing interface keeps them in the process-wide
// sliced-model list, the task export and the direct print read them layer by layer.
//
// Two storage modes:
// - memory (inMemory 1): `layers` owns every layer;
// - file (inMemory 0): the layers are records of an open layer file; `layerOffsets` holds
//   the byte offset of each, and `layers` holds one shared buffer layer that every read
//   refills. A layer returned in file mode is valid only until the next read.
// A position is a node of `layers` (memory mode) or of `layerOffsets` (file mode); null
// marks the end. In memory mode a layer may wait with its hatches packed
// (CLayer::PackHatches): the accessors unpack a layer before they hand it out, and the layer
// stays unpacked.

#include <cstdio>

#include "geometry/geometry_types.h"
#include "geometry/layer.h"
#include "geometry/vh_list.h"

using CLayerList = VH_CList<CLayer*, CLayer*>;
using COffsetList = VH_CList<int, int>;
using CLayerPosition = void*;

// Record formats of the layer file.
inline constexpr int kLayerFileAscii = 1;
inline constexpr int kLayerFileBinary = 2;
inline constexpr int kLayerFileScrambled = 3;

class CLayerModel {
public:
    CLayerModel();
    virtual ~CLayerModel();
    CLayerModel(const CLayerModel&) = delete;
    CLayerModel& operator=(const CLayerModel&) = delete;

    // Deletes every layer, empties the offsets, empties the box; an owned layer file is
    // closed and the model is back in memory mode.
    void Reset();
    void Clear();
    // Deletes every layer (offsets untouched).
    void DeleteLayers();
    int GetLayerCount() const;
    CLayerPosition GetHeadPosition() const;
    CLayerPosition GetTailPosition() const;
    // The layer at the position; the position moves on (to null at the end). Null when a
    // file read fails.
    CLayer* GetNextLayer(CLayerPosition& position);
    CLayer* GetPrevLayer(CLayerPosition& position);
    CLayer* GetLayerAt(CLayerPosition position);
    // 1-based; null out of range.
    CLayer* GetLayer(int index);
    // Refills the buffer layer from the record at the offset; the reader's result.
    int ReadLayerAt(CLayer* layer, int offset);

    // The model takes ownership and grows its box by the layer's stored box and height.
    void AddLayer(CLayer* layer);
    void AddLayerHead(CLayer* layer);
    void InsertAfter(CLayerPosition position, CLayer* layer);
    void InsertBefore(CLayerPosition position, CLayer* layer);
    int RemoveHeadLayer();
    int RemoveTailLayer();
    // Unlinks without deleting.
    void RemoveAt(CLayerPosition position);
    // Replaces the pointer without deleting the old layer.
    void SetAt(CLayerPosition position, CLayer* layer);

    // Moves the layers of a memory-mode model into a new layer file at `path` (records of
    // the given format, one per layer in order) and switches to file mode. 1 on success;
    // 0 (model unchanged) when the mode, format or file does not allow it.
    int StoreInFile(const char* path, int storeFormat);

    // Layer files (slicer/layer_file.cpp). The header: 1, or 0 (nothing written) for an
    // unknown format; a count of 0 announces the model's own layer count.
    int WriteCliHeader(FILE* out, int fileFormat, int layerCount);
    // One layer record: 0 for a null layer, else 1 (nothing written for an unknown format).
    int WriteCliLayer(CLayer* layer, FILE* out, int fileFormat);
    int WriteCliLayerAscii(CLayer* layer, FILE* out);
    int WriteCliLayerBinary(CLayer* layer, FILE* out);
    int WriteCliLayerScrambled(CLayer* layer, FILE* out);
    // Header and every layer of the model; 1, or 0 when the file cannot be made or a write
    // fails. rand() is seeded from the model's extent, so a model always scrambles alike.
    int WriteCliFile(const char* path, int fileFormat);
    // Reads the header of `file` into format, units, version and nozzle and leaves the file
    // at the first layer record; 1, or 0 without a header start or a record format.
    int ReadCliHeader();
    // Seeks `file` to the offset and reads one record of the format (or of the fixed
    // format of the three short forms) into the layer; the reader's result.
    int ReadCliLayer(CLayer* layer, int offset, int fileFormat);
    int ReadCliLayerAscii(CLayer* layer, int offset);
    int ReadCliLayerBinary(CLayer* layer, int offset);
    int ReadCliLayerScrambled(CLayer* layer, int offset);
    // Opens a layer file in file mode: reads its header, notes the offset of every layer
    // record (each read once), then reads layers lazily by offset. 1 on success; 0 leaves
    // the model as it was. Needs a memory-mode model without an open file.
    int OpenCliFile(const char* path);

    // Hatches of kind 1000 and above of an even 1-based layer appended to `out` (pointers,
    // not copies); their number, 0 for odd or missing layers.
    int CollectSupportHatches(int index, CHatchList& out);

    CLayerList layers{10};
    COffsetList layerOffsets{10};
    FILE* file = nullptr;
    double units = 1.0;
    int format = kLayerFileAscii;
    int inMemory = 1;
    CBoundBox3D box;
    int version = 100;
    int nozzle = 0;

private:
    void GrowBox(const CLayer* layer);
    CLayer* ReadBuffer(const COffsetList::CNode* node);
    // The layer with its hatches unpacked (CLayer::PackHatches), as every accessor hands out.
    static CLayer* Unpacked(CLayer* layer);
    CLayer* StepLayer(CLayerPosition& position, bool forward);
    bool m_bOwnsFile = false;
};
