#pragma once
// libglyptor is built with hidden visibility; only what carries GLYPTOR_API is exported.

#if defined(GLYPTOR_BUILDING)
#define GLYPTOR_API __attribute__((visibility("default")))
#else
#define GLYPTOR_API
#endif
