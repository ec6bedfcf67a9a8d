#pragma once

#include <QCollator>

// The collator of the order of texts in lists (AnsiCompareText), one per thread.
QCollator& ListCollator();
