#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// The phone servers of the process as the options show them: each running server adds itself
// with the addresses and port it listens on, and the options read them, pause them all and
// unpair a profile's phone. The servers live in their sync threads; what the options ask of one
// reaches it as a queued call on its own thread. Any thread.
class TPhoneListeners
{
public:
  struct TListener
  {
    int32_t idThread = 0;
    QStringList Addresses;
    uint16_t Port = 0;
    bool Listening = false;
  };
  // What a server does when the options ask: close or open its listening socket, forget the
  // paired phone. Both run on the thread of Context.
  struct TControl
  {
    QPointer<QObject> Context;
    std::function<void(bool Paused)> SetPaused;
    std::function<void()> Unpair;
  };

  static TPhoneListeners& Instance();

  // A server that started for the profile idThread; returns its handle. A server that starts
  // while the listeners are paused closes its socket at once (SetPaused is called).
  int Add(int32_t idThread, const QStringList& Addresses, uint16_t Port, TControl Control);
  void Remove(int Handle);
  // A server's socket opened or closed.
  void SetListening(int Handle, bool Listening);

  // The servers that listen now, in the order they started.
  std::vector<TListener> Listening() const;

  // Pausing closes every server's listening socket until it is lifted; a connection already
  // taken goes on. The flag holds for servers that start later.
  void SetPaused(bool Value);
  bool Paused() const;
  // The pause as the settings keep it ([Options] "PhoneSyncPaused"): taken at start, and
  // written whenever the user switches it, so that it survives a restart.
  void LoadPaused();
  void StorePaused(bool Value);

  // Tells the running server of the profile to forget its phone: it accepts none and closes.
  void Unpair(int32_t idThread);

private:
  struct TEntry
  {
    TListener Listener;
    TControl Control;
  };
  mutable std::mutex FLock;
  std::map<int, TEntry> FEntries;
  int FNextHandle = 1;
  bool FPaused = false;
};

// A running server's place among the listeners, taken when it started and given back with the
// entry. It lives on the server's thread, where the options' calls reach it: SetPaused closes or
// opens the socket and says whether it listens; Unpair forgets the phone and stops the server,
// which then leaves the list.
class TPhoneListenerEntry
{
public:
  TPhoneListenerEntry(int32_t idThread, const QStringList& Addresses, uint16_t Port,
                      std::function<bool(bool Paused)> SetPaused, std::function<void()> Unpair);
  ~TPhoneListenerEntry();
  TPhoneListenerEntry(const TPhoneListenerEntry&) = delete;
  TPhoneListenerEntry& operator=(const TPhoneListenerEntry&) = delete;

private:
  QObject FContext;
  int FHandle = 0;
};
