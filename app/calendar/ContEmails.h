#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/text/StringUtils.h"

class TDB;

// The suggestions of a participant field: "Name <address>" for every e-mail address of the
// contacts and the collected addresses, sorted, each address once, each with the id of the
// contact it came from. Read from the vault on first use.
class TContEmails
{
public:
  // At most this many suggestions are offered: a pass stops once the list holds more than 40.
  static constexpr int MaxOffered = 41;

  void Build(TDB& DB);
  bool IsBuilt() const { return FBuilt; }
  int Count() const { return FEntries.size(); }
  const QString& Entry(int index) const { return FEntries[index]; }
  int64_t ContactOf(int index) const { return FIDs[index]; }

  // The suggestions for the typed text, those whose words begin with it first, then those that
  // hold it elsewhere; ids receives each one's contact id in the same order.
  void Fill(const QString& typed, QStringList& list, QList<int64_t>& ids) const;

private:
  void Add(const QString& text, int64_t id);

  bool FBuilt = false;
  QStringList FEntries;
  QList<int64_t> FIDs;
  // The entries in upper case, for finding the typed text.
  QStringList FUpper;
};
