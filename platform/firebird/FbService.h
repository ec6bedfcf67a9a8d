#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/firebird/FbClient.h"

// A request to the service manager: an action code followed by its tagged arguments
// (isc_action_svc_… and isc_spb_… codes).
class TFbServiceRequest
{
public:
  explicit TFbServiceRequest(unsigned char Action);

  void AddString(unsigned char Tag, const QString& Value);
  void AddInt(unsigned char Tag, int Value);
  void AddTag(unsigned char Tag);
  QByteArray Buffer() const;

private:
  Fb::TXpb FBuilder;
};

// A connection to the service manager of the engine that serves a vault: the embedded engine
// for a local vault (no ServerName), else the server named ServerName. Params holds
// "user_name=…" and "password=…" lines. One action runs at a time; its output is read line by
// line until the action ends.
class TFbService
{
public:
  TFbService() = default;
  ~TFbService();
  TFbService(const TFbService&) = delete;
  TFbService& operator=(const TFbService&) = delete;

  QString ServerName;
  QStringList Params;

  void Attach();
  void Detach();
  bool Attached() const { return static_cast<bool>(FService); }

  void Start(const TFbServiceRequest& Request);
  // The next line of the running action's output; false once the action has ended. A failed
  // action raises its error here.
  bool GetNextLine(QString& Line);
  // Every remaining line of output, after the action ended.
  QStringList ReadAll();
  // Runs the security service's user list and answers the account names.
  QStringList GetUserNames();

private:
  Fb::TRef<Firebird::IService> FService;

  // Whether the started action still runs; raises the engine's answer as it stands.
  bool QueryRunning();
  // Raises the status's error whole (see RaiseWhole); returns when it holds none.
  void CheckAction(Firebird::CheckStatusWrapper* Status);
  [[noreturn]] void RaiseWhole(const EFbError& First);
};
