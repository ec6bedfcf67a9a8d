/*
 * Loads a reminder's actions into checkboxes and edits and writes them back on OK. The constructor
 * fills the controls from the reminder, with TReminder's static defaults where it has no sound
 * file or address of its own, and connects the signals after that. Clicks on the checkboxes and
 * edits of the address or program then end in UpdateBtn, which works out what is enabled. The
 * reminder is changed in OKBtnClick alone, so leaving the dialog in another way keeps it as it
 * was; OKBtnClick also renews the defaults the next dialog starts from.
 */
#include "controls/RemAdvDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/types/Reminder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 880;
constexpr int MessageText = /*lang*/ 885;
constexpr int MessageHintText = /*lang*/ 921;
constexpr int BrowseText = /*lang*/ 40;
constexpr int EmailText = /*lang*/ 906;
constexpr int RunProgramText = /*lang*/ 889;
constexpr int NoSoundText = /*lang*/ 883;
constexpr int DefaultSoundText = /*lang*/ 882;
constexpr int SetUpAccountText = /*lang*/ 6515;
constexpr int InformationCaptionText = /*lang*/ 83;

// The sound list: line 0 is sound type 1, line 1 sound type 0, line 2 a sound file (type 2).
constexpr int SoundFileLine = 2;

// A combo box line would show an accelerator mark as a plain character, so "&None" becomes "None".
// Only the first ampersand goes; later ones stay.
QString WithoutFirstAmpersand(QString text)
{
  const int at = static_cast<int>(text.indexOf(u'&'));
  if (at >= 0)
    text.remove(at, 1);
  return text;
}

// The ChooseFile hook, when set, replaces the system's file dialog. An empty result means that
// nothing was chosen, and both callers then leave their field alone.
QString ChooseWith(QWidget* owner, const QString& start, const QString& filter)
{
  if (TRemAdvDialog::ChooseFile)
    return TRemAdvDialog::ChooseFile(owner, start, filter);
  return QFileDialog::getOpenFileName(owner, QString(), start, filter);
}
}

