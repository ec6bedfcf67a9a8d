#pragma once

#include <QString>
#include <functional>

// Opening a link found in an item's text. Items come from syncs, imports and other
// vaults, so a link may name a file, a folder or a program on this computer: only web pages,
// e-mail addresses, phone numbers and the program's own item links open at once.

// http(s), mailto, tel and zelk links.
bool LinkOpensAtOnce(const QString& Url);
// Opens the link, asking first (Yes/No) unless it opens at once; true when it was opened.
bool OpenTextLink(const QString& Url);
// Opens a link of a stored text: a link to a local file that is gone opens nothing, and when
// the user answers that it should go, RemoveLink takes it out of the text.
void OpenStoredLink(const QString& Url, const std::function<void()>& RemoveLink);
