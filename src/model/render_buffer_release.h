#pragma once
// Render data keeps the ids of its OpenGL buffer objects as plain numbers; only the view,
// which owns the GL context, makes and deletes the buffers. It installs the deleter at
// start-up (the program's entry, and every test, bench and fuzz program before main).
// Without a deleter no context could have made a buffer, so an id is only forgotten.

using RenderBufferDeleter = void (*)(unsigned id);

// Returns the deleter installed before.
RenderBufferDeleter SetRenderBufferDeleter(RenderBufferDeleter deleter);
// Deletes a made buffer (id not 0) through the installed deleter and sets the id to 0; main
// thread only.
void DeleteRenderBuffer(unsigned& id);
