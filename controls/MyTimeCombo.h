#pragma once

#include "foundation/text/DateTexts.h"
#include "foundation/core/DateTime.h"

#include <QComboBox>
#include <functional>
#include <optional>

class TTimeSelector;

// The time-of-day box: a combo box whose text is the time. The text is never edited as
// text: digits and keys change the hour or the minute of the active part directly, and the
// arrow button or Enter opens a grid of hours and minutes (TTimeSelector). With a None
// caption it also has a no-time state, an empty text.
class TMyTimeCombo : public QComboBox
{
  Q_OBJECT

public:
  explicit TMyTimeCombo(QWidget* parent = nullptr);
  ~TMyTimeCombo() override;

  // The date part of the value with the hour and minute shown (seconds 0).
  TDateTime Time() const;
  // Nothing for the value it has; else the change is reported at once without the focus,
  // or when the focus leaves.
  void SetTime(TDateTime value);
  // The no-time state: 00:00 without events, the value 0, the text empty.
  void SetNone();
  bool IsNone() const;

  // 0 none known, 1 hours, 2 minutes, 3 the AM/PM marker.
  int GetEditMode();
  void SetEditMode(int value);
  void SetTextValue();
  void MyDropDown();
  void MyCloseUp();
  bool DroppedDown() const;
  TTimeSelector* PickList() const { return FPickList; }

  QString NoneString;
  QString OKString;
  QString NowString;
  void SetHoursText(const QString& text);
  void SetMinutesText(const QString& text);
  // Formats other than the program's (tests); the program's by default.
  void SetFormatSettings(const TFormatSettings& settings) { FFormat = settings; }
  TFormatSettings FormatSettings() const { return FFormat ? *FFormat : DefaultFormatSettings(); }
  // The time shows hours 1 to 12 with an AM/PM marker.
  bool Is12Hour() const;

  // The key handling of the box; the open selector passes its keys here too.
  void HandleKey(QKeyEvent* event);
  // Escape on the closed box, which the box leaves to its window.
  bool LeavesEscapeToWindow(const QKeyEvent* event) const;

  std::function<void()> OnChange;

  void showPopup() override;
  void hidePopup() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void HandleChar(QChar c);
  void SelectOnMode();
  bool HasFocusHere() const;
  void TimeChanged();
  void HoursChanged();
  void MinutesChanged();
  int LastPart() const { return Is12Hour() ? 3 : 2; }

  int FEditMode = 0;
  bool FirstNumber = true;
  TTimeSelector* FPickList = nullptr;
  TDateTime FTime;
  bool FChanged = false;
  bool FMousePress = false;
  std::optional<TFormatSettings> FFormat;
};
