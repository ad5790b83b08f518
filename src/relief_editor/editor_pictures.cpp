/*
 * Answers whether the editor may open a path by asking two sources, this run's chosen files and
 * the recent-image store; an empty path is neither remembered nor allowed.
 */
#include "relief_editor/editor_pictures.h"

#include "common/chosen_files.h"
#include "relief_editor/cg_recet_image.h"

namespace {

ChosenFiles& Chosen() {
    static ChosenFiles chosen;
    return chosen;
}

}  // namespace

void RememberEditorChosenPicture(const std::string& path) {
    if (!path.empty()) Chosen().Remember(path);
}

void ForgetEditorChosenPictures() {
    Chosen().Forget();
}

bool IsEditorPictureAllowed(const std::string& path) {
    return IsEditorPictureAllowed(path, *CGRecetImage::shareInstance());
}

bool IsEditorPictureAllowed(const std::string& path, const CGRecetImage& store) {
    if (path.empty()) return false;
    return Chosen().Contains(path) || store.IsStoreImagePath(path);
}
