#pragma once

#include <QString>

class EFbError;

// The engine refused a write because another connection holds the row, at once or after the
// transaction's lock time-out: the write may go through when tried again.
bool IsRowInUse(const EFbError& Error);
// The program's words for that refusal: the item is in use elsewhere, nothing was saved, and
// trying again later may work. A row-in-use error's message begins with them.
QString RowInUseMessage();
