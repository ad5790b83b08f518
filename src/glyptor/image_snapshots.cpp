// Snapshots of the editable state (working image and hole mask).

#include "glyptor/image_process.h"
#include "ipl_image_helpers.h"

namespace {

void ReleaseSnapshot(BackMatrix& snapshot) {
    glyptor::ReleaseImage(snapshot.image);
    glyptor::ReleaseImage(snapshot.mask);
}

}  // namespace

void CImageProcess::addInitialMatrix() {
    ClearInitialMatrix();
    m_initMatrix.image = glyptor::CloneImage(inputImage);
    m_initMatrix.mask = glyptor::CloneImage(m_mask_Image);
}

void CImageProcess::ClearInitialMatrix() {
    ReleaseSnapshot(m_initMatrix);
}

bool CImageProcess::ClearBackAndFrontList() {
    for (auto& snapshot : m_backlist) {
        ReleaseSnapshot(snapshot);
    }
    m_backlist.clear();
    for (auto& snapshot : m_forwardlist) {
        ReleaseSnapshot(snapshot);
    }
    m_forwardlist.clear();
    return true;
}
