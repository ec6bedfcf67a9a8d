#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Every C++ exception the program throws leaves the stack of its throw behind, one record per
// thread, so that a report made where it is caught can show where it came from. Nothing is
// resolved at throw time; only the return addresses are kept.
namespace ExceptionTracker
{
// The stack of the last exception thrown on the calling thread, one line per frame: the
// function, and its source file, line and the line's offset from the function's first line
// when the debug information has them. Empty before the first throw.
QStringList LastThrowStack();
// The address of the last throw on the calling thread (null before the first).
const void* LastThrowAddress();
// Forgets the calling thread's record.
void Clear();
// The system id of the calling thread.
int64_t CurrentThreadId();
}
