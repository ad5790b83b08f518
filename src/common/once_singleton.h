#pragma once
// Base of the process-wide controllers: one instance, created thread-safely on first use
// and never destroyed (controllers are still used by threads that outlive main's scope).

#include <mutex>

#include "platform/zq_assert.h"

template <class T>
class OnceSingleton {
public:
    static T* instance() {
        std::call_once(once_, [] {
            ZQ_ASSERT_NAMED("operator()", instance_ == nullptr);
            instance_ = new T();
        });
        return instance_;
    }

    OnceSingleton(const OnceSingleton&) = delete;
    OnceSingleton& operator=(const OnceSingleton&) = delete;

protected:
    OnceSingleton() = default;
    virtual ~OnceSingleton() = default;

private:
    static inline T* instance_ = nullptr;
    static inline std::once_flag once_;
};
