#include "sync/ui/SyncWizardDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ThreadParam.h"
#include "sync/threads/SyncThreadList.h"

namespace
{
constexpr int NextText = /*lang*/ 15;
constexpr int FinishText = /*lang*/ 16;
constexpr int BackText = /*lang*/ 4660;
constexpr int CancelText = /*lang*/ 11;
constexpr int URLLabelText = /*lang*/ 4214;
constexpr int LoginLabelText = /*lang*/ 97;
constexpr int PasswordLabelText = /*lang*/ 91;
constexpr int NameLabelText = /*lang*/ 4211;
constexpr int OnStartText = /*lang*/ 4209;
constexpr int OnExitText = /*lang*/ 4210;
constexpr int RunEveryText = /*lang*/ 4223;
constexpr int MinutesText = /*lang*/ 1409;
constexpr int SyncNowText = /*lang*/ 4225;
constexpr int NothingYetText = /*lang*/ 4227;

constexpr TItemTypes Contacts = ItemTypeBit(itContact);
constexpr TItemTypes Notes = ItemTypeBit(itNote);
constexpr TItemTypes Events = ItemTypeBit(itTask);
constexpr TItemTypes ToDos = ItemTypeBit(itToDo);
constexpr TItemTypes Passwords = ItemTypeBit(itPassEntry);
}  // namespace

TItemTypes SyncTypeKinds(TSyncType SyncType)
{
  switch (SyncType)
  {
    case stGoogle:
      return Contacts | Notes | Events | ToDos | Passwords;
    case stOutlookCom:
    case stExchange:
    case stOutlook:
    case stPPC:
    case stPalm:
    case stSyncML:
    case stMobical:
    case stMemotoo:
      return Contacts | Notes | Events | ToDos;
    case stMSToDo:
      return ToDos;
    case stiCloud:
    case stFunambol:
    case stAOL:
      return Contacts | Events;
    case stiPhone:
      return Contacts | Events | ToDos | Passwords;
    case stAndroid:
    case stOwnCloud:
    case stZELKCloud:
    case stZELKServer:
      return Contacts | Notes | Events | ToDos | Passwords;
    case stCalDav:
    case stYahoo:
    case stGoo:
    case stiCalFeed:
      return Events | ToDos;
    case stCardDav:
      return Contacts;
    case stToodledo:
      return Notes | ToDos;
    case stEgroupware:
      return Contacts | Events | ToDos;
    case stHighRise:
      return Contacts | ToDos;
    case stBackPack:
      return Events;
    default:
      return 0;
  }
}

bool SyncWizardOffers(TSyncType SyncType)
{
  return SyncType == stOwnCloud;
}

