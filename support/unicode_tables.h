// Range tables generated at build time from the Unicode Character Database.
#pragma once
#include <cstddef>
#include <cstdint>

namespace twk::unicode::tables {

struct Range {
    std::uint32_t lo;
    std::uint32_t hi;
};

struct Fold {
    std::uint32_t from;
    std::uint32_t to;
};

extern const Range letter[];   // general category L*
extern const std::size_t letterCount;
extern const Range digit[];    // general category Nd
extern const std::size_t digitCount;
extern const Range graphic[];  // categories L, M, N, P, S and the ASCII space
extern const std::size_t graphicCount;
extern const Range space[];    // White_Space
extern const std::size_t spaceCount;
extern const Fold fold[];      // simple case folding (status C and S)
extern const std::size_t foldCount;

}  // namespace twk::unicode::tables
