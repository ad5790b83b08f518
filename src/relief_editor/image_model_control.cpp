#include "relief_editor/image_model_control.h"

#include "relief_editor/image_model.h"

ImageModelControl* ImageModelControl::shareInstance() {
    // A function-local static is made once, under the runtime's own lock.
    static ImageModelControl* shared = [] {
        auto* control = new ImageModelControl();
        control->imageModel = ImageModel::shareInstance();
        return control;
    }();
    return shared;
}
