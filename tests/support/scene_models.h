#pragma once
// Scene fixtures: placed primitive models registered with the scene manager, and the
// scripts a recording page received.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/page_view.h"

class GLSence;
class Model;
class ModelController;
class TModel;

namespace zq::test {

// A cube of the edge given with its lowest corner at (x, y, z), registered, not observed.
TModel* AddPlacedCube(ModelController& controller, float edge, float x, float y, float z, bool selected);
// A model with supports to edit: a T of 2 mm cells, whose bar overhangs its stem by two
// surfaces of 4 mm² at z = 4, beside a keel 8 mm long whose bottom edge hangs at z = 3;
// lifted by `lift`, registered with its render data and pick trees, not observed.
TModel* AddOverhangModel(ModelController& controller, bool selected, float lift = 0.0f);

// The registered models in ascending id order.
std::vector<Model*> RegisteredModels(ModelController& controller);
// A binary STL of a tetrahedron with edges of 20 along the axes, written from the format's
// layout: 80 header bytes, the facet count, then per facet a normal, three corners
// (float32) and two attribute bytes.
void WriteTetrahedronStl(const std::string& path);

// The scripts the page received so far; the page's record is cleared.
std::vector<std::string> TakeScripts(platform::RecordingPageView& page);

// The scene manager with an empty registry, draw list and undo history, bound to the
// calling thread as main thread and to a recording main page; solid render mode.
class ScenePageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<std::string> Scripts() { return TakeScripts(m_page); }

    platform::RecordingPageView m_page;
    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
};

}  // namespace zq::test
