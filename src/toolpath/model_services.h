#pragma once
// Services of the slicing interface on whole meshes, run on the caller's thread.

class CSTLModel;

// Turns wrongly oriented shells of the mesh over (progress 0..100, stopped by the mesh's
// abort flag), then regroups its facets into feature surfaces.
void RepairModel(CSTLModel& mesh, int* progress);
