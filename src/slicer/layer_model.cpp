/*
 * Fetches, walks and edits a model's layers through positions that are bare list nodes, with
 * inMemory deciding which list they belong to. In memory mode a fetch ends in Unpacked, which
 * hands out the stored layer; in file mode it ends in ReadBuffer, which clears and refills the one
 * buffer layer. StoreInFile moves the layers to a file and changes the mode, and Reset goes back
 * when the model owns the file.
 */
#include "slicer/layer_model.h"

#include <algorithm>
#include <climits>

namespace {

// The cast is unchecked: the position must come from the present mode. Positions taken before a
// successful StoreInFile point at removed nodes after it.
CLayerList::CNode* LayerNode(CLayerPosition position) {
    return static_cast<CLayerList::CNode*>(position);
}

COffsetList::CNode* OffsetNode(CLayerPosition position) {
    return static_cast<COffsetList::CNode*>(position);
}

}  // namespace

CLayerModel::CLayerModel() = default;

CLayerModel::~CLayerModel() {
    Reset();
}

void CLayerModel::Reset() {
    DeleteLayers();
    layerOffsets.RemoveAll();
    box.Reset();
    // A file the model does not own is neither closed nor forgotten, and inMemory then stays as it
    // was.
    if (m_bOwnsFile && file != nullptr) std::fclose(file);
    if (m_bOwnsFile) {
        // Without its offsets the file is of no more use; the model starts afresh in memory.
        file = nullptr;
        m_bOwnsFile = false;
        inMemory = 1;
    }
}

void CLayerModel::Clear() {
    Reset();
}

void CLayerModel::DeleteLayers() {
    for (CLayer* layer : layers) delete layer;
    layers.RemoveAll();
}

int CLayerModel::GetLayerCount() const {
    return inMemory ? layers.m_nCount : layerOffsets.m_nCount;
}

CLayerPosition CLayerModel::GetHeadPosition() const {
    return inMemory ? static_cast<CLayerPosition>(layers.m_pNodeHead)
                    : static_cast<CLayerPosition>(layerOffsets.m_pNodeHead);
}

CLayerPosition CLayerModel::GetTailPosition() const {
    return inMemory ? static_cast<CLayerPosition>(layers.m_pNodeTail)
                    : static_cast<CLayerPosition>(layerOffsets.m_pNodeTail);
}

CLayer* CLayerModel::Unpacked(CLayer* layer) {
    if (layer != nullptr) layer->UnpackHatches();
    return layer;
}

CLayer* CLayerModel::ReadBuffer(const COffsetList::CNode* node) {
    if (layers.m_nCount == 0) return nullptr;
    CLayer* buffer = layers.GetHead();
    buffer->Clear();
    return ReadLayerAt(buffer, node->data) ? buffer : nullptr;
}

CLayer* CLayerModel::StepLayer(CLayerPosition& position, bool forward) {
    if (position == nullptr) return nullptr;
    if (inMemory) {
        CLayerList::CNode* node = LayerNode(position);
        position = forward ? node->pNext : node->pPrev;
        return Unpacked(node->data);
    }
    COffsetList::CNode* node = OffsetNode(position);
    // The position moves before the record is read, so a failed read returns null with the
    // position already on the next layer. In file mode the end shows in the position, not in a
    // null result.
    position = forward ? node->pNext : node->pPrev;
    return ReadBuffer(node);
}

CLayer* CLayerModel::GetNextLayer(CLayerPosition& position) {
    return StepLayer(position, true);
}

CLayer* CLayerModel::GetPrevLayer(CLayerPosition& position) {
    return StepLayer(position, false);
}

CLayer* CLayerModel::GetLayerAt(CLayerPosition position) {
    if (position == nullptr) return nullptr;
    if (inMemory) return Unpacked(LayerNode(position)->data);
    return ReadBuffer(OffsetNode(position));
}

CLayer* CLayerModel::GetLayer(int index) {
    if (index <= 0 || index > GetLayerCount()) return nullptr;
    CLayerPosition position = GetHeadPosition();
    // The walk takes index - 1 steps from the head: GetLayer(3) takes two. The layers passed over
    // are neither read nor unpacked, but a loop over all indexes costs quadratic time, which
    // GetNextLayer avoids.
    for (int i = 1; i < index; ++i) {
        position = inMemory ? static_cast<CLayerPosition>(LayerNode(position)->pNext)
                            : static_cast<CLayerPosition>(OffsetNode(position)->pNext);
    }
    return GetLayerAt(position);
}

