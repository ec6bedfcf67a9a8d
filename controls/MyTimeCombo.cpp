/*
 * Keeps a time of day in step between a pop-up selector, the box's text and a stored value. Keys
 * reach HandleKey from the box or its line edit and change the hour or minute in the selector,
 * whose callbacks rewrite the text, choose the active part and bring FTime up to date. FEditMode
 * is the part that digits and arrows act on, and FirstNumber tells whether the next digit starts
 * that part anew. While the box has the focus a change only sets FChanged, which focusOutEvent
 * later reports through OnChange.
 */
#include "controls/MyTimeCombo.h"

#include "controls/TimeSelector.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace
{
// The short time format without its seconds.
QString TimeFormatWithoutSeconds(const TFormatSettings& settings)
{
  QString format = settings.ShortTimeFormat;
  const QString separator(settings.TimeSeparator);
  // The two-letter form is tried first: taking ":s" out of "h:mm:ss" would leave a stray "s"
  // behind.
  if (format.contains(separator + "ss"))
    format.remove(separator + "ss");
  else if (format.contains(separator + "s"))
    format.remove(separator + "s");
  return format;
}

bool HasAmPm(const QString& format)
{
  return format.contains(QStringLiteral("ap"), Qt::CaseInsensitive);
}
}

TMyTimeCombo::TMyTimeCombo(QWidget* parent) : QComboBox(parent)
{
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  lineEdit()->installEventFilter(this);
  FPickList = new TTimeSelector(this);
  FPickList->OnHoursChanged = [this] { HoursChanged(); };
  FPickList->OnMinutesChanged = [this] { MinutesChanged(); };
  SetTextValue();
}

TMyTimeCombo::~TMyTimeCombo() = default;

bool TMyTimeCombo::Is12Hour() const
{
  return HasAmPm(TimeFormatWithoutSeconds(FormatSettings()));
}

void TMyTimeCombo::SetHoursText(const QString& text)
{
  FPickList->HoursChar = text;
}

void TMyTimeCombo::SetMinutesText(const QString& text)
{
  FPickList->MinutesChar = text;
}

TDateTime TMyTimeCombo::Time() const
{
  // The whole part of the value is the day, the fraction the time: 13:30 is 810 minutes, and 810 /
  // 1440 = 0.5625.
  const double date = std::floor(FTime.Value());
  return TDateTime(date + (FPickList->HoursValue() * 60 + FPickList->MinutesValue()) / 1440.0);
}

void TMyTimeCombo::SetTime(TDateTime value)
{
  if (value == FTime)
    return;
  FTime = value;
  const QTime time = value.IsNone() ? QTime(0, 0) : value.ToQDateTime().time();
  // Set silently, since HoursChanged and MinutesChanged would move the active part and could take
  // a half-set time into FTime.
  FPickList->SetValuesSilently(time.hour(), time.minute());
  SetTextValue();
  if (HasFocusHere())
    FChanged = true;
  else if (OnChange)
    OnChange();
}

void TMyTimeCombo::SetNone()
{
  FPickList->SetValuesSilently(0, 0);
  if (FTime != TDateTime())
  {
    FTime = TDateTime();
    if (HasFocusHere())
      FChanged = true;
    else if (OnChange)
      OnChange();
  }
  setEditText(QString());
  FPickList->update();
}

bool TMyTimeCombo::IsNone() const
{
  return currentText().isEmpty();
}

void TMyTimeCombo::SetTextValue()
{
  const TFormatSettings settings = FormatSettings();
  const QTime time(FPickList->HoursValue(), FPickList->MinutesValue());
  setEditText(settings.Locale.toString(time, TimeFormatWithoutSeconds(settings)));
  SelectOnMode();
}

void TMyTimeCombo::TimeChanged()
{
  // The hour and minute live in the selector: the value follows them.
  const TDateTime value = Time();
  if (value == FTime)
    return;
  FTime = value;
  if (HasFocusHere())
    FChanged = true;
  else if (OnChange)
    OnChange();
}

void TMyTimeCombo::HoursChanged()
{
  // The text is written before TimeChanged, so that an OnChange handler finds it up to date.
  // SetTextValue also renews the selection, which SetEditMode does not do when the part stays the
  // same.
  SetTextValue();
  SetEditMode(1);
  TimeChanged();
}

