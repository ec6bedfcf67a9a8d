/*
 * Turns an ATTENDEE line into a name, address, role and status, and back again. SetiCalStr keeps
 * the raw parameter text in FParams, and GetiCalStr writes the current fields over it, which is
 * why storing changes the object. The name tables are tied to the enums by position, so the two
 * have to change together.
 */
#include "services/ical/CalendarParticipant.h"

#include "services/ical/iCalCodecs.h"

namespace iCalObj
{
TParticipant::TParticipant()
{
  // Going through the parser gives a blank participant the defaults of a bare line: no address,
  // required, needs action.
  SetiCalStr(QStringLiteral("ATTENDEE:mailto:"));
}

void TParticipant::SetiCalStr(const QString& Line)
{
  FParams = GetParams(Line);
  FMailTo = GetValue(Line);
  if (FMailTo.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
    FMailTo = FMailTo.mid(7);
  FCommonName = GetText(QLatin1Char(':') + GetParamValue(FParams, QStringLiteral("CN")));
  const QString Role = GetParamValue(FParams, QStringLiteral("ROLE")).toUpper();
  if (Role == QLatin1String("OPT-PARTICIPANT"))
    FPartRole = cprOptional;
  else if (Role == QLatin1String("CHAIR"))
    FPartRole = cprChair;
  else if (Role == QLatin1String("NON-PARTICIPANT"))
    FPartRole = cprNone;
  else
    FPartRole = cprRequired;
  // The table leaves out NEEDS-ACTION, the enum's 0, hence I + 1 below: TENTATIVE at index 2
  // becomes 3, cpsTentative. A missing or unknown PARTSTAT stays at needs-action.
  static const char* const States[] = {"ACCEPTED", "DECLINED", "TENTATIVE", "DELEGATED", "COMPLETED", "IN-PROCESS"};
  const QString State = GetParamValue(FParams, QStringLiteral("PARTSTAT")).toUpper();
  FPartStat = cpsNeedsAction;
  for (int I = 0; I < 6; ++I)
    if (State == QLatin1String(States[I]))
      FPartStat = static_cast<TPartStat>(I + 1);
}

QString TParticipant::GetiCalStr()
{
  if (!FCommonName.isEmpty())
    FParams = SetParamValue(FParams, QStringLiteral("CN"), QuoteParamValue(FCommonName));
  static const char* const Roles[] = {"REQ-PARTICIPANT", "OPT-PARTICIPANT", "CHAIR", "NON-PARTICIPANT"};
  FParams = SetParamValue(FParams, QStringLiteral("ROLE"), QLatin1String(Roles[FPartRole]));
  static const char* const States[] = {"NEEDS-ACTION", "ACCEPTED",  "DECLINED",  "TENTATIVE",
                                       "DELEGATED",    "COMPLETED", "IN-PROCESS"};
  FParams = SetParamValue(FParams, QStringLiteral("PARTSTAT"), QLatin1String(States[FPartStat]));
  // Only an attendee who has yet to answer is asked for a reply; otherwise an RSVP stays as it was
  // read.
  if (FPartStat == cpsNeedsAction)
    FParams = SetParamValue(FParams, QStringLiteral("RSVP"), QStringLiteral("TRUE"));
  QString Line = QStringLiteral("ATTENDEE");
  if (!FParams.isEmpty())
    Line += QLatin1Char(';') + FParams;
  return Line + QStringLiteral(":mailto:") + SetText(FMailTo);
}

QString TParticipant::GetFullString() const
{
  return FCommonName.isEmpty() ? FMailTo : FCommonName + QStringLiteral(" <") + FMailTo + QLatin1Char('>');
}
}
