#pragma once

#include <QString>
#include <functional>

// The program's own source files, for the tests that check what the source asks for by number
// or by name (texts, pictures) against what the program ships.
namespace ZelkTest
{
// Calls visit with the path from the source root and the text of each .cpp and .h file of the
// program: tests, benchmarks, build folders and hidden folders left out.
void ForEachProgramSource(const std::function<void(const QString& relative, const QString& text)>& visit);
// "path:line" of a position in a file's text, for a failure message.
QString SourcePlace(const QString& relative, const QString& text, qsizetype at);
}
