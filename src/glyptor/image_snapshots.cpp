// Snapshots of the editable state (working image and hole mask) and the undo steps.

#include "glyptor/image_process.h"
#include "ipl_image_helpers.h"

namespace {

constexpr std::size_t kMaxUndoSteps = 5;

// BackMatrix has no destructor, so a snapshot has to be released here before its list entry is
// removed; both pointers end up null, so a repeated call does nothing.
void ReleaseSnapshot(BackMatrix& snapshot) {
    glyptor::ReleaseImage(snapshot.image);
    glyptor::ReleaseImage(snapshot.mask);
}

void ReleaseAll(std::list<BackMatrix>& list) {
    for (auto& snapshot : list) {
        ReleaseSnapshot(snapshot);
    }
    list.clear();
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
    ReleaseAll(m_backlist);
    ReleaseAll(m_forwardlist);
    return true;
}

// Clones the snapshot, so the caller still has to release its copy. A null image or mask leaves
// the matching member null.
void CImageProcess::RestoreSnapshot(const BackMatrix& snapshot) {
    glyptor::ReleaseImage(inputImage);
    glyptor::ReleaseImage(m_mask_Image);
    inputImage = glyptor::CloneImage(snapshot.image);
    m_mask_Image = glyptor::CloneImage(snapshot.mask);
}

void CImageProcess::AddProcessToBackMatrix() {
    // A new commit starts a new branch, so the undone states can no longer be redone.
    ReleaseAll(m_forwardlist);
    m_backlist.push_back(BackMatrix{glyptor::CloneImage(inputImage), glyptor::CloneImage(m_mask_Image)});
    // The sixth snapshot pushes out the oldest.
    if (m_backlist.size() > kMaxUndoSteps) {
        ReleaseSnapshot(m_backlist.front());
        m_backlist.pop_front();
    }
}

// Undo right after a commit restores the state that is already current (each commit keeps
// its own result as the newest snapshot); the next Undo goes back one commit.
void CImageProcess::Undo() {
    if (m_backlist.empty()) {
        return;
    }
    // Copied first, because RestoreSnapshot releases the working images.
    m_forwardlist.push_back(BackMatrix{glyptor::CloneImage(inputImage), glyptor::CloneImage(m_mask_Image)});
    RestoreSnapshot(m_backlist.back());
    ReleaseSnapshot(m_backlist.back());
    m_backlist.pop_back();
}

void CImageProcess::Redo() {
    if (m_forwardlist.empty()) {
        return;
    }
    // Needs no size check: Undo and Redo swap one entry between the lists and a commit empties the
    // forward list, keeping both together within five.
    m_backlist.push_back(BackMatrix{glyptor::CloneImage(inputImage), glyptor::CloneImage(m_mask_Image)});
    RestoreSnapshot(m_forwardlist.back());
    ReleaseSnapshot(m_forwardlist.back());
    m_forwardlist.pop_back();
}

bool CImageProcess::CanReturnBack() {
    return !m_backlist.empty();
}

bool CImageProcess::CanForward() {
    return !m_forwardlist.empty();
}

void CImageProcess::turnToSpecificalStep(const int& step) {
    // Step 0 is the oldest; with three snapshots, 0 to 2 are accepted. Neither list changes, so
    // the replaced state is not kept for Redo.
    if (step < 0 || static_cast<std::size_t>(step) >= m_backlist.size()) {
        return;
    }
    auto it = m_backlist.begin();
    std::advance(it, step);
    RestoreSnapshot(*it);
}

void CImageProcess::backToInitial() {
    // Without a saved picture, restoring would release the working image and leave it null.
    if (m_initMatrix.image) {
        RestoreSnapshot(m_initMatrix);
    }
}
