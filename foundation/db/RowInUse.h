#pragma once

class EFbError;

// The engine refused a write because another connection holds the row, at once or after the
// transaction's lock time-out: the write may go through when tried again.
bool IsRowInUse(const EFbError& Error);
