#pragma once
// The 3D view's size as the renderer last recorded it; read from any thread.

// 600 until the view reports its size.
int GetSceneViewHeight();
int GetSceneViewWidth();
void SetSceneViewSize(int width, int height);
