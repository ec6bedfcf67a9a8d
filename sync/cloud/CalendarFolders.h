#pragma once

#include <cstdint>

#include "model/types/Calendar.h"
#include "sync/cloud/CollectionFolders.h"

class TDB;

// The calendars of a profile's account as the collections merge sees them; a calendar that goes
// takes its events to the trash.
class TCalendarFolders : public CloudFolders::TCollectionFolders
{
public:
  TCalendarFolders(TDB& DB, int32_t idAccount);

  QString Noun() const override { return QStringLiteral("Calendar"); }
  int Count() const override { return FCalendars.Count(); }
  TFolder At(int Index) const override { return FCalendars.Items(Index); }
  int64_t ID(TFolder Folder) const override { return Cal(Folder)->GetidItem(); }
  QString Name(TFolder Folder) const override { return Cal(Folder)->GetName(); }
  int32_t Color(TFolder Folder) const override { return Cal(Folder)->GetColor(); }
  TDateTime LastChanged(TFolder Folder) const override { return Cal(Folder)->GetLastChanged(); }
  TFolder Add() override;
  void SetName(TFolder Folder, const QString& Value) override { Cal(Folder)->SetName(Value); }
  void SetColor(TFolder Folder, int32_t Value) override { Cal(Folder)->SetColor(Value); }
  void SetReadOnly(TFolder Folder, bool Value) override { Cal(Folder)->SetReadOnly(Value); }
  int ItemCount(TFolder Folder) const override;
  void Delete(TFolder Folder) override;
  // The windows that show calendars learn of each one the merge changed or made.
  void Store() override;

private:
  static TCalendar* Cal(TFolder Folder) { return static_cast<TCalendar*>(Folder); }

  TDB& FDB;
  int32_t FidAccount;
  TCalendarList FCalendars;
};
