#pragma once

#include "foundation/core/DateTime.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QCalendarWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class TContFieldReminder;
class TDB;

// The strip beside the text of a date field (a birthday, an anniversary, any user date): a
// calendar to pick the date from and a yearly reminder some days before it, with a button for
// what the reminder does. The host edits the date's text itself, hands the date in and stores
// the reminder with the date it stores.
class TDateFieldFrame : public QWidget
{
  Q_OBJECT

public:
  // The most days a reminder can come before its date.
  static constexpr int MaxDays = 200;

  explicit TDateFieldFrame(QWidget* Parent = nullptr);
  ~TDateFieldFrame() override;

  // The frame of one date field of one contact, its reminder read from the vault; for any other
  // item (a contact group) the calendar alone.
  void Load(TDB& DB, int32_t idField, TDateTime Date, int64_t idItem);
  // The calendar alone, no reminder.
  void Load(int32_t idField, TDateTime Date);
  // Writes the field's yearly reminders for the date as stored (nothing without a reminder).
  // Rows are rewritten only when the date, the days, the box or what the reminder does changed.
  void Store(TDateTime Date, bool InTransaction);
  // Shows the date; the reminder part is usable only while there is one.
  void SetDate(TDateTime Date);
  // Shows the date a contact-date text gives; a text that is no date shows none.
  void SetTextDate(const QString& Text);

  int32_t FieldId() const { return FidField; }
  TContFieldReminder* Reminder() const { return FReminder.get(); }
  int Days() const;
  // The controls a user tabs through, in order.
  std::vector<QWidget*> TabChain() const;
  // Takes another frame's reminder state (the same field shown twice), firing no event.
  void AssignReminder(const TDateFieldFrame& Other);

  QToolButton* CalendarDTP;
  QCalendarWidget* Calendar;
  QCheckBox* ReminderCB;
  QLabel* Label2;
  QSpinBox* DaysUD;
  QLabel* Label1;
  QPushButton* RemAdvBtn;

signals:
  // A date was picked in the calendar.
  void DateChanged(const QDate& Date);
  // The reminder box, the days or what the reminder does changed.
  void ReminderChanged();

private:
  // Everything right of the calendar: the reminder part.
  std::vector<QWidget*> ReminderControls() const;
  void ReminderChange();
  void RemAdvBtnClick();
  void PickDate(const QDate& Date);

  bool FLoading = false;
  int32_t FidField = 0;
  TDateTime FDate;
  int FDays = 0;
  std::unique_ptr<TContFieldReminder> FReminder;
};
