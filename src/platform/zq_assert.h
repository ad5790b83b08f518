#pragma once
// The one assertion of the project. A failing check names the function and the condition
// and aborts; it guards invariants, never outside input (that fails with a result code).

#include <cstdio>
#include <cstdlib>

namespace zq::detail {
[[noreturn]] inline void AssertFailed(const char* function, const char* condition, const char* file,
                                      int line) {
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", condition, function,
                 file, line);
    std::abort();
}
}  // namespace zq::detail

// ZQ_ASSERT(cond): names the enclosing function.
#define ZQ_ASSERT(cond) \
    ((cond) ? static_cast<void>(0) : ::zq::detail::AssertFailed(__func__, #cond, __FILE__, __LINE__))

// ZQ_ASSERT_NAMED("Name", cond): names the given function (for lambdas and templates whose
// reported name is fixed).
#define ZQ_ASSERT_NAMED(name, cond) \
    ((cond) ? static_cast<void>(0) : ::zq::detail::AssertFailed(name, #cond, __FILE__, __LINE__))
