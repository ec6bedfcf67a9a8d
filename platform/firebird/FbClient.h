#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include <firebird/Interface.h>

#include "platform/firebird/FbError.h"

// Process-wide access to the Firebird client library (libfbclient) through its object
// interface. Everything else in this folder reaches the client through these helpers, so that
// the environment is prepared exactly once before the first client call.
namespace Fb
{
// The client's master interface. The first call prepares the process: FIREBIRD_LOCK names a
// private per-user folder when it is not set (the embedded engine keeps its lock files there)
// and the C library takes its locale from the environment, as file names travel as UTF-8.
Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// The status wrapper of the calling thread, cleared for the next client call. Each thread has
// its own, so a status is never shared by two connections running at once.
Firebird::CheckStatusWrapper* Status();

// Throws EFbError with the client's message when the last call reported an error.
void Check(Firebird::CheckStatusWrapper* status);

// Code page of the "plain" text setters and getters (AsString). Text columns of a vault have
// no character set, so the client passes bytes; the program writes plain text in this code
// page and UTF-8 text through the UTF-8 forms. The default is UTF-8, the platform's own; a
// vault shared with a Windows installation may use that installation's windows-125x page.
// Text the page cannot hold is refused (EFbError), never stored with characters dropped.
void SetAnsiCodePage(const QByteArray& name);
// The engine ends every connection of the process when it gets SIGINT or SIGTERM. A program that
// answers those signals itself, closing its vault in order, keeps its connections through them.
void KeepConnectionsOnSignals();
QByteArray AnsiCodePage();
// The text's bytes in the page; false when the page cannot hold every character of it (or
// is no page known here).
bool EncodeCodePage(const QByteArray& page, const QString& text, QByteArray& bytes);
bool AnsiCanHold(const QString& text);
// The text in the current page; throws EFbError with the refusal's message when the page
// cannot hold it.
QByteArray ToAnsi(const QString& text);
// The bytes in the current page; under UTF-8, bytes that are not UTF-8 read as windows-1252.
QString FromAnsi(const QByteArray& bytes);
// Makes the message of a refusal from the page and the characters of the text it lacks (the
// layer above installs one in the user's language).
using TCodePageRefusal = std::function<QString(const QByteArray& page, const QString& lacking)>;
void SetCodePageRefusal(TCodePageRefusal refusal);

// A parameter block being built (a connection's, a service attachment's, a service request's);
// the builder is disposed when it goes out of scope.
class TXpb
{
public:
  // kind: Firebird::IXpbBuilder::DPB, SPB_ATTACH, SPB_START.
  explicit TXpb(unsigned kind);
  ~TXpb();
  TXpb(const TXpb&) = delete;
  TXpb& operator=(const TXpb&) = delete;

  Firebird::IXpbBuilder* operator->() const { return FBuilder; }
  // The block's bytes as built so far.
  QByteArray Buffer() const;

private:
  Firebird::IXpbBuilder* FBuilder;
};

// Releases a reference-counted client object when it goes out of scope.
template <typename T>
class TRef
{
public:
  TRef() = default;
  explicit TRef(T* object) : FObject(object) {}
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  TRef(TRef&& other) noexcept : FObject(other.FObject) { other.FObject = nullptr; }
  TRef& operator=(TRef&& other) noexcept
  {
    if (this != &other)
    {
      Reset();
      FObject = other.FObject;
      other.FObject = nullptr;
    }
    return *this;
  }
  ~TRef() { Reset(); }

  T* get() const { return FObject; }
  T* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }
  void Reset(T* object = nullptr)
  {
    if (FObject)
      FObject->release();
    FObject = object;
  }
  // Gives up ownership without releasing (the object was released by a closing call).
  T* Detach()
  {
    T* object = FObject;
    FObject = nullptr;
    return object;
  }

private:
  T* FObject = nullptr;
};

// Ends an object with its closing call (close, free, commit, rollback, cancel, detach), which
// releases the object when it succeeds. When the call fails the object is released all the
// same: it cannot be used again either way. Returns whether the call succeeded and, on
// failure, the error.
template <typename T, typename Call>
bool Finish(TRef<T>& object, Call call, EFbError* error = nullptr)
{
  if (!object)
    return true;
  auto* status = Status();
  call(object.get(), status);
  if (status->getState() & Firebird::IStatus::STATE_ERRORS)
  {
    if (error)
      *error = EFbError::FromStatus(status);
    object.Reset();
    return false;
  }
  object.Detach();
  return true;
}

// The same, raising the error.
template <typename T, typename Call>
void FinishOrThrow(TRef<T>& object, Call call)
{
  EFbError error(QString{});
  if (!Finish(object, call, &error))
    throw error;
}
}
