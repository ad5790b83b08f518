#pragma once
// libglyptor is built with hidden visibility; only what carries GLYPTOR_API is exported.
// GLYPTOR_HIDDEN keeps private helpers of an exported class out of the exports.

#if defined(GLYPTOR_BUILDING)
#define GLYPTOR_API __attribute__((visibility("default")))
#define GLYPTOR_HIDDEN __attribute__((visibility("hidden")))
#else
#define GLYPTOR_API
#define GLYPTOR_HIDDEN
#endif
