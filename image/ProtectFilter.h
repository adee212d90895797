// The process-wide protection filter: while it equals 1 the image builder leaves
// out the records that begin in the protected address window. 1 at start; only
// the protection command writes it (0, after the right password).
#pragma once

#include <cstdint>

extern std::int32_t g_protectFilter;

// The protected window: while the filter is on, records whose 16-bit address lies
// in it (either bound included) are left out, on every address-high byte.
inline constexpr std::int32_t kProtectWindowFirst = 0xF9E1;
inline constexpr std::int32_t kProtectWindowLast = 0xFDFE;
