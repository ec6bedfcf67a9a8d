#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// The answers a mail worker owes a caller on the main thread. A queued action carries texts
// only; rather than the caller's addresses it carries the id of a request the caller made here
// with its receiver and callback. The worker's answer is delivered on the main thread, and only
// while the receiver still exists, so an action that outlives its caller (a closed window, a
// finished rule run) never touches freed memory: its answer is dropped.
class TPendingRequests
{
public:
  // Main thread. The request's id as the text an action carries.
  template <typename... Args>
  static QString Add(QObject* Receiver, std::function<void(Args...)> Callback)
  {
    std::lock_guard Guard(Lock());
    // Requests whose receiver went before any answer came (a cancelled action answers never).
    std::erase_if(Table(), [](const auto& Entry) { return Entry.second.Receiver.isNull(); });
    const uint64_t Id = ++NextId();
    Table().emplace(Id, TEntry{Receiver, std::move(Callback)});
    return QString::number(Id);
  }

  // Any thread. Hands the answer to request Id (its text) to the main thread, which calls the
  // callback once if the receiver is still there and forgets the request. An empty, unknown or
  // answered id, or values of another type than the callback takes, call nothing.
  template <typename... Args>
  static void Answer(const QString& Id, Args... Values)
  {
    bool Number = false;
    const uint64_t Key = Id.toULongLong(&Number);
    QCoreApplication* App = QCoreApplication::instance();
    if (!Number || Key == 0 || !App)
      return;
    QMetaObject::invokeMethod(
      App, [Key, Values...] { Deliver<Args...>(Key, Values...); }, Qt::QueuedConnection);
  }

  // Requests not yet answered whose receiver still exists.
  static int Count();

private:
  struct TEntry
  {
    QPointer<QObject> Receiver;
    std::any Callback;
  };

  template <typename... Args>
  static void Deliver(uint64_t Key, Args... Values)
  {
    std::function<void(Args...)> Callback;
    {
      std::lock_guard Guard(Lock());
      const auto Found = Table().find(Key);
      if (Found == Table().end())
        return;
      TEntry Entry = std::move(Found->second);
      Table().erase(Found);
      const auto* Typed = std::any_cast<std::function<void(Args...)>>(&Entry.Callback);
      if (Entry.Receiver.isNull() || !Typed || !*Typed)
        return;
      Callback = *Typed;
    }
    // Outside the lock: the callback may make a request of its own.
    Callback(Values...);
  }

  static std::mutex& Lock();
  static std::map<uint64_t, TEntry>& Table();
  static uint64_t& NextId();
};
