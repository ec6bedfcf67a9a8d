#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/text/StringUtils.h"

// The completion list of the compose window's address fields.

// One collected address as the list offers it ("Name <address>") with its contact.
struct TCollectedEntry
{
  QString Text;
  int64_t idContact = 0;
};


// Entries for the typed text: first the collected addresses of the account's group (GroupMembers)
// with a word that begins with it, then the other collected and the contacts' addresses with
// such a word, and only then those that merely contain it, each once. The passes stop adding once
// the list holds more than MaxCompletionEntries; a pass always runs to its end.
constexpr int MaxCompletionEntries = 40;
QStringList CompletionEntries(const QString& Typed, const QList<TCollectedEntry>& Collected,
                              const QSet<int64_t>& GroupMembers, const QStringList& ContactEntries);