int CLayerModel::ReadLayerAt(CLayer* layer, int offset) {
    layer->units = units;
    if (format != kLayerFileAscii && format != kLayerFileBinary && format != kLayerFileScrambled) {
        layer->BuildNesting();
        return 0;
    }
    const int result = ReadCliLayer(layer, offset, format);
    layer->BuildNesting();
    return result;
}

void CLayerModel::GrowBox(const CLayer* layer) {
    // The box only grows; removing a layer does not shrink it. For z the height serves as both
    // bounds: layers at 0.2 and 0.6 stretch an empty box to 0.2 through 0.6.
    box.m_ptMin.x = std::min(box.m_ptMin.x, layer->box.m_ptMin.x);
    box.m_ptMin.y = std::min(box.m_ptMin.y, layer->box.m_ptMin.y);
    box.m_ptMin.z = std::min(box.m_ptMin.z, layer->height);
    box.m_ptMax.x = std::max(box.m_ptMax.x, layer->box.m_ptMax.x);
    box.m_ptMax.y = std::max(box.m_ptMax.y, layer->box.m_ptMax.y);
    box.m_ptMax.z = std::max(box.m_ptMax.z, layer->height);
}

void CLayerModel::AddLayer(CLayer* layer) {
    layers.AddTail(layer);
    GrowBox(layer);
}

void CLayerModel::AddLayerHead(CLayer* layer) {
    layers.AddHead(layer);
    GrowBox(layer);
}

void CLayerModel::InsertAfter(CLayerPosition position, CLayer* layer) {
    layers.InsertAfter(LayerNode(position), layer);
    GrowBox(layer);
}

void CLayerModel::InsertBefore(CLayerPosition position, CLayer* layer) {
    layers.InsertBefore(LayerNode(position), layer);
    GrowBox(layer);
}

int CLayerModel::RemoveHeadLayer() {
    if (layers.m_nCount > 0) delete layers.RemoveHead();
    return 0;
}

int CLayerModel::RemoveTailLayer() {
    if (layers.m_nCount > 0) delete layers.RemoveTail();
    return 0;
}

void CLayerModel::RemoveAt(CLayerPosition position) {
    layers.RemoveAt(LayerNode(position));
}

void CLayerModel::SetAt(CLayerPosition position, CLayer* layer) {
    LayerNode(position)->data = layer;
}

int CLayerModel::StoreInFile(const char* path, int storeFormat) {
    if (!inMemory || file != nullptr) return 0;
    if (storeFormat != kLayerFileAscii && storeFormat != kLayerFileBinary &&
        storeFormat != kLayerFileScrambled) {
        return 0;
    }
    // Records are written here and read back later through the same handle, hence w+; binary mode
    // keeps the values of ftell true byte offsets. A file already at path is emptied.
    FILE* out = std::fopen(path, "w+b");
    if (out == nullptr) return 0;
    COffsetList offsets(10);
    bool ok = true;
    for (CLayer* layer : layers) {
        const long offset = std::ftell(out);
        // Offsets are kept as int, so a record starting beyond INT_MAX gives up the whole store.
        if (offset < 0 || offset > INT_MAX) {
            ok = false;
            break;
        }
        offsets.AddTail(static_cast<int>(offset));
        layer->WriteCli(out, storeFormat);
    }
    // The flush forces buffered data out, so a failed write shows while the layers still exist.
    if (!ok || std::fflush(out) != 0 || std::ferror(out)) {
        std::fclose(out);
        std::remove(path);
        return 0;
    }
    DeleteLayers();
    // The buffer that ReadBuffer refills must be added after DeleteLayers, which would delete it
    // too.
    layers.AddTail(new CLayer);
    layerOffsets = std::move(offsets);
    file = out;
    m_bOwnsFile = true;
    format = storeFormat;
    units = 1.0;
    inMemory = 0;
    return 1;
}

int CLayerModel::CollectSupportHatches(int index, CHatchList& out) {
    if (index % 2 != 0) return 0;
    CLayer* layer = GetLayer(index);
    if (layer == nullptr) return 0;
    int count = 0;
    // In file mode these hatches belong to the buffer layer, so the pointers in out are good only
    // until the next read.
    for (CHatch* hatch : layer->hatches) {
        if (hatch->type < kSupportHatchKind) continue;
        out.AddTail(hatch);
        ++count;
    }
    return count;
}
