/*
 * Defines the process-wide protection filter, on (1) from start.
 */
#include "image/ProtectFilter.h"

std::int32_t g_protectFilter = 1;
