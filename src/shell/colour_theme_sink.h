#pragma once
// Where a colour theme's values go: the 3D view (background scheme, plate and manipulator
// colours) and the image editor (background number). Both are main-thread objects.

#include <functional>

struct ColourTheme;

// Sets the theme's values in the 3D view and the editor and asks the view to redraw; on the
// calling thread.
void ApplyColourTheme(const ColourTheme& theme);
// Installs ApplyColourTheme as the themes' sink: a theme changed on another thread is applied
// on the main thread. `applied` (may be empty) runs on the main thread after each theme.
void InstallColourThemeSink(std::function<void(const ColourTheme&)> applied = {});
void RemoveColourThemeSink();
