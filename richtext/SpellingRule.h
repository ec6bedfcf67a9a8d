#pragma once

#include <QString>
#include <functional>

// Whether the note editor marks a word as misspelled while live spelling runs: a word of at
// least 2 characters without emoji that the spelling service (SpeltRight) does not know, and
// none at all while a search text is shown (its marks would be lost among the spelling's).
// The editor frame installs it as its spelling check.
bool RichViewEditSpellingCheck(const QString& Word, const QString& TextToFind,
                               const std::function<bool(const QString&)>& SpeltRight);
