#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "services/ical/CalendarObject.h"

namespace iCalObj
{
// What the vault writes as PRODID when the caller set none.
extern const QString ZELKProdID;

// An iCalendar document: its events and to-dos, read from text and written back as text.
class TCalendar
{
public:
  // Replaces the events and to-dos by those of the text lines (unfolded here).
  void Load(const QStringList& Strings);
  // The whole stream as text (UTF-8 unless a byte-order mark says UTF-16). A stream of more
  // than MaxBytes is refused with an error before anything is replaced.
  static constexpr qint64 MaxCalendarBytes = 128 * 1024 * 1024;
  void Load(QIODevice& Stream, qint64 MaxBytes = MaxCalendarBytes);
  void Load(const QString& FileName);
  // Whether the loaded lines are one calendar whose components all end where they began, each
  // line a property: a file cut short, or one of another kind, is not.
  bool IsWellFormed() const;
  // Rebuilds FStrings from the objects.
  void Store();
  void Store(const QString& FileName);
  void StoreToStream(QIODevice& Stream);
  // The stored lines as UTF-8 bytes, each line ended by CR LF.
  QByteArray StoreToBytes();

  QString FProdID;
  QStringList FStrings;
  std::vector<std::unique_ptr<TCalendarEvent>> FEvents;
  std::vector<std::unique_ptr<TCalendarToDo>> FToDos;
  bool FAsRequest = false;
  bool FAsCancel = false;
  bool FAsOccurrence = false;
  bool FAsAccept = false;
  bool FAsReply = false;

private:
  // One VTIMEZONE for each zone the items are written in.
  void StoreTimeZones();
};
}
