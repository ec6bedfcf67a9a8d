#pragma once

#include <QString>

// Random passwords from up to four character classes: capital letters, small letters, digits
// and a special set the user edits, less a set of excluded characters. Every character is
// drawn from the operating system's random source, without bias, so no password can be
// predicted from another one or from the time it was made.
namespace PassGenerator
{
inline const QString UpperSet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
inline const QString LowerSet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
inline const QString NumberSet = QStringLiteral("0123456789");
}

// The number of classes switched on (0 to 4), whatever their sets hold.
int CheckCount(bool Upper, bool Lower, bool Numbers, bool Special);

// A password of Length characters drawn from the enabled classes, each less every character of
// Excluded (compared exactly). The classes are pooled with their remaining characters, so a
// class weighs by its size and a character the special set repeats is drawn as often as it
// occurs. When Length is at least CheckCount, the password holds a character of every enabled
// class that still has one: a draw without one is thrown away and drawn again. Empty when
// Length is 0 or less or nothing is left to draw from. Raises Exception when the random
// source fails.
QString GeneratePassword(bool Upper, bool Lower, bool Numbers, bool Special, const QString& SpecialSet,
                         const QString& Excluded, int Length);
