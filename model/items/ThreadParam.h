#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/ItemType.h"
#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/NotifyStringList.h"
#include "model/items/ObjectList.h"
#include "model/items/StampedRecord.h"
#include "model/items/SyncType.h"
#include "model/items/ItemTypeSet.h"

class TThreadParamList;

// When a profile runs besides its interval: bits of TThreadRuns.
enum TThreadRun : uint8_t
{
  trOnStart,
  trOnExit,
};
using TThreadRuns = uint8_t;  // bit 1 << TThreadRun
inline constexpr TThreadRuns ThreadRunBit(TThreadRun Run)
{
  return TThreadRuns(1u << Run);
}

// A sync profile: one configured synchronisation or subscription. Its id is also the peer
// (idDevice) of the sync records it keeps.
//
// Setters store only a different value, then stamp the last change and flag the profile
// modified; so does any change of FParams, the synchronisers' own name=value settings. The
// fields are read directly.
class TThreadParam : public TStampedRecord
{
public:
  explicit TThreadParam(TThreadParamList* List);
  TThreadParam(const TThreadParam&) = delete;
  TThreadParam& operator=(const TThreadParam&) = delete;

  // The profile's item types less those this edition does not offer.
  TItemTypes GetItemTypes() const;

  // The columns of TThreadParamList::LoadFields. The login column is split at its first "|"
  // (a value without one leaves login and password as they were).
  void LoadFromSQL(TSQL& Row);
  // Binds the profile to the update or insert of Store and executes it.
  void StoreToSQL(TSQL& Statement);
  // Writes a modified profile (update, else insert) in write transaction 1, its own unless
  // InTransaction. An unmodified profile writes nothing.
  void Store(bool InTransaction);

  void SetSyncType(TSyncType Value);
  void SetName(const QString& Value);
  void SetURL(const QString& Value);
  void SetItemTypes(TItemTypes Value);
  void SetLogin(const QString& Value);
  void SetPassword(const QString& Value);
  void SetRun(TThreadRuns Value);
  void SetRunEvery(int32_t Value);
  void SetDirection(TSyncDirection Value);
  void SetDeleteItems(bool Value);

  TThreadParamList* FList;
  int32_t FidThreadParam;  // random, at least 100
  TSyncType FSyncType = stUnknown;
  QString FName;
  QString FURL;
  TItemTypes FItemTypes = 0;
  QString FLogin;
  QString FPassword;
  TNotifyStringList FParams;
  TThreadRuns FRun = 0;
  int32_t FRunEvery = 0;  // minutes; 0 or less: no periodic run
  TSyncDirection FDirection = sd2Way;
  bool FDeleteItems = true;
};

// The current user's sync profiles (ThreadView shows only that user's rows).
class TThreadParamList : public TObjectList<TThreadParam>
{
public:
  explicit TThreadParamList(TDB& DB);

  static const QString LoadFields;

  TDB& DB() const { return FDB; }

  // Empties the list and loads every profile that has a sync type.
  void LoadAll();
  // Empties the list and loads the profile of that id (a sync thread's own copy).
  void Load(int64_t idThreadParam);
  // Stores every profile in one write transaction (its own unless InTransaction).
  void Store(bool InTransaction);
  TThreadParam* AddNew();

  int IndexOfParam(int32_t id) const;
  TThreadParam* FindParam(int32_t id) const;

  // Deletes the profile: stops its sync threads, removes its row, the calendar, category and
  // to-do list it filled (named in its FParams) and its calendar-feed sync records, then
  // drops it from the list. False when the list has no profile of that id.
  bool DeleteParam(int32_t id);

private:
  void LoadRows(TSQL& SQL);

  TDB& FDB;
};
