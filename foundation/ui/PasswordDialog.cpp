/*
 * Asks for a password and, when the caller gives a key other than 0, can keep the answer for a
 * chosen time. InputPassword first looks in the shared list Passwords and returns an entry that
 * has not run out without showing a dialog. Otherwise it fills a TPasswordDialog, has Arrange lay
 * it out once the texts are set, runs it modally and stores the answer if the box is ticked. The
 * list is made when the first password is kept and dropped by PasswordsFree when the database
 * closes.
 */
#include "foundation/ui/PasswordDialog.h"

#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <vector>

namespace
{
constexpr int RememberForText = /*lang*/ 88;

// Null until a password is kept and again after PasswordsFree, so it is tested before use.
std::unique_ptr<std::vector<std::unique_ptr<TPassword>>> Passwords;

// The remember-time choices in days: 10 minutes, 10 hours, one day.
constexpr double RememberDays[] = {10.0 / 1440, 10.0 / 24, 1.0};
constexpr int LongPrompt = 100;
}  // namespace

// Key 0 stands for "do not remember" and never matches an entry.
int IndexOfPassword(int64_t key)
{
  if (key == 0 || !Passwords)
    return -1;
  for (int i = int(Passwords->size()) - 1; i >= 0; --i)
    if ((*Passwords)[i]->ID == key)
      return i;
  return -1;
}

void PasswordsFree()
{
  Passwords.reset();
}

TPasswordDialog::TPasswordDialog(QWidget* owner) : TParentModalForm(owner)
{
  SetTag(this, -90);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Label2->setWordWrap(true);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  SetTag(Label1, -91);
  PasswordEd = new TEdit(this);
  PasswordEd->setObjectName("PasswordEd");
  PasswordEd->setMaxLength(100);
  PasswordEd->setEchoMode(QLineEdit::Password);
  Label1->setBuddy(PasswordEd);
  Label3 = new QLabel(this);
  Label3->setObjectName("Label3");
  Label3->setWordWrap(true);
  QPalette hintColours = Label3->palette();
  hintColours.setColor(QPalette::WindowText, hintColours.color(QPalette::PlaceholderText));
  Label3->setPalette(hintColours);
  RemembCB = new QCheckBox(this);
  RemembCB->setObjectName("RemembCB");
  SetTag(RemembCB, -94);
  RemTimeCB = new QComboBox(this);
  RemTimeCB->setObjectName("RemTimeCB");
  SetTag(RemTimeCB, -89);
  RemTimeCB->hide();
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  // The field starts empty and textChanged comes only with a change, so the first state is set by
  // hand.
  OKBtn->setEnabled(false);
  connect(PasswordEd, &QLineEdit::textChanged, this, [this] { PasswordEdChange(); });
  connect(RemembCB, &QCheckBox::toggled, RemTimeCB, &QWidget::setEnabled);
  SetLangStr(this);
  // Matches the unticked box; from here on toggled keeps the two together.
  RemTimeCB->setEnabled(false);
  Arrange(false);
}

void TPasswordDialog::SetAllowEmpty(bool allowEmpty)
{
  FAllowEmpty = allowEmpty;
  PasswordEdChange();
}

void TPasswordDialog::PasswordEdChange()
{
  OKBtn->setEnabled(FAllowEmpty || !PasswordEd->text().isEmpty());
}

// Places the controls from top to bottom, y being the top of the next row. Sizes come from the
// current texts, so it must run again after a text changes.
void TPasswordDialog::Arrange(bool withKey)
{
  const int margin = DialogLayout::Margin();
  const int gap = SPix(this, 12);
  const bool longPrompt = Label2->text().size() > LongPrompt;
  // The 14 added below is the 8 between label and field plus the 6 between box and list, so the
  // list keeps about its preferred width.
  int clientWidth = SPix(this, longPrompt ? 360 : 289);
  // The remember row is never cut off: the window grows to hold the box and the time list.
  if (withKey)
    clientWidth = std::max(clientWidth, 2 * margin + Label1->sizeHint().width() + SPix(this, 14) +
                                          RemembCB->sizeHint().width() + RemTimeCB->sizeHint().width());
  const int width = clientWidth - 2 * margin;
  const int editHeight = std::max(SPix(this, 23), PasswordEd->sizeHint().height());

  int y = Label2->text().isEmpty() ? SPix(this, 16) : margin;
  Label2->setVisible(!Label2->text().isEmpty());
  // isVisible would be false here, as the dialog itself is not shown yet; isVisibleTo asks only
  // about the label's own state.
  if (Label2->isVisibleTo(this))
  {
    const int height = DialogLayout::WrappedHeight(Label2, width);
    Label2->setGeometry(margin, y, width, height);
    y += height + gap;
  }
  // "Password:" stands left of the box, on its text line.
  const int labelWidth = Label1->sizeHint().width();
  Label1->setGeometry(margin, y, labelWidth, editHeight);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const int editLeft = margin + labelWidth + SPix(this, 8);
  PasswordEd->setGeometry(editLeft, y, clientWidth - margin - editLeft, editHeight);
  y += editHeight;

  Label3->setVisible(!Label3->text().isEmpty());
  if (Label3->isVisibleTo(this))
  {
    y += SPix(this, 6);
    // The hint stands under the field and wraps at the field's width, not the dialog's.
    const int height = DialogLayout::WrappedHeight(Label3, clientWidth - margin - editLeft);
    Label3->setGeometry(editLeft, y, clientWidth - margin - editLeft, height);
    y += height;
  }

  RemembCB->setVisible(withKey);
  RemTimeCB->setVisible(withKey);
  if (withKey)
  {
    y += gap;
    const int rowHeight = std::max(RemembCB->sizeHint().height(), RemTimeCB->sizeHint().height());
    const int boxWidth = RemembCB->sizeHint().width();
    RemembCB->setGeometry(editLeft, y, boxWidth, rowHeight);
    const int listLeft = editLeft + boxWidth + SPix(this, 6);
    RemTimeCB->setGeometry(listLeft, y, clientWidth - margin - listLeft, rowHeight);
    y += rowHeight;
  }

  y += SPix(this, 18);
  const QList<QPushButton*> buttons{OKBtn, CancelBtn};
  DialogLayout::PlaceButtons(buttons, clientWidth - margin, y);
  setFixedSize(clientWidth, y + DialogLayout::ButtonHeight(buttons) + margin);
}

