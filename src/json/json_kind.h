#pragma once

#include <cstdint>

namespace quillorn {

// What a path leads to, as KindOf reports it and Reset takes it. The codes are fixed: callers
// compare and pass them as plain numbers, and 1 and 3 are deliberately unused.
enum class JsonKind : std::int32_t {
    Null = 0,  // null, or no such member
    Number = 2,
    Object = 4,
    Array = 5,
    Text = 6,
    Other = -1,  // a truth value, or a path that cannot be evaluated
};

}  // namespace quillorn
