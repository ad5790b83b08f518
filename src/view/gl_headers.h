#pragma once
// The OpenGL the view draws with: 2.1 fixed function, the ARB buffer-object entry points
// and GLU. The prototypes come from Mesa's libGL (GL_GLEXT_PROTOTYPES is set by the build).

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
