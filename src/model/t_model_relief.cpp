// Relief models built straight from the image editor's bridge.
#include "model/t_model.h"
#include "relief_editor/image_model.h"

bool TModel::CreateFromImageModel(ImageModel* image, float* progress) {
    if (image == nullptr) return false;
    image->Process();
    // The bridge's vector is refilled by the next run: build from a copy.
    const std::vector<Surface> surfaces = image->GetSurface();
    m_strFileName = image->GetImagePath();
    return CreateFromSurfaces(surfaces, progress) == 1;
}

void TModel::PreviewFromImageModel(ImageModel* image) {
    if (image == nullptr) return;
    image->Process();
    const std::vector<Surface> surfaces = image->GetSurface();
    PreviewFromSurfaces(surfaces, image->GetImagePath());
}
