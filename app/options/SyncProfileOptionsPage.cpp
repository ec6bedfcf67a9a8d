/*
 * Shows and edits one sync profile at a time. LoadProfile fills the widgets and keeps the profile
 * in FParam for the phone buttons and the timer; StoreProfile writes the widgets into the profile
 * it is given. Edits live in the widgets until then, so they must be stored before another profile
 * is loaded. Pausing and unpairing do not wait for that: they go straight to the running phone
 * servers. For a phone profile a timer keeps the line about listening servers current.
 */
#include "app/options/SyncProfileOptionsPage.h"

#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "mobile/protocol/PhoneListeners.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/ThreadParam.h"
#include "sync/ui/SyncWizardDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
constexpr int DeleteProfileText = /*lang*/ 4226;
constexpr int KeepAttachmentsText = /*lang*/ 4662;
// The profile value that keeps the entries' attachments out of the cloud when it is "0".
const QString PassAttachmentsValue = QStringLiteral("PassAttachments");
constexpr int ListeningText = /*lang*/ 16930;
constexpr int NotListeningText = /*lang*/ 16931;
constexpr int PauseText = /*lang*/ 16932;
constexpr int UnpairText = /*lang*/ 16933;
constexpr int PairAgainText = /*lang*/ 16934;

// Two sync types count as phones. Null gives false, so callers may ask before a profile is loaded.
bool IsPhone(const TThreadParam* Param)
{
  return Param && (Param->FSyncType == stiPhone || Param->FSyncType == stAndroid);
}
}  // namespace

TSyncProfileOptionsPage::TSyncProfileOptionsPage(TOptionsState& state) : TOptionsPage(state)
{
  SyncLoginEd = new QLineEdit(this);
  SyncLoginEd->setObjectName("SyncLoginEd");
  SyncPassEd = new QLineEdit(this);
  SyncPassEd->setObjectName("SyncPassEd");
  SyncPassEd->setEchoMode(QLineEdit::Password);
  OnStartCB = NewCheckBox("OnStartCB", /*lang*/ 4209);
  OnExitCB = NewCheckBox("OnExitCB", /*lang*/ 4210);
  RunEveryCB = NewCheckBox("RunEveryCB", /*lang*/ 4223);
  RunEveryUD = NewSpinBox("RunEveryUD", 0, 1000);
  PassAttachCB = NewCheckBox("PassAttachCB", KeepAttachmentsText);
  SyncDeleteBtn = NewButton("SyncDeleteBtn", DeleteProfileText);
  ListenLbl = new QLabel(this);
  ListenLbl->setObjectName("ListenLbl");
  ListenLbl->setWordWrap(true);
  ListenLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
  PhonePauseCB = NewCheckBox("PhonePauseCB", PauseText);
  UnpairBtn = NewButton("UnpairBtn", UnpairText);
  PairAgainBtn = NewButton("PairAgainBtn", PairAgainText);
  // A server opens or closes on its own thread: the line follows it while the page shows.
  FListenTimer = new QTimer(this);
  FListenTimer->setInterval(500);
  connect(FListenTimer, &QTimer::timeout, this, [this] { UpdateListening(); });
  // LoadProfile sets this box too, and without the test showing a profile would store the pause
  // setting. A click is stored at once and is not part of the profile.
  connect(PhonePauseCB, &QCheckBox::toggled, this, [this](bool checked) {
    if (FState.Loading)
      return;
    TPhoneListeners::Instance().StorePaused(checked);
    UpdateListening();
  });
  connect(UnpairBtn, &QPushButton::clicked, this, [this] { Unpair(); });
  connect(PairAgainBtn, &QPushButton::clicked, this, [this] {
    if (!IsPhone(FParam) || !FState.DB)
      return;
    // The phone paired so far is turned away from now on, whether another is paired or not.
    Unpair();
    // Unpair has switched its button off; it comes back on only when a new phone was paired. The
    // id is then kept until TakePairedAgain collects it, and pairing twice adds it twice.
    if (PairPhoneAgain(*FState.DB, *FParam, this))
    {
      UnpairBtn->setEnabled(true);
      FPairedAgain.push_back(FParam->FidThreadParam);
    }
    Changed();
    UpdateListening();
  });
  LinkBoxAndValue(RunEveryCB, RunEveryUD, 60);
  for (QLineEdit* edit : {SyncLoginEd, SyncPassEd})
    connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
  for (QCheckBox* box : {OnStartCB, OnExitCB, PassAttachCB})
    connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
  connect(SyncDeleteBtn, &QPushButton::clicked, this, [this] {
    // An unset std::function throws when called, and the dialog may not have set this one.
    if (OnDelete)
      OnDelete();
  });
  auto* form = new QFormLayout;
  form->addRow(NewLabel(/*lang*/ 97), SyncLoginEd);
  form->addRow(NewLabel(/*lang*/ 91), SyncPassEd);
  auto* every = new QHBoxLayout;
  every->addWidget(RunEveryCB);
  every->addWidget(RunEveryUD);
  every->addWidget(NewLabel(/*lang*/ 1409));
  every->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OnStartCB);
  layout->addWidget(OnExitCB);
  layout->addLayout(every);
  layout->addWidget(PassAttachCB);
  layout->addWidget(ListenLbl);
  layout->addWidget(PhonePauseCB);
  auto* pairing = new QHBoxLayout;
  pairing->addWidget(UnpairBtn);
  pairing->addWidget(PairAgainBtn);
  pairing->addStretch();
  layout->addLayout(pairing);
  layout->addStretch();
  layout->addWidget(SyncDeleteBtn, 0, Qt::AlignLeft);
}