bool InputPassword(QWidget* owner, const QString& prompt, QString& password, const QString& caption, int64_t key,
                   bool allowEmpty, const QString& hint)
{
  const int index = IndexOfPassword(key);
  // An entry that has run out stays in the list: its RemembIndex is offered again below, and a new
  // answer overwrites it.
  if (index >= 0 && (*Passwords)[index]->EndTime.Value() >= Clock::Now().Value())
  {
    password = (*Passwords)[index]->Password;
    return true;
  }

  TPasswordDialog dialog(owner);
  dialog.SetAllowEmpty(allowEmpty);
  if (!caption.isEmpty())
    dialog.setWindowTitle(caption);
  dialog.Label2->setText(prompt);
  dialog.Label3->setText(hint);
  // The caller's value is offered selected, so that typing replaces it.
  dialog.PasswordEd->setText(password);
  dialog.PasswordEd->selectAll();
  if (key != 0)
  {
    Control_SetText(dialog.RemembCB, GetLangStr(RememberForText));
    dialog.RemTimeCB->setCurrentIndex(index >= 0 ? (*Passwords)[index]->RemembIndex : 0);
  }
  dialog.Arrange(key != 0);
  dialog.PasswordEd->setFocus();

  bool placed = false;
  if (owner)
  {
    // Over the middle of the control that asks, whether it is a window or a
    // part of one.
    const QPoint topLeft((owner->width() - dialog.width()) / 2, (owner->height() - dialog.height()) / 2);
    // An owner 800 wide and a dialog 300 wide give a left edge of 250 within the owner.
    // ShowParentModal is then told not to centre, or it would move the dialog over a whole window.
    dialog.move(owner->mapToGlobal(topLeft));
    placed = true;
  }
  // On any answer but OK the caller's password stays as it was.
  if (dialog.ShowParentModal(placed) != IDOK)
    return false;
  password = dialog.PasswordEd->text();
  if (key != 0 && dialog.RemembCB->isChecked())
  {
    // Looked up again, since the list may have changed while the dialog was open.
    int at = IndexOfPassword(key);
    if (at < 0)
    {
      if (!Passwords)
      {
        Passwords = std::make_unique<std::vector<std::unique_ptr<TPassword>>>();
        // Remembered passwords belong to the open database and go when it
        // closes.
        TDBEvents::RegisterEvent(dbeAfterClose, PasswordsFree);
      }
      Passwords->push_back(std::make_unique<TPassword>());
      Passwords->back()->ID = key;
      at = int(Passwords->size()) - 1;
    }
    TPassword& entry = *(*Passwords)[at];
    entry.Password = password;
    const int choice = dialog.RemTimeCB->currentIndex();
    // Times count in days: choice 1 adds 10/24, about 0.417, which ends ten hours from now.
    if (choice >= 0 && choice < int(std::size(RememberDays)))
      entry.EndTime = TDateTime(Clock::Now().Value() + RememberDays[choice]);
    entry.RemembIndex = choice;
  }
  return true;
}

// Without an owner the dialog is centred on the main form, if there is one, and blocks the whole
// application.
bool InputPassword(const QString& prompt, QString& password, const QString& caption, int64_t key, bool allowEmpty,
                   const QString& hint)
{
  return InputPassword(nullptr, prompt, password, caption, key, allowEmpty, hint);
}

// Key 0 leaves out the remember row, and OK needs a password that is not empty.
bool InputPassword(QString& password, const QString& caption)
{
  return InputPassword(nullptr, QString(), password, caption, 0, false, QString());
}