void TMyTimeCombo::MinutesChanged()
{
  SetTextValue();
  SetEditMode(2);
  TimeChanged();
}

bool TMyTimeCombo::HasFocusHere() const
{
  return hasFocus() || lineEdit()->hasFocus() || (FPickList->isVisible() && FPickList->hasFocus());
}

bool TMyTimeCombo::DroppedDown() const
{
  return FPickList->isVisible();
}

int TMyTimeCombo::GetEditMode()
{
  if (!DroppedDown() && !HasFocusHere())
  {
    FEditMode = 0;
    return 0;
  }
  if (FEditMode != 0)
    return FEditMode;
  const QString text = currentText();
  const int caret = lineEdit()->cursorPosition();
  // Both positions count from 1, so 0 means not found. In "10:30 AM" the separator gives 3 and the
  // blank 6: a caret at 0 to 3 means the hours, at 4 to 6 the minutes, from 7 on the marker.
  const int separator = static_cast<int>(text.indexOf(FormatSettings().TimeSeparator)) + 1;
  const int blank = static_cast<int>(text.indexOf(u' ')) + 1;
  FEditMode = separator > 0 && separator < caret ? 2 : 1;
  if (blank > 0 && blank < caret)
    FEditMode = 3;
  FirstNumber = true;
  return FEditMode;
}

void TMyTimeCombo::SetEditMode(int value)
{
  // Steps past either end wrap round: with two parts, 3 becomes 1 and 0 becomes 2. Without the
  // focus and with the selector closed no part is active.
  if (!DroppedDown() && !HasFocusHere())
    value = 0;
  else if (value < 1)
    value = LastPart();
  else if (value > LastPart())
    value = 1;
  if (value == FEditMode)
    return;
  FEditMode = value;
  FirstNumber = true;
  SelectOnMode();
}

void TMyTimeCombo::SelectOnMode()
{
  const QString text = currentText();
  if (!parentWidget() || text.isEmpty())
    return;
  // The selection shows the active part: in "10:30 AM" part 1 marks "10", part 2 "30" and part 3
  // "AM".
  const int separator = static_cast<int>(text.indexOf(FormatSettings().TimeSeparator));
  switch (FEditMode)
  {
  case 1: lineEdit()->setSelection(0, separator < 0 ? static_cast<int>(text.size()) : separator); break;
  case 2:
    if (separator >= 0)
      lineEdit()->setSelection(separator + 1, 2);
    break;
  case 3:
  {
    const int blank = static_cast<int>(text.indexOf(u' '));
    if (blank >= 0)
      lineEdit()->setSelection(blank + 1, static_cast<int>(text.size()) - blank - 1);
    break;
  }
  default: break;
  }
}

void TMyTimeCombo::HandleChar(QChar c)
{
  if (c == u':' || c == FormatSettings().TimeSeparator)
  {
    SetEditMode(GetEditMode() + 1);
    return;
  }
  if (!c.isDigit())
    return;
  const int d = c.digitValue();
  if (currentText().isEmpty())
    SetEditMode(1);
  const bool twelve = Is12Hour();
  const int hour = FPickList->HoursValue();
  switch (GetEditMode())
  {
  case 1:
    if (FirstNumber)
    {
      // In the 12-hour format an afternoon stays one: 3 typed at 14:00 gives 15. FirstNumber is
      // cleared after the call, because a change of part during it sets it to true.
      FPickList->SetHoursValue(twelve && hour >= 12 ? d + 12 : d);
      FirstNumber = false;
      // A digit that cannot begin a two-digit hour ends the hours.
      if ((twelve && d > 1) || (!twelve && d > 2))
        SetEditMode(2);
    }
    else
    {
      // The second digit joins the first: in the 24-hour format 1 then 4 gives 14, while 2 then 7
      // would be 27 and leaves 7. In a 12-hour afternoon the 12 is taken off first and put back:
      // hour 13 and digit 1 give 11, stored as 23.
      int v = (twelve && hour >= 12 ? hour - 12 : hour) * 10 + d;
      if (v <= 23)
        FirstNumber = true;
      else
        v = d;
      FPickList->SetHoursValue(twelve && hour >= 12 && v < 12 ? v + 12 : v);
      SetEditMode(2);
    }
    break;
  case 2:
  {
    const int minute = FPickList->MinutesValue();
    // 4 then 5 gives 45; 7 then 5 would be 75, so the 5 starts the minutes again. After two digits
    // that fit, the next one starts over.
    if (!FirstNumber && minute * 10 + d <= 59)
    {
      FPickList->SetMinutesValue(minute * 10 + d);
      FirstNumber = true;
    }
    else
    {
      FPickList->SetMinutesValue(d);
      FirstNumber = false;
    }
    break;
  }
  default: break;
  }
}

