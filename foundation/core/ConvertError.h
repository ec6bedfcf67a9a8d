#pragma once

#include "platform/core/Exception.h"

// A value that cannot be converted: a text that is not a number, an impossible date
// or time of day. Raised by the strict conversions; the lenient ones return a default.
ZELK_DECLARE_EXCEPTION(EConvertError, Exception)
