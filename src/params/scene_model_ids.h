#pragma once
// The ids of the scene's models, to which the parameters hand their slicing settings. The
// scene lives above and installs the list at start-up; before that there are none.

#include <vector>

using SceneModelIdSource = void (*)(std::vector<int>& ids);
void SetSceneModelIdSource(SceneModelIdSource source);
void GetSceneModelIds(std::vector<int>& ids);
