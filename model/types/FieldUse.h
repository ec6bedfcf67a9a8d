#pragma once

#include <cstdint>

class TBaseFieldList;

// True when no stored item of the list's kind holds a value in the field. Every row counts, not
// only the items a list shows: trashed contacts, addresses collected from mail and the kept
// previous versions lose their value with the definition too. Lists of other kinds hold no
// such items and give true.
bool IsEmptyField(const TBaseFieldList& Fields, int32_t idField);
