// Linked into every test program: the folders below the scene reach the model controller
// through the services the program's start-up installs, so install them before any test.

#include <gtest/gtest.h>

#include "scene/scene_services.h"

namespace {

class SceneServices : public ::testing::Environment {
public:
    void SetUp() override { InstallSceneServices(); }
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new SceneServices);
    return true;
}();

}  // namespace
