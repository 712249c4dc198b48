#pragma once
// Checks that a suite's entries sit at the positions of the host's tables. The positions are part
// of the contract between host and plug-in, so every named entry is pinned with a check.

#include <cstddef>

#include "tesk/sdk/errors.h"
#include "tesk/sdk/types.h"

#define TESK_SDK_SLOT(Suite, entry, index)                                                                   \
    static_assert(offsetof(Suite, entry) == (index) * sizeof(void*),                                         \
                  #Suite "::" #entry " must be entry " #index)

#define TESK_SDK_SIZE(Suite, count)                                                                          \
    static_assert(sizeof(Suite) == (count) * sizeof(void*), #Suite " must have " #count " entries")
