#pragma once

#include <QtGlobal>
#include <memory>

// Keys the user has pressed in a window of this program that the program has not taken yet:
// long work done for a key (the search of a typed text) asks now and then and stops once a
// newer key has made it useless. On X11 a connection of its own hears the key presses of the
// window beside the program's own connection, which only hands them on once the work is done;
// without an X display no key is ever known to wait.
class TKeysWaiting
{
public:
  // Window: the native id of a top-level window of this program (QWidget::winId()).
  explicit TKeysWaiting(quintptr Window);
  ~TKeysWaiting();
  TKeysWaiting(const TKeysWaiting&) = delete;
  TKeysWaiting& operator=(const TKeysWaiting&) = delete;

  // Whether the window heard a key pressed later than the key event of time Since (the display's
  // clock in milliseconds, as QInputEvent::timestamp() gives it). Reads what has arrived and
  // never waits for more.
  bool After(quint64 Since);
  // Whether no key later than the key of time Since was heard, nor another one at that time
  // (keys sent together may share the display's millisecond): as far as is known, the program
  // has taken the last key pressed. Never without an X display.
  bool Alone(quint64 Since);
  // Whether key presses are heard at all (an X display, the window there).
  bool Hearing() const;

private:
  struct TDisplay;
  std::unique_ptr<TDisplay> FDisplay;
  // The time of the latest key press heard, once one was.
  quint32 FLatest = 0;
  // How many were heard at that time.
  int FAtLatest = 0;
  bool FHeard = false;
  // Takes in the key presses that have arrived, without waiting for more.
  void Read();
};
