// Basic types shared by the core: the framework-style BOOL with TRUE/FALSE,
// used where an operation reports success as a 0/1 result.
#pragma once

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