TSyncWizardDialog::TSyncWizardDialog(TDB& DB, TSyncType SyncType, int OnlyType, QWidget* owner)
  : TCloudFrameDialog(owner, true), FDB(DB), FSyncType(SyncType)
{
  setObjectName("SyncWizardDialog");
  SetTitle(GetSyncName(SyncType));
  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");

  // 0: the kinds and the server.
  auto* kinds = new QWidget(Pages);
  auto* kindsLayout = new QVBoxLayout(kinds);
  kindsLayout->setContentsMargins(0, 0, 0, 0);
  URLEd = NewCloudEdit(kinds, "URLEd");
  LoginEd = NewCloudEdit(kinds, "LoginEd");
  PassEd = NewCloudEdit(kinds, "PassEd");
  PassEd->setEchoMode(QLineEdit::Password);
  kindsLayout->addWidget(NewLangLabel(kinds, URLLabelText, URLEd));
  kindsLayout->addWidget(URLEd);
  kindsLayout->addWidget(NewLangLabel(kinds, LoginLabelText, LoginEd));
  kindsLayout->addWidget(LoginEd);
  kindsLayout->addWidget(NewLangLabel(kinds, PasswordLabelText, PassEd));
  kindsLayout->addWidget(PassEd);
  kindsLayout->addSpacing(SPix(this, 8));
  Kinds.Make(kinds, kindsLayout);
  const TItemTypes offered = SyncTypeKinds(SyncType);
  const TItemTypes ticked = OnlyType < 0 ? offered : (offered & ItemTypeBit(TItemType(OnlyType)));
  Kinds.Set(ticked, true);
  const std::pair<QCheckBox*, TItemTypes> boxes[] = {
    {Kinds.TasksCB, Events}, {Kinds.ToDosCB, ToDos}, {Kinds.NotesCB, Notes}, {Kinds.ContCB, Contacts}, {Kinds.PassCB, Passwords}};
  for (const auto& [box, kind] : boxes)
    if (!box->isHidden() && (offered & kind) == 0)
    {
      box->hide();
      box->setChecked(false);
    }
  kindsLayout->addStretch();
  Pages->addWidget(kinds);

  // 1: the name and the schedule.
  auto* finish = new QWidget(Pages);
  auto* finishLayout = new QVBoxLayout(finish);
  finishLayout->setContentsMargins(0, 0, 0, 0);
  NameEd = NewCloudEdit(finish, "NameEd");
  finishLayout->addWidget(NewLangLabel(finish, NameLabelText, NameEd));
  finishLayout->addWidget(NameEd);
  OnStartCB = NewLangCheckBox(finish, "OnStartCB", OnStartText);
  OnExitCB = NewLangCheckBox(finish, "OnExitCB", OnExitText);
  RunEveryCB = NewLangCheckBox(finish, "RunEveryCB", RunEveryText);
  RunEveryUD = new QSpinBox(finish);
  RunEveryUD->setObjectName("RunEveryUD");
  RunEveryUD->setRange(0, 1000);
  // An interval of 0 shows an empty box.
  RunEveryUD->setSpecialValueText(QStringLiteral(" "));
  RunEveryUD->setValue(10);
  for (QCheckBox* box : {OnStartCB, OnExitCB, RunEveryCB})
    box->setChecked(true);
  finishLayout->addWidget(OnStartCB);
  finishLayout->addWidget(OnExitCB);
  auto* every = new QHBoxLayout;
  every->addWidget(RunEveryCB);
  every->addWidget(RunEveryUD);
  every->addWidget(NewLangLabel(finish, MinutesText));
  every->addStretch();
  finishLayout->addLayout(every);
  finishLayout->addWidget(Kinds.LocalAccCB);
  SyncNowCB = NewLangCheckBox(finish, "SyncNowCB", SyncNowText);
  SyncNowCB->setChecked(true);
  finishLayout->addWidget(SyncNowCB);
  NothingLab = NewLangLabel(finish, NothingYetText);
  NothingLab->setObjectName("NothingLab");
  NothingLab->setWordWrap(true);
  finishLayout->addWidget(NothingLab);
  finishLayout->addStretch();
  connect(RunEveryCB, &QCheckBox::clicked, this, [this] {
    if (RunEveryCB->isChecked() && RunEveryUD->value() == 0)
      RunEveryUD->setValue(1);
    else if (!RunEveryCB->isChecked())
      RunEveryUD->setValue(0);
  });
  connect(RunEveryUD, &QSpinBox::valueChanged, this, [this](int value) { RunEveryCB->setChecked(value > 0); });
  Pages->addWidget(finish);

  PrevBtn = new TCloudButton(this, "PrevBtn", BackText, true);
  NextBtn = new TCloudButton(this, "NextBtn", NextText, false);
  NextBtn->setDefault(true);
  CancelBtn = new TCloudButton(this, "CancelBtn", CancelText, true);
  auto* layout = new QVBoxLayout(this);
  const int margin = SPix(this, 24);
  layout->setContentsMargins(margin, StripHeight() + SPix(this, 8), margin, margin);
  layout->addWidget(Pages, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PrevBtn);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addWidget(NextBtn);
  layout->addSpacing(SPix(this, 12));
  layout->addLayout(buttons);
  setFixedSize(SPix(this, 440), SPix(this, 480));

  connect(NextBtn, &QPushButton::clicked, this, &TSyncWizardDialog::NextBtnClick);
  connect(PrevBtn, &QPushButton::clicked, this, &TSyncWizardDialog::PrevBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  for (TEdit* edit : {URLEd, LoginEd, NameEd})
    connect(edit, &QLineEdit::textChanged, this, &TSyncWizardDialog::UpdateBtn);
  for (QCheckBox* box : {Kinds.TasksCB, Kinds.ToDosCB, Kinds.NotesCB, Kinds.ContCB, Kinds.PassCB})
    connect(box, &QCheckBox::toggled, this, &TSyncWizardDialog::UpdateBtn);
  SetLangStr(this);
  UpdateBtn();
}

// The profile starts only now, so that it never runs beside the wizard.
TSyncWizardDialog::~TSyncWizardDialog()
{
  if (FRunOnClose && FidThreadParam != 0)
  {
    RunThread(FDB, FidThreadParam);
    ThreadsUpdate();
  }
}

int TSyncWizardDialog::PageIndex() const
{
  return Pages->currentIndex();
}

TItemTypes TSyncWizardDialog::GetItemTypes() const
{
  TItemTypes types = Kinds.ItemTypes() & SyncTypeKinds(FSyncType);
  if (FSyncType == stMSToDo)
    types |= ToDos;
  return types;
}

void TSyncWizardDialog::showEvent(QShowEvent* event)
{
  TCloudFrameDialog::showEvent(event);
  if (PageIndex() == 0)
    URLEd->setFocus();
}

void TSyncWizardDialog::UpdateBtn()
{
  const int page = PageIndex();
  PrevBtn->setVisible(page > 0);
  const bool last = page == Pages->count() - 1;
  NextBtn->setText(GetLangStr(last ? FinishText : NextText));
  if (page == 0)
    NextBtn->setEnabled(!URLEd->text().trimmed().isEmpty() && !LoginEd->text().isEmpty() && GetItemTypes() != 0);
  else
    NextBtn->setEnabled(!NameEd->text().trimmed().isEmpty());
  NothingLab->setVisible(GetItemTypes() == 0);
}

void TSyncWizardDialog::NextBtnClick()
{
  if (!NextBtn->isEnabled())
    return;
  if (PageIndex() == Pages->count() - 1)
  {
    SetSyncParam();
    return;
  }
  Pages->setCurrentIndex(PageIndex() + 1);
  if (NameEd->text().isEmpty())
    NameEd->setText(LoginEd->text());
  NameEd->setFocus();
  UpdateBtn();
}

void TSyncWizardDialog::PrevBtnClick()
{
  if (PageIndex() > 0)
  {
    Pages->setCurrentIndex(PageIndex() - 1);
    URLEd->setFocus();
    UpdateBtn();
  }
}

void TSyncWizardDialog::SetSyncParam()
{
  TThreadParamList List(FDB);
  TThreadParam* Profile = List.AddNew();
  Profile->SetSyncType(FSyncType);
  Profile->SetName(NameEd->text().trimmed());
  Profile->SetItemTypes(GetItemTypes());
  Profile->SetURL(URLEd->text().trimmed());
  Profile->SetLogin(LoginEd->text());
  Profile->SetPassword(PassEd->text());
  Profile->SetDirection(sd2Way);
  Profile->SetRun(TThreadRuns((OnStartCB->isChecked() ? ThreadRunBit(trOnStart) : 0) |
                              (OnExitCB->isChecked() ? ThreadRunBit(trOnExit) : 0)));
  Profile->SetRunEvery(RunEveryUD->value());
  Profile->FParams.SetValue(QStringLiteral("SyncCalendars"), Kinds.LocalAccount() ? QStringLiteral("0") : QStringLiteral("1"));
  List.Store(false);
  FidThreadParam = Profile->FidThreadParam;
  FRunOnClose = SyncNowCB->isChecked();
  done(IDOK);
}

bool SynchrWizard(TDB& DB, TSyncType SyncType, int OnlyType)
{
  if (!SyncWizardOffers(SyncType))
    return false;
  TSyncWizardDialog wizard(DB, SyncType, OnlyType, ApplicationMainForm());
  return wizard.ShowParentModal() == IDOK;
}
