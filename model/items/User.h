#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/MemList.h"
#include "model/items/ObjectList.h"
#include "model/items/StampedRecord.h"

class TUserList;

// A database user of a shared vault. Each user owns one bit of the 64-bit masks; an item is
// readable (writable) by the users whose bit is in its read (write) mask. The write mask of a
// user is always 0 (read-only) or equal to the read mask.
//
// Statements on Users bypass the value encryption: user rows are never encrypted, so the
// views can compare them with the server's login name.
class TUser : public TStampedRecord
{
public:
  explicit TUser(TUserList* List);

  void LoadFromSQL(TSQL& Row);
  // Binds and executes the update or insert of Store.
  void StoreToSQL(TSQL& Statement);
  // A user without a row first gets a mask bit of its own (once, also when the store is
  // repeated) and reads with it; then a modified user is updated, or inserted with its new row
  // id read back. Write transaction 1, its own unless InTransaction. Raises when every bit is
  // taken.
  void Store(bool InTransaction);

  bool GetReadOnly() const { return FWriteAccessMask == 0; }
  void SetReadOnly(bool Value);
  void SetReadAccessMask(int64_t Value);
  void SetWriteAccessMask(int64_t Value);
  void SetName(const QString& Value);
  void SetEditCategory(bool Value);
  void SetEditContField(bool Value);
  void SetEditNoteIcon(bool Value);
  void SetFullAccess(bool Value);
  void SetActive(int32_t Value);
  void SetFullName(const QString& Value);

  TUserList* FList;
  int32_t FidUser = 0;  // 0 until the row exists
  int64_t FMask = 0;  // the user's own bit
  int64_t FReadAccessMask = 1;
  int64_t FWriteAccessMask = 1;
  QString FName;  // the server login name
  bool FEditCategory = false;
  bool FEditContField = false;
  bool FEditNoteIcon = false;
  bool FFullAccess = false;
  int32_t FActive = 0;
  QString FFullName;
  // For the user management of the server; not stored here.
  QString FFBName;
  QString FPassword;
};

// Every user of the vault, with the bits they hold.
class TUserList : public TObjectList<TUser>
{
public:
  explicit TUserList(TDB& DB);

  TDB& DB() const { return FDB; }
  int64_t UsedMask() const { return FUsedMask; }

  void Load();
  // The users as any user of the vault may read them, for a connection that is not the
  // administrator's (the users' table is closed to it): the active users' names, bits and full
  // names, without ids and with no right but reading.
  void LoadReadable();
  // Every user's Store in one write transaction.
  void Store();
  TUser* AddNew();

  int IndexOfUser(int32_t id) const;
  TUser* FindUser(int32_t id) const;
  TUser* FindUser(const QString& Name) const;
  TUser* FindMask(int64_t Mask) const;

  // The lowest bit that no loaded or newly allotted user holds, now taken; 0 when all 64
  // bits are taken.
  int64_t GetNewMask();

  // Deletes the user's row and private data and clears the user's bit from the items' masks,
  // in one write transaction, then drops the user from the list. Nothing for user 1 (the
  // vault's administrator) or an unknown id.
  void DeleteUser(int32_t id);

private:
  TDB& FDB;
  int64_t FUsedMask = 0;
};

// A listed user: login name, bit, display name.
struct TUserInfo
{
  QString Name;
  int64_t Mask = 0;
  QString FullName;
};

// The active users other than the vault's first one, as item sharing offers them.
class TUserInfoList : public TMemList<TUserInfo>
{
public:
  // The display name falls back to the login name when empty.
  void Load(TDB& DB);
};