// The profile must not be null and must stay alive while shown, since the pointer is kept and the
// timer reads through it twice a second.
void TSyncProfileOptionsPage::LoadProfile(TThreadParam* param)
{
  const bool wasSetting = FState.Loading;
  FState.Loading = true;
  SyncLoginEd->setText(param->FLogin);
  SyncPassEd->setText(param->FPassword);
  OnStartCB->setChecked(param->FRun & ThreadRunBit(trOnStart));
  OnExitCB->setChecked(param->FRun & ThreadRunBit(trOnExit));
  // Kept within the spin box's range: -5 shows as 0 and 5000 as 1000. An interval of 0 means no
  // repeated run, so the box is ticked from 1 on.
  RunEveryUD->setValue(std::clamp(param->FRunEvery, 0, 1000));
  RunEveryCB->setChecked(param->FRunEvery > 0);
  // The sense is reversed: the box says that attachments are kept back, the value that they are
  // passed. "0" ticks it.
  PassAttachCB->setChecked(param->FParams.Value(PassAttachmentsValue) == QLatin1String("0"));
  PassAttachCB->setVisible(param->FSyncType == stOwnCloud || param->FSyncType == stZELKCloud);
  // Must be set before UpdateListening below, which picks the servers by this profile.
  FParam = param;
  const bool phone = IsPhone(param);
  for (QWidget* widget : {static_cast<QWidget*>(ListenLbl), static_cast<QWidget*>(PhonePauseCB),
                          static_cast<QWidget*>(UnpairBtn), static_cast<QWidget*>(PairAgainBtn)})
    widget->setVisible(phone);
  // One setting for all phone servers, whichever profile is shown.
  PhonePauseCB->setChecked(TPhoneListeners::Instance().Paused());
  // An id of blanks alone counts as no phone, and there is nothing to unpair.
  UnpairBtn->setEnabled(phone && !param->FParams.Value(QString::fromLatin1(PhoneProfile::DeviceIDKey)).trimmed().isEmpty());
  UpdateListening();
  if (phone)
    FListenTimer->start();
  else
    FListenTimer->stop();
  FState.Loading = wasSetting;
}

// Clears the phone's id in the profile itself, as StoreProfile does not touch that value, and
// tells the running server, which would otherwise not learn of it from here.
void TSyncProfileOptionsPage::Unpair()
{
  if (!IsPhone(FParam))
    return;
  FParam->FParams.SetValue(QString::fromLatin1(PhoneProfile::DeviceIDKey), QString());
  TPhoneListeners::Instance().Unpair(FParam->FidThreadParam);
  UnpairBtn->setEnabled(false);
  Changed();
}

// Writes one line for each listening server that belongs to the shown profile, so two servers give
// two lines; with none, the text says so.
void TSyncProfileOptionsPage::UpdateListening()
{
  if (!IsPhone(FParam))
    return;
  QStringList lines;
  // Addresses and port go into a single arg call, so a percent sign in an address is not taken for
  // a placeholder.
  for (const TPhoneListeners::TListener& listener : TPhoneListeners::Instance().Listening())
    if (listener.idThread == FParam->FidThreadParam)
      lines << GetLangStr(ListeningText).arg(listener.Addresses.join(QStringLiteral(", ")), QString::number(listener.Port));
  ListenLbl->setText(lines.isEmpty() ? GetLangStr(NotListeningText) : lines.join(QLatin1Char('\n')));
}

// Writes to the profile passed in, which need not be the one shown last. Item types and direction
// have no widget here and get the same values each time: password entries, both ways.
void TSyncProfileOptionsPage::StoreProfile(TThreadParam* param)
{
  param->SetLogin(SyncLoginEd->text());
  param->SetPassword(SyncPassEd->text());
  param->SetItemTypes(ItemTypeBit(itPassEntry));
  // Built from zero, so the stored runs hold just what the two boxes say.
  TThreadRuns runs = 0;
  if (OnStartCB->isChecked())
    runs |= ThreadRunBit(trOnStart);
  if (OnExitCB->isChecked())
    runs |= ThreadRunBit(trOnExit);
  param->SetRun(runs);
  // The number alone is stored, without asking its box; 0 is what LoadProfile reads as off.
  param->SetRunEvery(RunEveryUD->value());
  param->SetDirection(sd2Way);
  // Reversed as in LoadProfile: a ticked box stores "0". It is written for all profile types, also
  // where the box is hidden.
  param->FParams.SetValue(PassAttachmentsValue, PassAttachCB->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
}
