#pragma once

#include <QString>
#include <cstdint>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class TMailSMTPServerList;

// The mail services that sign in with OAuth, told by their host names.
enum TMailOAuthService : uint8_t
{
  mosUnknown,
  mosGoogle,
  mosOutlook,
  mosOffice365,
  mosYandex,
  mosYahoo
};

// The service whose mail host this is (letter case counts).
TMailOAuthService GetOAuthServiceOfHost(const QString& Host);

// An outgoing server: host, port, encryption (0 none, 1 STARTTLS, above 1 TLS from the start)
// and credentials. An OAuth login is stored as "XOA2_" and the user's address.
class TMailSMTPServer
{
public:
  // A new server: a random id of at least 100, port 25, no encryption, modified.
  explicit TMailSMTPServer(TMailSMTPServerList* List);

  int32_t GetidServer() const { return FidServer; }
  TDateTime GetLastChanged() const { return FLastChanged; }
  // The time of the version this one copies: a merge's copy is no change of its own. Flags
  // the record modified.
  void SetLastChanged(TDateTime Value)
  {
    FLastChanged = Value;
    FModified = true;
  }
  const QString& GetServer() const { return FServer; }
  uint16_t GetPort() const { return FPort; }
  int8_t GetSSL() const { return FSSL; }
  const QString& GetPass() const { return FPass; }
  const QString& GetStoredLogin() const { return FLogin; }
  bool GetModified() const { return FModified; }
  // "XOAUTH2" for an OAuth login, else the stored login.
  QString GetLogin() const;
  // The stored login without its "XOA2_".
  QString GetDisplayLogin() const;
  TMailOAuthService GetOAuthService() const { return GetOAuthServiceOfHost(FServer); }

  void SetServer(const QString& Value);
  void SetPort(uint16_t Value);
  void SetSSL(int8_t Value);
  // The stored login; raises EMailLoginError for one with "|".
  void SetLogin(const QString& Value);
  void SetPass(const QString& Value);
  // Only for an OAuth login: the address after "XOA2_".
  void SetDisplayLogin(const QString& Value);

  void LoadFromSQL(TFbSQL& Row);
  void Store(bool InTransaction);

private:
  template <typename T>
  void Set(T& Field, const T& Value);

  TMailSMTPServerList* FList;
  int32_t FidServer;
  TDateTime FLastChanged;
  QString FServer;
  uint16_t FPort = 25;
  int8_t FSSL = 0;
  QString FLogin;
  QString FPass;
  bool FModified = true;
  bool FStored = false;
};

class TMailSMTPServerList : public TObjectList<TMailSMTPServer>
{
public:
  explicit TMailSMTPServerList(TDB& DB) : FDB(DB) {}

  TDB& GetDB() const { return FDB; }
  int IndexOfServer(int32_t idServer) const;
  TMailSMTPServer* FindServer(int32_t idServer) const;
  TMailSMTPServer* AddNew();
  void DeleteServer(int32_t idServer);
  void LoadAll();
  // Replaces what the list held with the one server.
  void Load(int32_t idServer);
  void Store(bool InTransaction) { StoreAll(FDB, InTransaction); }

private:
  void LoadRows(TSQL& SQL);

  TDB& FDB;
};
