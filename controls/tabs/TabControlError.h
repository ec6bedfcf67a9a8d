#pragma once

#include "platform/core/Exception.h"

// Failures of the tab strips: a bad region-cache capacity, a page index out of range, a page
// whose visibility is changed directly, a tab shape with a wrong number of corners.
ZELK_DECLARE_EXCEPTION(EZELKTabControlError, Exception)
