#pragma once

#include <QString>
#include <cstdint>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class TMailIdentityList;

// Who a message is from: a sender name and address, organization, reply address, signature
// and the read-receipt default; optionally an SMTP server of its own (0: the account's).
class TMailIdentity
{
public:
  // A new identity: a random id of at least 100, changed now, modified.
  explicit TMailIdentity(TMailIdentityList* List);

  int32_t GetidIdentity() const { return FidIdentity; }
  int32_t GetidAccount() const { return FidAccount; }
  int32_t GetidServer() const { return FidServer; }
  TDateTime GetLastChanged() const { return FLastChanged; }
  // The time of the version this one copies: a merge's copy is no change of its own. Flags
  // the record modified.
  void SetLastChanged(TDateTime Value)
  {
    FLastChanged = Value;
    FModified = true;
  }
  const QString& GetUserName() const { return FUserName; }
  const QString& GetOrganization() const { return FOrganization; }
  const QString& GetEmail() const { return FEmail; }
  const QString& GetReply() const { return FReply; }
  bool GetSignature() const { return FSignature; }
  const QString& GetSignatureHTML() const { return FSignatureHTML; }
  bool GetAlwaysRequestReadReceipt() const { return FAlwaysRequest; }
  bool GetModified() const { return FModified; }

  void SetidAccount(int32_t Value);
  void SetidServer(int32_t Value);
  void SetUserName(const QString& Value);
  void SetOrganization(const QString& Value);
  void SetEmail(const QString& Value);
  void SetReply(const QString& Value);
  void SetSignature(bool Value);
  void SetSignatureHTML(const QString& Value);
  void SetAlwaysRequest(bool Value);

  // "Name <address>", trimmed; the name alone without an address.
  QString GetFromText() const;

  void LoadFromSQL(TFbSQL& Row);
  // Writes the identity when modified, in write transaction 1 (its own unless InTransaction).
  void Store(bool InTransaction);

private:
  template <typename T>
  void Set(T& Field, const T& Value);

  TMailIdentityList* FList;
  int32_t FidIdentity;
  int32_t FidAccount = 0;
  TDateTime FLastChanged;
  QString FUserName;
  QString FOrganization;
  QString FEmail;
  QString FReply;
  bool FSignature = false;
  QString FSignatureHTML;
  bool FModified = true;
  bool FAlwaysRequest = false;
  int32_t FidServer = 0;
  bool FStored = false;
};

// The identities of one account (0: of every account).
class TMailIdentityList : public TObjectList<TMailIdentity>
{
public:
  TMailIdentityList(TDB& DB, int32_t idAccount) : FDB(DB), FidAccount(idAccount) {}

  TDB& GetDB() const { return FDB; }
  int32_t GetidAccount() const { return FidAccount; }

  // From the last; -1 when absent.
  int IndexOfIdentity(int32_t idIdentity) const;
  TMailIdentity* FindIdentity(int32_t idIdentity) const;
  // The identity a From text names: its exact From text, else (lower-cased) the first address's
  // address, else its display name. -1 when none.
  int IndexOfIdentity(const QString& EmailAddresses) const;
  TMailIdentity* AddNew();
  void DeleteIdentity(int32_t idIdentity);
  // Clears the list first.
  void LoadAll();
  // Appends the one identity.
  void Load(int32_t idIdentity);
  void Store(bool InTransaction) { StoreAll(FDB, InTransaction); }

private:
  void LoadRows(TSQL& SQL);

  TDB& FDB;
  int32_t FidAccount;
};
