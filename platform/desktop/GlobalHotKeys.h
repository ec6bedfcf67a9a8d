#pragma once

#include <QKeyCombination>
#include <QMap>
#include <QObject>
#include <memory>

// Keys of the whole desktop: pressed while any program has the focus, they tell this one. On
// X11 each key is grabbed on the screen's root window through a connection of its own; where
// there is no X display nothing can be registered.
class TGlobalHotKeys : public QObject
{
  Q_OBJECT

public:
  explicit TGlobalHotKeys(QObject* parent = nullptr);
  ~TGlobalHotKeys() override;

  // False when the key cannot be had: no X display, a key without an X key, or another program
  // holds it. A key registered under the id before is given up first.
  bool Register(int id, QKeyCombination key);
  void Unregister(int id);
  void UnregisterAll();
  bool Registered(int id) const { return FKeys.contains(id); }

signals:
  void Activated(int id);

private:
  struct TDisplay;
  void ReadEvents();

  std::unique_ptr<TDisplay> FDisplay;
  QMap<int, QKeyCombination> FKeys;
};