void TMyTimeCombo::HandleKey(QKeyEvent* event)
{
  const bool open = DroppedDown();
  const bool empty = currentText().isEmpty();
  const int hour = FPickList->HoursValue();
  const int minute = FPickList->MinutesValue();
  switch (event->key())
  {
  case Qt::Key_F4:
    if (open)
      MyCloseUp();
    else
      MyDropDown();
    return;
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    if (!NoneString.isEmpty() && !empty)
      SetNone();
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (open)
      MyCloseUp();
    else
      MyDropDown();
    return;
  case Qt::Key_Escape: MyCloseUp(); return;
  case Qt::Key_Home:
    if (GetEditMode() == 1)
      FPickList->SetHoursValue(0);
    else if (GetEditMode() == 2)
      FPickList->SetMinutesValue(0);
    return;
  case Qt::Key_End:
    if (GetEditMode() == 1)
      FPickList->SetHoursValue(23);
    else if (GetEditMode() == 2)
      FPickList->SetMinutesValue(59);
    return;
  case Qt::Key_Left:
    if (open && GetEditMode() == 1 && hour >= 12)
      FPickList->SetHoursValue(hour - 12);
    else
      SetEditMode(GetEditMode() - 1);
    return;
  case Qt::Key_Right:
    if (empty)
      return;
    if (open && hour < 12)
      FPickList->SetHoursValue(hour + 12);
    else
      SetEditMode(GetEditMode() + 1);
    return;
  case Qt::Key_Up:
  case Qt::Key_Down:
  {
    const bool up = event->key() == Qt::Key_Up;
    if (empty)
    {
      // From the empty text Up starts at 0:00 and Down at the day's end: 23:59 on the closed box,
      // 23:00 in the open selector.
      FPickList->SetMinutesValue(up || open ? 0 : 59);
      FPickList->SetHoursValue(up ? 0 : 23);
      SetEditMode(open ? 1 : 2);
      return;
    }
    switch (GetEditMode())
    {
    case 1:
      // Past the end of the day the open selector of a box with a NoneString goes to no time;
      // otherwise the hour wraps between 23 and 0.
      if (hour == (up ? 23 : 0))
      {
        if (!NoneString.isEmpty() && open)
          SetNone();
        else
          FPickList->SetHoursValue(up ? 0 : 23);
      }
      else
        FPickList->SetHoursValue(hour + (up ? 1 : -1));
      break;
    case 2:
      if (open)
      {
        // The open selector steps along the multiples of five: from 32 Up gives 35 and Down 30,
        // from 30 Down gives 25.
        if (up)
          FPickList->SetMinutesValue(minute >= 55 ? 0 : (minute / 5 + 1) * 5);
        else
          FPickList->SetMinutesValue(minute < 5 ? 55 : (minute - 1) / 5 * 5);
      }
      else if (up)
        FPickList->SetMinutesValue(minute == 59 ? 0 : minute + 1);
      else
        FPickList->SetMinutesValue(minute == 0 ? 59 : minute - 1);
      break;
    case 3:
      // HoursChanged makes the hours the active part, so the marker is chosen again afterwards;
      // the A and P keys restore their part for the same reason.
      FPickList->SetHoursValue(hour >= 12 ? hour - 12 : hour + 12);
      SetEditMode(3);
      break;
    default: break;
    }
    return;
  }
  case Qt::Key_A:
    if (hour >= 12)
    {
      const int part = GetEditMode();
      FPickList->SetHoursValue(hour - 12);
      SetEditMode(part);
    }
    return;
  case Qt::Key_P:
    if (hour < 12)
    {
      const int part = GetEditMode();
      FPickList->SetHoursValue(hour + 12);
      SetEditMode(part);
    }
    return;
  default: break;
  }
  for (QChar c : event->text())
    HandleChar(c);
}

