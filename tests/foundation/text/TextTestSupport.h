#pragma once

#include <QString>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& value, std::ostream* os)
{
  *os << '"' << value.toStdString() << '"';
}
