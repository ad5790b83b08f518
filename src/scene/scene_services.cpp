#include "scene/scene_services.h"

#include "scene/model_controller.h"
#include "view/model_control.h"

void InstallSceneServices() {
    // A source rather than the object: the controller still comes into being on first use.
    SetModelControlSource([]() -> ModelControl* { return ModelController::instance(); });
}
