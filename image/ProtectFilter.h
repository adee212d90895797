// The process-wide protection filter: while it equals 1 the image builder leaves
// out the records that begin in the protected address window. 1 at start; only
// the protection command writes it (0, after the right password).
#pragma once

#include <cstdint>

extern std::int32_t g_protectFilter;
