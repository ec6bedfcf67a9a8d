/*
 * Keeps a locked table of the running phone servers and carries the options' wishes to them.
 * TPhoneListenerEntry puts its server in the table on construction and takes it out on destruction
 * or unpairing. SetPaused and Unpair queue callbacks to the Context of the entries concerned;
 * these run on the server's thread and report back through SetListening or Remove. FLock guards
 * the table and the pause flag.
 */
#include "mobile/protocol/PhoneListeners.h"

#include <QMetaObject>

#include "foundation/settings/IniFile.h"
#include "foundation/settings/Params.h"

namespace
{
// Runs Call on Context's thread; nothing when the context is gone.
const QString OptionsSection = QStringLiteral("Options");
const QString PausedKey = QStringLiteral("PhoneSyncPaused");

void Post(const QPointer<QObject>& Context, std::function<void()> Call)
{
  // Queued even on the same thread: the callers hold FLock, and the callbacks take it again
  // through SetListening or Remove, so a direct call would deadlock.
  if (Context && Call)
    QMetaObject::invokeMethod(Context.data(), std::move(Call), Qt::QueuedConnection);
}
}  // namespace

TPhoneListeners& TPhoneListeners::Instance()
{
  static TPhoneListeners listeners;
  return listeners;
}

int TPhoneListeners::Add(int32_t idThread, const QStringList& Addresses, uint16_t Port, TControl Control)
{
  const std::lock_guard guard(FLock);
  const int handle = FNextHandle++;
  TEntry& entry = FEntries[handle];
  // While paused the server is listed as not listening right away, before the queued call has
  // closed its socket.
  entry.Listener = {idThread, Addresses, Port, !FPaused};
  entry.Control = std::move(Control);
  if (FPaused)
    Post(entry.Control.Context, [set = entry.Control.SetPaused] { set(true); });
  return handle;
}

void TPhoneListeners::Remove(int Handle)
{
  const std::lock_guard guard(FLock);
  FEntries.erase(Handle);
}

void TPhoneListeners::SetListening(int Handle, bool Listening)
{
  const std::lock_guard guard(FLock);
  auto found = FEntries.find(Handle);
  if (found != FEntries.end())
    found->second.Listener.Listening = Listening;
}

std::vector<TPhoneListeners::TListener> TPhoneListeners::Listening() const
{
  const std::lock_guard guard(FLock);
  std::vector<TListener> result;
  for (const auto& [handle, entry] : FEntries)
    if (entry.Listener.Listening)
      result.push_back(entry.Listener);
  return result;
}

void TPhoneListeners::SetPaused(bool Value)
{
  const std::lock_guard guard(FLock);
  if (FPaused == Value)
    return;
  FPaused = Value;
  for (const auto& [handle, entry] : FEntries)
    if (entry.Control.SetPaused)
      Post(entry.Control.Context, [set = entry.Control.SetPaused, Value] { set(Value); });
}

bool TPhoneListeners::Paused() const
{
  const std::lock_guard guard(FLock);
  return FPaused;
}

void TPhoneListeners::LoadPaused()
{
  if (Params::SettingsIni)
    SetPaused(Params::SettingsIni->ReadBool(OptionsSection, PausedKey, false));
}

void TPhoneListeners::StorePaused(bool Value)
{
  // The pause takes effect even when there are no settings to keep it in.
  SetPaused(Value);
  if (!Params::SettingsIni)
    return;
  Params::SettingsIni->WriteBool(OptionsSection, PausedKey, Value);
  Params::SaveParam();
}

void TPhoneListeners::Unpair(int32_t idThread)
{
  const std::lock_guard guard(FLock);
  for (const auto& [handle, entry] : FEntries)
    if (entry.Listener.idThread == idThread && entry.Control.Unpair)
      Post(entry.Control.Context, entry.Control.Unpair);
}

TPhoneListenerEntry::TPhoneListenerEntry(int32_t idThread, const QStringList& Addresses, uint16_t Port,
                                         std::function<bool(bool Paused)> SetPaused, std::function<void()> Unpair)
{
  TPhoneListeners::TControl control;
  control.Context = &FContext;
  // The callback's answer is what gets recorded, so a socket that fails to reopen stays out of
  // Listening().
  control.SetPaused = [this, SetPaused = std::move(SetPaused)](bool Paused) {
    if (FHandle != 0)
      TPhoneListeners::Instance().SetListening(FHandle, SetPaused(Paused));
  };
  control.Unpair = [this, Unpair = std::move(Unpair)] {
    if (FHandle == 0)
      return;
    TPhoneListeners::Instance().Remove(FHandle);
    // With the handle at 0, calls still queued do nothing and the destructor does not remove the
    // entry again.
    FHandle = 0;
    Unpair();
  };
  FHandle = TPhoneListeners::Instance().Add(idThread, Addresses, Port, std::move(control));
}

TPhoneListenerEntry::~TPhoneListenerEntry()
{
  if (FHandle != 0)
    TPhoneListeners::Instance().Remove(FHandle);
}