TRemAdvDialog::TRemAdvDialog(QWidget* owner, TReminder& reminder) : TParentModalForm(owner), FReminder(reminder)
{
  setObjectName("RemAdvDialog");
  // Texts are not set widget by widget: each tag holds a negated text id, and SetLangStr below
  // runs once the tags are in place.
  SetTag(this, -CaptionText);
  MessageCB = new QCheckBox(this);
  MessageCB->setObjectName("MessageCB");
  SetTag(MessageCB, -MessageText);
  MessageTextEd = new QLineEdit(this);
  MessageTextEd->setObjectName("MessageTextEd");
  MessageTextEd->setMaxLength(100);
  SoundFileEd = new QComboBox(this);
  SoundFileEd->setObjectName("SoundFileEd");
  SoundBrowseBtn = new QPushButton(this);
  SoundBrowseBtn->setObjectName("SoundBrowseBtn");
  SetTag(SoundBrowseBtn, -BrowseText);
  EMailCB = new QCheckBox(this);
  EMailCB->setObjectName("EMailCB");
  SetTag(EMailCB, -EmailText);
  EmailEd = new QLineEdit(this);
  EmailEd->setObjectName("EmailEd");
  RunProgramCB = new QCheckBox(this);
  RunProgramCB->setObjectName("RunProgramCB");
  SetTag(RunProgramCB, -RunProgramText);
  RunProgrEd = new QLineEdit(this);
  RunProgrEd->setObjectName("RunProgrEd");
  RunBrowseBtn = new QPushButton(this);
  RunBrowseBtn->setObjectName("RunBrowseBtn");
  SetTag(RunBrowseBtn, -BrowseText);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  auto* grid = new QGridLayout;
  grid->addWidget(MessageCB, 0, 0, 1, 2);
  grid->addWidget(MessageTextEd, 1, 0, 1, 2);
  grid->addWidget(SoundFileEd, 2, 0);
  grid->addWidget(SoundBrowseBtn, 2, 1);
  grid->addWidget(EMailCB, 3, 0, 1, 2);
  grid->addWidget(EmailEd, 4, 0, 1, 2);
  grid->addWidget(RunProgramCB, 5, 0, 1, 2);
  grid->addWidget(RunProgrEd, 6, 0);
  grid->addWidget(RunBrowseBtn, 6, 1);
  grid->setColumnStretch(0, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  SetLangStr(this);
  MessageTextEd->setPlaceholderText(GetLangStr(MessageHintText));

  SoundFileEd->addItem(WithoutFirstAmpersand(GetLangStr(NoSoundText)));
  SoundFileEd->addItem(WithoutFirstAmpersand(GetLangStr(DefaultSoundText)));
  // The reminder's own file goes before the default one. With neither there are just two lines,
  // and SoundBrowseBtnClick adds the third.
  if (FReminder.FSoundType == 2)
    SoundFileEd->addItem(FReminder.FSoundFile);
  else if (!TReminder::DefaultSoundFile.isEmpty())
    SoundFileEd->addItem(TReminder::DefaultSoundFile);
  SoundFileEd->setCurrentIndex(FReminder.FSoundType == 0 ? 1 : FReminder.FSoundType == 2 ? SoundFileLine : 0);
  MessageCB->setChecked(FReminder.FMessageType > 0);
  // Message type 0 is no message, 1 a message without a text of its own and 2 one with
  // FMessageText, so the edit is filled for type 2 only.
  MessageTextEd->setText(FReminder.FMessageType == 2 ? FReminder.FMessageText : QString());
  EMailCB->setChecked(!FReminder.FEmail.isEmpty());
  // Without an address of its own the reminder is offered the last one used, while the checkbox
  // stays clear.
  EmailEd->setText(EMailCB->isChecked() ? FReminder.FEmail : TReminder::LastReminderEmail);
  RunProgramCB->setChecked(!FReminder.FRunProgram.isEmpty());
  RunProgrEd->setText(FReminder.FRunProgram);

  connect(MessageCB, &QCheckBox::clicked, this, [this] { UpdateBtn(); });
  connect(RunProgramCB, &QCheckBox::clicked, this, [this] { UpdateBtn(); });
  connect(EMailCB, &QCheckBox::clicked, this, [this] { EmailCBClick(); });
  connect(EmailEd, &QLineEdit::textChanged, this, [this] { UpdateBtn(); });
  connect(RunProgrEd, &QLineEdit::textChanged, this, [this] { UpdateBtn(); });
  connect(SoundBrowseBtn, &QPushButton::clicked, this, [this] { SoundBrowseBtnClick(); });
  connect(RunBrowseBtn, &QPushButton::clicked, this, [this] { RunBrowseBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  // setChecked does not emit clicked, and the fields were filled before the connections, so the
  // first state has to be set by hand.
  UpdateBtn();
}

// The sound belongs to the message: without the message its controls are disabled too. OK needs at
// least one action and, when an e-mail is to be sent, an address that IsEmail accepts; this is why
// each edit of the address comes here.
void TRemAdvDialog::UpdateBtn()
{
  const bool message = MessageCB->isChecked();
  SoundFileEd->setEnabled(message);
  SoundBrowseBtn->setEnabled(message);
  MessageTextEd->setEnabled(message);
  EmailEd->setEnabled(EMailCB->isChecked());
  RunProgrEd->setEnabled(RunProgramCB->isChecked());
  RunBrowseBtn->setEnabled(RunProgramCB->isChecked());
  const bool any = message || EMailCB->isChecked() || RunProgramCB->isChecked();
  OKBtn->setEnabled(any && (!EMailCB->isChecked() || IsEmail(EmailEd->text())));
}

// Ticking the e-mail box without a mail account offers the wizard. The account is looked up again
// afterwards, because the wizard may end without one, and the tick stays only if it is there.
// Clearing the box asks nothing.
void TRemAdvDialog::EmailCBClick()
{
  const auto hasAccount = [] { return HasMailAccount && HasMailAccount(); };
  if (EMailCB->isChecked() && !hasAccount())
  {
    // Without a wizard nothing can set an account up: that counts as no.
    bool keep = false;
    if (OnAccountWizard && PromptMessageBox(GetLangStr(SetUpAccountText), GetLangStr(InformationCaptionText),
                                            MB_YESNO | MB_ICONQUESTION) == IDYES)
    {
      OnAccountWizard(this);
      keep = hasAccount();
    }
    EMailCB->setChecked(keep);
  }
  UpdateBtn();
}

void TRemAdvDialog::SoundBrowseBtnClick()
{
  const QString file = ChooseWith(this, SoundFileEd->currentText(), QStringLiteral("*.wav *.mp3"));
  if (file.isEmpty())
    return;
  // The two fixed lines are always there, so a count of 2 means no file line yet and the new one
  // lands at index 2. Otherwise the old file is replaced, which keeps the list at three lines.
  if (SoundFileEd->count() <= SoundFileLine)
    SoundFileEd->addItem(file);
  else
    SoundFileEd->setItemText(SoundFileLine, file);
  SoundFileEd->setCurrentIndex(SoundFileLine);
}

void TRemAdvDialog::RunBrowseBtnClick()
{
  const QString file = ChooseWith(this, RunProgrEd->text(), QString());
  if (!file.isEmpty())
    RunProgrEd->setText(file);
}

void TRemAdvDialog::OKBtnClick()
{
  const int line = SoundFileEd->currentIndex();
  FReminder.SetSoundType(line == 1 ? 0 : line == SoundFileLine ? 2 : 1);
  // The file is stored even when another line is selected, so a browsed file is not lost with the
  // choice of no sound or the default sound.
  if (SoundFileEd->count() > SoundFileLine)
    FReminder.SetSoundFile(SoundFileEd->itemText(SoundFileLine));
  const bool message = MessageCB->isChecked();
  FReminder.SetMessageType(!message ? 0 : MessageTextEd->text().isEmpty() ? 1 : 2);
  FReminder.SetMessageText(MessageTextEd->text());
  // An unticked action is stored as an empty string, which is how the constructor recognises it as
  // off the next time.
  FReminder.SetEmail(EMailCB->isChecked() ? EmailEd->text() : QString());
  FReminder.SetRunProgram(RunProgramCB->isChecked() ? RunProgrEd->text() : QString());
  TReminder::DefaultSoundType = FReminder.FSoundType;
  // Empty values do not overwrite the defaults: a reminder without a file or an address leaves the
  // last ones on offer.
  if (!FReminder.FSoundFile.isEmpty())
    TReminder::DefaultSoundFile = FReminder.FSoundFile;
  if (!FReminder.FEmail.isEmpty())
    TReminder::LastReminderEmail = FReminder.FEmail;
}

bool ShowRemAdv(QWidget* owner, TReminder& reminder)
{
  TRemAdvDialog dialog(owner, reminder);
  return dialog.ShowParentModal() == IDOK;
}
