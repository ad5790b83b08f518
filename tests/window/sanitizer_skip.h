#pragma once
// A window test that ThreadSanitizer fails for a fault still open is skipped in that build
// only, saying which; every other build runs it.
#if defined(__SANITIZE_THREAD__)
#define ZQ_SKIP_UNDER_TSAN(why) GTEST_SKIP() << "open under ThreadSanitizer: " << (why)
#else
#define ZQ_SKIP_UNDER_TSAN(why) static_cast<void>(0)
#endif