bool TMyTimeCombo::LeavesEscapeToWindow(const QKeyEvent* event) const
{
  // Escape closes the open selector; on the closed box it is the window's: it cancels a dialog.
  return event->key() == Qt::Key_Escape && !DroppedDown();
}

void TMyTimeCombo::keyPressEvent(QKeyEvent* event)
{
  if (LeavesEscapeToWindow(event))
  {
    event->ignore();
    return;
  }
  HandleKey(event);
  event->accept();
}

bool TMyTimeCombo::eventFilter(QObject* watched, QEvent* event)
{
  if (watched != lineEdit())
    return QComboBox::eventFilter(watched, event);
  switch (event->type())
  {
  // Returning true keeps the key from the line edit, which would otherwise edit the text itself.
  case QEvent::KeyPress:
    if (LeavesEscapeToWindow(static_cast<QKeyEvent*>(event)))
      return false;
    HandleKey(static_cast<QKeyEvent*>(event));
    return true;
  case QEvent::ShortcutOverride:
    // The box's keys are its own, also where a window has a shortcut on them.
    if (!LeavesEscapeToWindow(static_cast<QKeyEvent*>(event)))
      event->accept();
    return false;
  case QEvent::MouseButtonDblClick: return true;
  // Remembered so that focusInEvent leaves the choice of part to the release, when the caret
  // stands where the click put it.
  case QEvent::MouseButtonPress: FMousePress = true; return false;
  case QEvent::MouseButtonRelease:
  {
    const bool result = QComboBox::eventFilter(watched, event);
    // Clearing the mode makes GetEditMode read the part from the caret again; a selection of the
    // whole text is left as it is.
    if (lineEdit()->selectedText() != currentText())
    {
      FEditMode = 0;
      GetEditMode();
      SelectOnMode();
    }
    FMousePress = false;
    return result;
  }
  default: return QComboBox::eventFilter(watched, event);
  }
}

void TMyTimeCombo::focusInEvent(QFocusEvent* event)
{
  QComboBox::focusInEvent(event);
  if (!FMousePress && event->reason() != Qt::MouseFocusReason)
  {
    // Reached with Tab, the box is typed from the hour on, whatever part the caret was left in.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
    {
      FEditMode = 1;
      FirstNumber = true;
    }
    GetEditMode();
    SelectOnMode();
  }
}

void TMyTimeCombo::focusOutEvent(QFocusEvent* event)
{
  QComboBox::focusOutEvent(event);
  // The focus going to the open selector keeps it open.
  if (event->reason() == Qt::PopupFocusReason || QApplication::focusWidget() == FPickList)
    return;
  MyCloseUp();
  if (FChanged)
  {
    // Cleared before the call, so that a focus change set off by the handler does not report the
    // same change again.
    FChanged = false;
    if (OnChange)
      OnChange();
  }
}

void TMyTimeCombo::showPopup()
{
  if (DroppedDown())
    MyCloseUp();
  else
    MyDropDown();
}

void TMyTimeCombo::hidePopup()
{
  MyCloseUp();
}

void TMyTimeCombo::MyDropDown()
{
  if (!DroppedDown())
  {
    // The size comes first, since the place depends on it: the selector opens below the box, or
    // above it where the screen ends too soon, and lines up with the box's right edge where it
    // would stick out.
    FPickList->CalcSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    if (at.y() + FPickList->height() > area.bottom())
      at.setY(mapToGlobal(QPoint(0, 0)).y() - FPickList->height());
    if (at.x() + FPickList->width() > area.right())
      at.setX(mapToGlobal(QPoint(width(), 0)).x() - FPickList->width());
    FPickList->move(at);
    FPickList->show();
    FPickList->setFocus();
  }
  SelectOnMode();
}

void TMyTimeCombo::MyCloseUp()
{
  if (DroppedDown())
    FPickList->hide();
  SelectOnMode();
}
