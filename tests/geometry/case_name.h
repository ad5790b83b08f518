#pragma once
// Readable names for table-driven cases: the case's `name` field with everything but
// letters and digits turned into '_', or the case index when the case has no name.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace zq::test {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string out;
        if constexpr (requires { info.param.name; }) {
            for (const char* p = info.param.name; *p != '\0'; ++p) {
                out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
            }
        }
        return out.empty() ? std::to_string(info.index) : out;
    }
};

// Prints a named case as its name (instead of a byte dump holding addresses). Bring it in
// with `using zq::test::PrintTo;` next to the case structs.
template <class Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace zq::test
