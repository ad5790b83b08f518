// Relief models built straight from the image editor's bridge: these members of TModel live
// with the bridge they read.
#include "model/t_model.h"
#include "relief_editor/image_model.h"

bool TModel::CreateFromImageModel(ImageModel* image, float* progress) {
    if (image == nullptr) return false;
    // The run and its copy in one hold of the bridge: no other run comes between them.
    const std::vector<Surface> surfaces = image->ProcessAndGetSurface();
    m_strFileName = image->GetImagePath();
    return CreateFromSurfaces(surfaces, progress) == 1;
}

void TModel::PreviewFromImageModel(ImageModel* image) {
    if (image == nullptr) return;
    const std::vector<Surface> surfaces = image->ProcessAndGetSurface();
    PreviewFromSurfaces(surfaces, image->GetImagePath());
}
