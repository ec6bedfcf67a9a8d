#pragma once

#include "foundation/core/DateTime.h"

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QTimeEdit;

// A date, an optional time and an optional check box that switches the value on (unchecked it
// means "no date", 0). Used by the date cell editor of the lists.
class TDateTimeFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TDateTimeFrame(QWidget* parent = nullptr);

  QCheckBox* EnableCB = nullptr;
  QDateEdit* DateDTP = nullptr;
  QTimeEdit* TimeDTP = nullptr;

  // Without a value: the time starts at now rounded to ten minutes (else at midnight).
  void SetSetTime(bool setTime) { FSetTime = setTime; }
  // Tab moves between the parts and then leaves the frame (an add-new row's next column).
  void SetWantTabs(bool wantTabs) { FWantTabs = wantTabs; }
  bool WantTabs() const { return FWantTabs; }
  void SetShowTime(bool show);
  void SetShowCheckBox(bool show);
  void SetMinDate(TDateTime minDate);

  // Sizes the pickers and shows the value; 0 is no date (the box unchecked).
  void SetDateTime(TDateTime value);
  // 0 while the check box shows unchecked; else the date plus the time of day.
  TDateTime GetDateTime() const;

  // Moves the focus to the next (or previous) part that can take it; false when there is
  // none, and the focus then leaves the frame.
  bool MoveFocusInside(bool backwards);

protected:
  void focusInEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void EnableCBClick();

  bool FSetTime = false;
  bool FWantTabs = false;
};
