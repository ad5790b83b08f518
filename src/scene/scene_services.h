#pragma once
// The model controller handed to the folders below the scene, each through the narrow
// interface of its own folder. The program's start-up installs them before anything asks
// for the scene; the test programs do the same.

void InstallSceneServices();
