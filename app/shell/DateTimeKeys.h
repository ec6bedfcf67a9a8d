#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QWidget;

// The two program-wide keys that insert the current date and time into the edit box, text
// editor or editable drop-down that has the focus: command 199 in the default format, command
// 198 in one the user picks. A key pressed within a second of the start or of the last
// insertion does nothing, so that a held key does not insert again and again.
class TDateTimeKeys : public QObject
{
  Q_OBJECT

public:
  // Ticks: milliseconds of a steady clock (a test's own, else the process's); the start is now.
  explicit TDateTimeKeys(QObject* parent = nullptr, std::function<int64_t()> ticks = {});

  std::function<int64_t()> Ticks;
  // The text to insert; the dialog's (SelectDateTimeStr) unless a test gives another.
  std::function<QString(QWidget* owner, bool showDialog)> OnSelectText;

  // Inserts into the focused control; false when it takes no text (nothing happens then).
  bool Insert(bool showDialog);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int64_t FLastTick = 0;
};
