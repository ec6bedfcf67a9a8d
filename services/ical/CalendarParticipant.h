#pragma once

#include <QString>

namespace iCalObj
{
enum TPartRole
{
  cprRequired,
  cprOptional,
  cprChair,
  cprNone,
};

enum TPartStat
{
  cpsNeedsAction,
  cpsAccepted,
  cpsDeclined,
  cpsTentative,
  cpsDelegated,
  cpsCompleted,
  cpsInProcess,
};

// An ATTENDEE line. Parameters the model does not know are kept, so that they survive a store.
class TParticipant
{
public:
  TParticipant();

  void SetiCalStr(const QString& Line);
  // The line to write; brings the CN, ROLE and PARTSTAT parameters up to date.
  QString GetiCalStr();
  // "Name <address>", or the address alone.
  QString GetFullString() const;

  QString FParams;
  // The CN value unescaped, with its double quotes kept.
  QString FCommonName;
  QString FMailTo;
  TPartRole FPartRole = cprRequired;
  TPartStat FPartStat = cpsNeedsAction;
};
}
