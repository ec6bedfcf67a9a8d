#include "sync/ui/SyncWizardDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "foundation/core/Prompt.h"
#include "foundation/core/StockIcon.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ComboLoaders.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/InputTextDialog.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "mobile/android/ASAnnounceThread.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/iphone/iPhoneServer.h"
#include "mobile/protocol/PhoneProfile.h"
#include "sync/cloud/CloudAccount.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "sync/threads/SyncThreadList.h"

namespace
{
constexpr int URLLabelText = /*lang*/ 6855;
constexpr int LoginLabelText = /*lang*/ 97;
constexpr int PasswordLabelText = /*lang*/ 91;
constexpr int NameLabelText = /*lang*/ 405;
constexpr int SyncNowText = /*lang*/ 1205;
constexpr int NothingYetText = /*lang*/ 4227;
constexpr int iPhonePairText = /*lang*/ 4222;
constexpr int PortCaptionText = /*lang*/ 4252;
constexpr int PortPromptText = /*lang*/ 4253;
constexpr int PortRangeText = /*lang*/ 4257;
constexpr int PortNotOpenedText = /*lang*/ 4258;
const QString ChangePortLink = QStringLiteral("ChangePort");
constexpr int PairQuestionText = /*lang*/ 4238;
constexpr int PairCaptionText = /*lang*/ 4244;
constexpr int PhoneGoneText = /*lang*/ 4239;
constexpr int ProtocolLimitsText = /*lang*/ 4240;
constexpr int AndroidPairText = /*lang*/ 4263;
constexpr int AndroidQuestionText = /*lang*/ 4266;
constexpr int CompNameLabelText = /*lang*/ 4264;
constexpr int AddressesLabelText = /*lang*/ 4265;
constexpr int AndroidFindText = /*lang*/ 4267;
constexpr int AndroidNetworkText = /*lang*/ 4268;
constexpr int DirectionText = /*lang*/ 4224;
constexpr int AttachmentsText = /*lang*/ 4225;
constexpr int AndroidRunsText = /*lang*/ 4228;
constexpr int AndroidSyncText = /*lang*/ 4229;

constexpr int DateFromText = /*lang*/ 4296;
constexpr int DateToText = /*lang*/ 4297;
// The defaults: a month back, and every event ahead.
constexpr int DateFromDefault = 0;
constexpr int DateToDefault = 3;
const QString DateRangeFromKey = QStringLiteral("DateRangeFrom");
const QString DateRangeToKey = QStringLiteral("DateRangeTo");
const QString CalendarKey = QStringLiteral("idCalendar");

// The calendars' entries: accounts as headers, calendars behind their colours.
class TCalendarsDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    ToDoListsComboBoxDrawItem(painter, option, index);
  }
};

constexpr int PhonePasswordWarningText = /*lang*/ 4256;
constexpr int EncryptionNoteText = /*lang*/ 4639;
// The captions of the pages in the step list.
constexpr int StepTexts[] = {/*lang*/ 4232, /*lang*/ 4233, /*lang*/ 4234};

// Draws the step list's entries: the current page's with the arrow, later ones in grey.
class TStepDelegate : public QStyledItemDelegate
{
public:
  TStepDelegate(QListWidget* List, const QStackedWidget* Pages)
    : QStyledItemDelegate(List), FList(List), FPages(Pages), FArrow(StockIcon("step-arrow"))
  {
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    WizardDrawStepItems(*painter, FList, index.row(), FPages->currentIndex(), option.rect, FArrow);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    return {QStyledItemDelegate::sizeHint(option, index).width(), SPix(FList, 26)};
  }

private:
  QListWidget* FList;
  const QStackedWidget* FPages;
  QIcon FArrow;
};

// The text with its placeholder filled in; without one the value follows the text.
QString FillIn(QString Text, const QString& Placeholder, const QString& Value)
{
  if (Text.contains(Placeholder))
    return Text.replace(Placeholder, Value);
  return Text + ' ' + Value;
}

// Direction n (0 both ways, 1 and 2 one way) with the peer's name; the one-way captions are cut
// before their note in brackets.
QString DirectionCaption(int Index, const QString& Peer)
{
  QString caption = GetLangSubStr(DirectionText, Index);
  if (Index > 0 && caption.contains('('))
    caption.truncate(caption.indexOf('('));
  return FormatText(caption.trimmed(), {Peer, Peer});
}

// A busy port moves on to the next; when every one is busy the server stays stopped and its port
// is one past the last tried, which the pairing text then shows.
template <class TServer, class TStart>
void StartOnFreePort(TServer& Server, uint16_t FirstPort, TStart Start)
{
  uint16_t port = FirstPort;
  for (; port < FirstPort + PhonePortTries; ++port)
  {
    Server.SetPort(port);
    try
    {
      Start();
      return;
    }
    catch (const Exception&)
    {
    }
  }
  Server.SetPort(port);
}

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

TItemTypes SyncWizardKinds(TSyncType SyncType)
{
  const TItemTypes Kinds = SyncTypeKinds(SyncType);
  return SyncType == stOwnCloud || SyncType == stZELKCloud ? Kinds & CloudItemTypes() : Kinds;
}

bool SyncWizardShowsDateRange(TSyncType SyncType)
{
  switch (SyncType)
  {
    case stGoogle:
    case stCalDav:
    case stiPhone:
    case stAndroid:
    case stOwnCloud:
    case stOutlookCom:
    case stExchange:
      return true;
    default:
      return false;
  }
}

bool SyncWizardShowsCalendars(TSyncType SyncType)
{
  return SyncType == stOutlook || SyncType == stAndroid;
}

bool SyncWizardOffers(TSyncType SyncType)
{
  return SyncType == stOwnCloud || SyncType == stiPhone || SyncType == stAndroid;
}

TSyncWizardDialog::TSyncWizardDialog(TDB& DB, TSyncType SyncType, int OnlyType, QWidget* owner)
  : TWizardFrameDialog(owner), FDB(DB), FSyncType(SyncType)
{
  setObjectName("SyncWizardDialog");
  SetTitle(GetSyncName(SyncType));
  CreateKindsPage(OnlyType);
  CreatePairingPage();
  CreateFinishPage();
  CreateStepList();
  ArrangeWindow();
  ConnectCommands();
  SetLangStr(this);
  FitStepList();
  UpdateBtn();
}

TSyncWizardDialog::TSyncWizardDialog(TDB& DB, TThreadParam& Paired, QWidget* owner)
  : TSyncWizardDialog(DB, Paired.FSyncType, -1, owner)
{
  FPairAgain = &Paired;
  NameEd->setText(Paired.FName);
  // Straight to the pairing page, whose server starts at once.
  NextBtnClick();
}

// Page 0: the kinds, only OnlyType's ticked when one is given, and the server.
void TSyncWizardDialog::CreateKindsPage(int OnlyType)
{
  QVBoxLayout* kindsLayout;
  QWidget* kinds = NewPage(kindsLayout);
  URLEd = AddField(kinds, kindsLayout, "URLEd", URLLabelText);
  // Login and password side by side: the page also holds a box for every kind, the events' range
  // and the note of what the server can read, and still fits a screen 768 pixels high at 150 %.
  auto* credentials = new QHBoxLayout;
  auto* loginColumn = new QVBoxLayout;
  auto* passwordColumn = new QVBoxLayout;
  credentials->addLayout(loginColumn);
  credentials->addLayout(passwordColumn);
  kindsLayout->addLayout(credentials);
  LoginEd = AddField(kinds, loginColumn, "LoginEd", LoginLabelText);
  PassEd = AddField(kinds, passwordColumn, "PassEd", PasswordLabelText);
  PassEd->setEchoMode(QLineEdit::Password);
  FFirstField = URLEd;
  kindsLayout->addSpacing(SPix(this, 8));
  const TItemTypes offered = SyncWizardKinds(FSyncType);
  Kinds.Make(kinds, kindsLayout, offered);
  CreateEventsPanel(kinds, kindsLayout);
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
  if (!IsPhone())
  {
    // What the server can read, in plain words, before the profile exists.
    QLabel* Encryption = NewLangLabel(kinds, EncryptionNoteText);
    Encryption->setObjectName("EncryptionLbl");
    Encryption->setWordWrap(true);
    kindsLayout->addSpacing(SPix(this, 4));
    kindsLayout->addWidget(Encryption);
  }
  kindsLayout->addStretch();
  if (IsPhone())
  {
    for (TEdit* edit : {URLEd, LoginEd, PassEd})
      edit->hide();
    for (QLabel* label : kinds->findChildren<QLabel*>())
      if (label->buddy() == URLEd || label->buddy() == LoginEd || label->buddy() == PassEd)
        label->hide();
    // A phone exchanges what the boxes show and nothing else, so that an unticked password box
    // leaves a profile that says it exchanges nothing yet.
    for (const auto& [box, kind] : boxes)
      if (box->isHidden())
        box->setChecked(false);
    // Opt-in: ticked only after the warning.
    Kinds.PassCB->setChecked(false);
    connect(Kinds.PassCB, &QCheckBox::clicked, this, &TSyncWizardDialog::PassCBClick);
  }
}

// The date range and the calendar box sit right under the events box.
void TSyncWizardDialog::CreateEventsPanel(QWidget* Page, QVBoxLayout* Layout)
{
  TasksParamPan = new QWidget(Page);
  TasksParamPan->setObjectName("TasksParamPan");
  auto* paramLayout = new QVBoxLayout(TasksParamPan);
  paramLayout->setContentsMargins(SPix(this, 20), 0, 0, SPix(this, 4));
  auto* rangeLayout = new QHBoxLayout;
  // One entry per choice of days, whatever the translation holds: an index is always a choice.
  const std::tuple<QComboBox**, int, int> ranges[] = {{&DateFromCB, DateFromText, int(std::size(DateRangeFromDays))},
                                                      {&DateToCB, DateToText, int(std::size(DateRangeToDays))}};
  for (const auto& [combo, text, count] : ranges)
  {
    *combo = new QComboBox(TasksParamPan);
    for (int i = 0; i < count; ++i)
      (*combo)->addItem(GetLangSubStr(text, i));
    rangeLayout->addWidget(*combo);
  }
  DateFromCB->setObjectName("DateFromCB");
  DateToCB->setObjectName("DateToCB");
  DateFromCB->setCurrentIndex(DateFromDefault);
  DateToCB->setCurrentIndex(DateToDefault);
  rangeLayout->addStretch();
  paramLayout->addLayout(rangeLayout);
  CalendarsCB = new QComboBox(TasksParamPan);
  CalendarsCB->setObjectName("CalendarsCB");
  CalendarsCB->setItemDelegate(new TCalendarsDelegate(CalendarsCB));
  paramLayout->addWidget(CalendarsCB);
  connect(CalendarsCB, &QComboBox::activated, this, &TSyncWizardDialog::CalendarsCBSelect);
  CalendarsCB->setVisible(SyncWizardShowsCalendars(FSyncType));
  if (SyncWizardShowsCalendars(FSyncType))
    LoadCalendars();
  // Without the events box there are no events to limit.
  TasksParamPan->setVisible(SyncWizardShowsDateRange(FSyncType) && !Kinds.TasksCB->isHidden());
  Layout->insertWidget(Layout->indexOf(Kinds.TasksCB) + 1, TasksParamPan);
  // Tab reaches them right after the events box, as they are laid out, not after the last box.
  QWidget::setTabOrder(Kinds.TasksCB, DateFromCB);
  QWidget::setTabOrder(DateFromCB, DateToCB);
  QWidget::setTabOrder(DateToCB, CalendarsCB);
}

void TSyncWizardDialog::LoadCalendars()
{
  const int32_t selected = GetDefaultCalendar(FDB, 1, false);
  TCalendarList calendars(FDB);
  calendars.LoadAll();
  QList<TComboToDoList> offered;
  for (int i = 0; i < calendars.Count(); ++i)
  {
    const TCalendar* calendar = calendars.Items(i);
    // The phone's events are written into it: only a writable ordinary calendar takes them.
    if (calendar->GetReadOnly() || calendar->GetCalendarType() != ctTasks)
      continue;
    offered.append({static_cast<int32_t>(calendar->GetidItem()), calendar->GetName(), calendar->GetidAccount(),
                    GetAccountName(FDB, calendar->GetidAccount(), itTask), static_cast<TColor>(calendar->GetColor())});
  }
  // Accounts in id order, so that the vault's own calendars come first.
  std::stable_sort(offered.begin(), offered.end(),
                   [](const TComboToDoList& a, const TComboToDoList& b) { return a.AccountId < b.AccountId; });
  CalendarsCB->clear();
  LoadToDoLists(CalendarsCB, offered, selected);
}

void TSyncWizardDialog::CalendarsCBSelect()
{
  // An account's header is no calendar: the calendar below it is meant.
  if (!CalendarsCB->currentData().isValid() && CalendarsCB->currentIndex() + 1 < CalendarsCB->count())
    CalendarsCB->setCurrentIndex(CalendarsCB->currentIndex() + 1);
}

// Page 1: pairing the phone.
void TSyncWizardDialog::CreatePairingPage()
{
  QVBoxLayout* pairingLayout;
  QWidget* pairing = NewPage(pairingLayout);
  TagText2 = new QLabel(pairing);
  TagText2->setObjectName("TagText2");
  TagText2->setWordWrap(true);
  // Its links (the iPhone's port) are followed by a click, or by Tab and Enter.
  TagText2->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(TagText2, &QLabel::linkActivated, this, &TSyncWizardDialog::TagText2URLClick);
  pairingLayout->addWidget(TagText2);
  // Where an Android device that does not find the computer by itself connects to.
  AndrPan = new QWidget(pairing);
  AndrPan->setObjectName("AndrPan");
  auto* androidLayout = new QVBoxLayout(AndrPan);
  androidLayout->setContentsMargins(0, SPix(this, 8), 0, 0);
  AndrCompNameEd = NewCloudEdit(AndrPan, "AndrCompNameEd");
  AndrIPsEd = NewCloudEdit(AndrPan, "AndrIPsEd");
  for (TEdit* edit : {AndrCompNameEd, AndrIPsEd})
    edit->setReadOnly(true);
  androidLayout->addWidget(NewLangLabel(AndrPan, CompNameLabelText, AndrCompNameEd));
  androidLayout->addWidget(AndrCompNameEd);
  androidLayout->addWidget(NewLangLabel(AndrPan, AddressesLabelText, AndrIPsEd));
  androidLayout->addWidget(AndrIPsEd);
  TagText3 = NewLangLabel(AndrPan, AndroidFindText);
  TagText3->setObjectName("TagText3");
  TagText4 = NewLangLabel(AndrPan, AndroidNetworkText);
  TagText4->setObjectName("TagText4");
  for (QLabel* label : {TagText3, TagText4})
  {
    label->setWordWrap(true);
    androidLayout->addSpacing(SPix(this, 8));
    androidLayout->addWidget(label);
  }
  AndrPan->setVisible(FSyncType == stAndroid);
  pairingLayout->addWidget(AndrPan);
  // What the phone's protocol does not protect, said before anything is paired.
  LimitsLab = NewLangLabel(pairing, ProtocolLimitsText);
  LimitsLab->setObjectName("LimitsLab");
  LimitsLab->setWordWrap(true);
  pairingLayout->addSpacing(SPix(this, 8));
  pairingLayout->addWidget(LimitsLab);
  pairingLayout->addStretch();
}

// Page 2: the name and the schedule.
void TSyncWizardDialog::CreateFinishPage()
{
  QVBoxLayout* finishLayout;
  QWidget* finish = NewPage(finishLayout);
  NameEd = AddField(finish, finishLayout, "NameEd", NameLabelText);
  // Both ways is the only direction this build syncs; the one-way ones are shown, not offered.
  DirectionPan = new QWidget(finish);
  DirectionPan->setObjectName("DirectionPan");
  auto* directionLayout = new QVBoxLayout(DirectionPan);
  directionLayout->setContentsMargins(0, SPix(this, 4), 0, SPix(this, 4));
  directionLayout->setSpacing(SPix(this, 2));
  QRadioButton** directions[] = {&Direction1RB, &Direction2RB, &Direction3RB};
  for (int i = 0; i < 3; ++i)
  {
    auto* button = new QRadioButton(DirectionPan);
    button->setObjectName(QStringLiteral("Direction%1RB").arg(i + 1));
    button->setText(DirectionCaption(i, GetSyncName(FSyncType)));
    button->setEnabled(i == 0);
    directionLayout->addWidget(button);
    *directions[i] = button;
  }
  Direction1RB->setChecked(true);
  DirectionPan->setVisible(FSyncType != stPPC && FSyncType != stPalm);
  finishLayout->addWidget(DirectionPan);
  // The schedule; a phone runs whenever it connects and has none.
  RunPan = new QWidget(finish);
  RunPan->setObjectName("RunPan");
  auto* runLayout = new QVBoxLayout(RunPan);
  runLayout->setContentsMargins(0, 0, 0, 0);
  AddSchedule(RunPan, runLayout, 10, 1);
  RunPan->setVisible(!IsPhone());
  finishLayout->addWidget(RunPan);
  // An Android device may leave its entries' attachments out of the sync.
  AndrAttachmCB = NewLangCheckBox(finish, "AndrAttachmCB", AttachmentsText);
  AndrAttachmCB->setChecked(true);
  finishLayout->addWidget(AndrAttachmCB);
  AndrTextPan = NewLangLabel(finish, AndroidRunsText);
  AndrTextPan->setObjectName("AndrTextPan");
  AndrSyncLab = NewLangLabel(finish, AndroidSyncText);
  AndrSyncLab->setObjectName("AndrSyncLab");
  for (QLabel* label : {AndrTextPan, AndrSyncLab})
  {
    label->setWordWrap(true);
    finishLayout->addWidget(label);
  }
  for (QWidget* widget :
       {static_cast<QWidget*>(AndrAttachmCB), static_cast<QWidget*>(AndrTextPan), static_cast<QWidget*>(AndrSyncLab)})
    widget->setVisible(FSyncType == stAndroid);
  finishLayout->addWidget(Kinds.LocalAccCB);
  SyncNowCB = NewLangCheckBox(finish, "SyncNowCB", SyncNowText);
  SyncNowCB->setChecked(true);
  finishLayout->addWidget(SyncNowCB);
  NothingLab = NewLangLabel(finish, NothingYetText);
  NothingLab->setObjectName("NothingLab");
  NothingLab->setWordWrap(true);
  finishLayout->addWidget(NothingLab);
  finishLayout->addStretch();
}

// The steps: the captions of the pages this type goes through, never in the tab order.
void TSyncWizardDialog::CreateStepList()
{
  StepList = new QListWidget(this);
  StepList->setObjectName("StepList");
  StepList->setFocusPolicy(Qt::NoFocus);
  StepList->setSelectionMode(QAbstractItemView::NoSelection);
  StepList->setFrameShape(QFrame::NoFrame);
  StepList->setItemDelegate(new TStepDelegate(StepList, Pages));
  for (int page = 0; page < Pages->count(); ++page)
    if (page != 1 || IsPhone())
    {
      auto* item = new QListWidgetItem(StepList);
      item->setData(Qt::UserRole, page);
      item->setFlags(Qt::ItemIsEnabled);
    }
}

// The steps beside the pages, the buttons under them.
void TSyncWizardDialog::ArrangeWindow()
{
  auto* content = new QHBoxLayout;
  content->setSpacing(SPix(this, 16));
  content->addWidget(StepList);
  content->addWidget(Pages, 1);
  ArrangeWizard(content);
}

// The fields that decide whether Next is enabled.
void TSyncWizardDialog::ConnectCommands()
{
  for (TEdit* edit : {URLEd, LoginEd, NameEd})
    connect(edit, &QLineEdit::textChanged, this, &TSyncWizardDialog::UpdateBtn);
  for (QCheckBox* box : {Kinds.TasksCB, Kinds.ToDosCB, Kinds.NotesCB, Kinds.ContCB, Kinds.PassCB})
    connect(box, &QCheckBox::toggled, this, &TSyncWizardDialog::UpdateBtn);
}

// The list is as wide as its longest caption in the emphasised font, the arrow before it; the
// window is sized around it.
void TSyncWizardDialog::FitStepList()
{
  const QFontMetrics emphasised(EmphasisFont(StepList->font()));
  int stepsWidth = SPix(this, 120);
  for (int row = 0; row < StepList->count(); ++row)
  {
    QListWidgetItem* item = StepList->item(row);
    item->setText(GetLangStr(StepTexts[item->data(Qt::UserRole).toInt()]));
    stepsWidth = std::max(stepsWidth, emphasised.horizontalAdvance(item->text()) + SPix(this, 24 + 8));
  }
  StepList->setFixedWidth(stepsWidth);
  setFixedSize(SPix(this, 440 + 16) + stepsWidth, SPix(this, 480));
}

// The profile starts only now, so that it never runs beside the wizard.
TSyncWizardDialog::~TSyncWizardDialog()
{
  // The profile's own thread opens the same port. The servers' end is no phone leaving.
  if (FiPhoneServer)
    FiPhoneServer->OnClientDisconnect = nullptr;
  if (FAndroidServer)
    FAndroidServer->OnClientDisconnect = nullptr;
  FiPhoneServer.reset();
  FAndroidServer.reset();
  if (FRunOnClose && FidThreadParam != 0)
  {
    RunThread(FDB, FidThreadParam);
    ThreadsUpdate();
  }
}

TItemTypes TSyncWizardDialog::GetItemTypes() const
{
  TItemTypes types = Kinds.ItemTypes() & SyncWizardKinds(FSyncType);
  if (FSyncType == stMSToDo)
    types |= ToDos;
  return types;
}

void TSyncWizardDialog::UpdateBtn()
{
  const int page = PageIndex();
  // Pairing anew starts on the pairing page: the profile's kinds stay as they are.
  PrevBtn->setVisible(page > (FPairAgain ? 1 : 0));
  ShowNextOrFinish();
  if (page == 0)
    // A phone may be paired before any kind is chosen: its profile then exchanges nothing yet.
    NextBtn->setEnabled(IsPhone() ||
                        (!URLEd->text().trimmed().isEmpty() && !LoginEd->text().isEmpty() && GetItemTypes() != 0));
  else if (page == 1)
    NextBtn->setEnabled(FiPhoneDevicePaired || FAndroidDevicePaired);
  else
    NextBtn->setEnabled(!NameEd->text().trimmed().isEmpty());
  NothingLab->setVisible(GetItemTypes() == 0);
  CalendarsCB->setEnabled(Kinds.TasksCB->isChecked());
  StepList->viewport()->update();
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
  int next = PageIndex() + 1;
  if (next == 1 && !IsPhone())
    next = 2;
  Pages->setCurrentIndex(next);
  if (next == 1)
  {
    if (FSyncType == stAndroid)
      StartAndroidServer();
    else
      StartiPhoneServer();
    UpdateBtn();
    return;
  }
  if (NameEd->text().isEmpty())
    NameEd->setText(FiPhoneServer    ? FiPhoneServer->DeviceName()
                    : FAndroidServer ? FAndroidServer->Manufacturer() + ' ' + FAndroidServer->Model()
                                     : LoginEd->text());
  NameEd->setFocus();
  UpdateBtn();
}

bool TSyncWizardDialog::IsPhone() const
{
  return FSyncType == stiPhone || FSyncType == stAndroid;
}

void TSyncWizardDialog::StartAndroidServer()
{
  if (!FAndroidServer)
  {
    FAndroidServer = std::make_unique<TAndroidServerExt>();
    FAndroidServer->OnInfoReceived = [this](TAndroidServer&) { AndroidOnInfoReceived(); };
    FAndroidServer->OnClientDisconnect = [this](TAndroidServer&) { PairedPhoneLeft(); };
    // The phone shows the program's name and version; no edition is implied.
    FAndroidServer->SetZELKWinVersion(Params::ProductInfo[Params::piProductName] + ' ' +
                                      Params::ProductInfo[Params::piVersion]);
    StartOnFreePort(*FAndroidServer, AndroidFirstPort, [this] { FAndroidServer->Start(QString()); });
  }
  TagText2->setText(GetLangStr(AndroidPairText));
  // The name the announcement gives the phone.
  AndrCompNameEd->setText(TASAnnounceThread::GetCompName());
  // Only the addresses the server listens on reach it; loopback is no use to a phone.
  QStringList addresses;
  for (const QString& address : FAndroidServer->ListenAddresses())
  {
    const QHostAddress host(address);
    if (host.isLoopback())
      continue;
    const QString port = QString::number(FAndroidServer->Port());
    addresses << (host.protocol() == QAbstractSocket::IPv6Protocol ? '[' + address + "]:" + port : address + ':' + port);
  }
  AndrIPsEd->setText(addresses.join(QStringLiteral(", ")));
}

namespace
{
enum class TPairAnswer
{
  Paired,
  Gone,
  Declined
};

// The answer holds only for the device it was given to: one that left meanwhile (a device is
// dropped after 30 s unaccepted), or another in its place, is not paired. A declined device is
// told to go and its connection closed in case it does not, so that it cannot hold the
// wizard's server: the server listens on for the right one.
template <class TServer>
TPairAnswer Answered(TServer& Server, bool Yes, const QString& ID)
{
  if (Yes && Server.ClientConnected() && Server.UUID() == ID)
  {
    Server.SetDeviceAccepted(true);
    if (Server.DeviceAccepted())
      return TPairAnswer::Paired;
  }
  if (Yes)
    return TPairAnswer::Gone;
  Server.Refuse(QStringLiteral("Declined"));
  return TPairAnswer::Declined;
}
}

void TSyncWizardDialog::AndroidOnInfoReceived()
{
  if (FAndroidServer->Manufacturer().isEmpty() || FAndroidDevicePaired || FAsking)
    return;
  const QString id = FAndroidServer->UUID();
  const TPairAnswer answer =
    Answered(*FAndroidServer,
             AskToPair(AndroidQuestionText, FAndroidServer->Manufacturer() + ' ' + FAndroidServer->Model(), id), id);
  FAndroidDevicePaired = answer == TPairAnswer::Paired;
  if (PairAnswered(static_cast<int>(answer), id,
                   FAndroidServer->ClientConnected() && !FAndroidServer->UUID().isEmpty()))
    AndroidOnInfoReceived();
}

bool TSyncWizardDialog::PairAnswered(int Answer, const QString& ID, bool NextWaits)
{
  UpdateBtn();
  if (static_cast<TPairAnswer>(Answer) == TPairAnswer::Paired)
  {
    FPairedID = ID;
    UpdateBtn();
    NextBtnClick();
    return false;
  }
  if (static_cast<TPairAnswer>(Answer) != TPairAnswer::Gone)
    return false;
  PhoneGone();
  // Another device may have announced itself while the question was open.
  return NextWaits;
}

bool TSyncWizardDialog::AskToPair(int QuestionText, const QString& Device, const QString& ID)
{
  // The device by its name and the id it announced, which the profile keeps.
  const QString label = ID.trimmed().isEmpty() ? Device : Device + QStringLiteral(" (") + ID + u')';
  FAsking = true;
  const bool yes = PromptMessageBox(FillIn(GetLangStr(QuestionText), QStringLiteral("%s"), label),
                                    GetLangStr(PairCaptionText), MB_YESNO | MB_ICONQUESTION) == IDYES;
  FAsking = false;
  return yes && !ID.trimmed().isEmpty();
}

void TSyncWizardDialog::PhoneGone()
{
  PromptMessageBox(GetLangStr(PhoneGoneText), GetLangStr(PairCaptionText), MB_OK | MB_ICONWARNING);
}

void TSyncWizardDialog::PairedPhoneLeft()
{
  if (FidThreadParam != 0 || FPairedID.isEmpty())
    return;
  // The phone that was accepted is gone before Finish: the next one to connect is asked anew,
  // and nothing is stored for a phone that is not there.
  FiPhoneDevicePaired = FAndroidDevicePaired = false;
  FPairedID.clear();
  if (PageIndex() > 1)
    Pages->setCurrentIndex(1);
  UpdateBtn();
}

void TSyncWizardDialog::StartiPhoneServer()
{
  if (!FiPhoneServer)
  {
    FiPhoneServer = std::make_unique<TiPhoneServer>();
    FiPhoneServer->OnInfoReceived = [this](TiPhoneServer&) { iPhoneOnInfoReceived(); };
    FiPhoneServer->OnClientDisconnect = [this](TiPhoneServer&) { PairedPhoneLeft(); };
    StartOnFreePort(*FiPhoneServer, iPhoneFirstPort, [this] { FiPhoneServer->Start(); });
  }
  ShowiPhonePort();
}

void TSyncWizardDialog::ShowiPhonePort()
{
  TagText2->setText(FillIn(GetLangStr(iPhonePairText), QStringLiteral("%d"), QString::number(FiPhoneServer->Port())));
}

void TSyncWizardDialog::TagText2URLClick(const QString& url)
{
  if (url == ChangePortLink)
    ChangeiPhonePort();
  else
    QDesktopServices::openUrl(QUrl(url));
}

void TSyncWizardDialog::ChangeiPhonePort()
{
  if (!FiPhoneServer)
    return;
  const uint16_t oldPort = FiPhoneServer->Port();
  QString text = QString::number(oldPort);
  uint16_t port = 0;
  // Asked again, with what was typed, until it is a port or the user cancels.
  while (port == 0)
  {
    if (!InputText(this, GetLangStr(PortCaptionText), GetLangStr(PortPromptText), true, text))
      return;
    bool number = false;
    const uint value = text.trimmed().toUInt(&number);
    if (number && value >= 1 && value <= 65535)
      port = static_cast<uint16_t>(value);
    else
      PromptMessageBox(GetLangStr(PortRangeText), GetLangStr(PortCaptionText), MB_OK | MB_ICONERROR);
  }
  if (port == oldPort)
    return;
  FiPhoneServer->Stop();
  FiPhoneServer->SetPort(port);
  try
  {
    FiPhoneServer->Start();
  }
  catch (const Exception&)
  {
    // Busy or reserved: the phone finds the server where it waited before.
    PromptMessageBox(FillIn(GetLangStr(PortNotOpenedText), QStringLiteral("%d"), QString::number(port)),
                     GetLangStr(PortCaptionText), MB_OK | MB_ICONERROR);
    FiPhoneServer->SetPort(oldPort);
    try
    {
      FiPhoneServer->Start();
    }
    catch (const Exception&)
    {
    }
  }
  ShowiPhonePort();
}

void TSyncWizardDialog::iPhoneOnInfoReceived()
{
  if (FiPhoneServer->DeviceName().isEmpty() || FiPhoneDevicePaired || FAsking)
    return;
  const QString id = FiPhoneServer->UUID();
  const TPairAnswer answer = Answered(*FiPhoneServer, AskToPair(PairQuestionText, FiPhoneServer->DeviceName(), id), id);
  FiPhoneDevicePaired = answer == TPairAnswer::Paired;
  if (PairAnswered(static_cast<int>(answer), id, FiPhoneServer->ClientConnected() && !FiPhoneServer->UUID().isEmpty()))
    iPhoneOnInfoReceived();
}

void TSyncWizardDialog::PassCBClick()
{
  if (Kinds.PassCB->isChecked() &&
      PromptMessageBox(GetLangStr(PhonePasswordWarningText), GetSyncName(FSyncType), MB_YESNO | MB_ICONWARNING) != IDYES)
    Kinds.PassCB->setChecked(false);
  UpdateBtn();
}

void TSyncWizardDialog::PrevBtnClick()
{
  if (PageIndex() > 0)
  {
    int previous = PageIndex() - 1;
    if (previous == 1 && !IsPhone())
      previous = 0;
    Pages->setCurrentIndex(previous);
    URLEd->setFocus();
    UpdateBtn();
  }
}

void TSyncWizardDialog::SetSyncParam()
{
  // A phone profile keeps the id of the phone the user accepted, and never an empty one.
  if (IsPhone() && FPairedID.trimmed().isEmpty())
  {
    PairedPhoneLeft();
    return;
  }
  if (FPairAgain)
  {
    const uint16_t port = FiPhoneServer ? FiPhoneServer->Port() : FAndroidServer->Port();
    FPairAgain->FParams.SetValue(QString::fromLatin1(PhoneProfile::PortKey), QString::number(port));
    FPairAgain->FParams.SetValue(QString::fromLatin1(PhoneProfile::DeviceIDKey), FPairedID);
    FidThreadParam = FPairAgain->FidThreadParam;
    done(IDOK);
    return;
  }
  TThreadParamList List(FDB);
  TThreadParam* Profile = List.AddNew();
  Profile->SetSyncType(FSyncType);
  Profile->SetName(NameEd->text().trimmed());
  Profile->SetItemTypes(GetItemTypes());
  if (!DirectionPan->isHidden())
    Profile->SetDirection(sd2Way);
  if (IsPhone())
  {
    // A phone syncs whenever it connects: the profile runs from the start.
    Profile->SetRun(ThreadRunBit(trOnStart));
    const uint16_t port = FiPhoneServer ? FiPhoneServer->Port() : FAndroidServer->Port();
    Profile->FParams.SetValue(QString::fromLatin1(PhoneProfile::PortKey), QString::number(port));
    Profile->FParams.SetValue(QString::fromLatin1(PhoneProfile::DeviceIDKey), FPairedID);
    if (FiPhoneServer)
      Profile->FParams.SetValue(QStringLiteral("CreateCal"), QStringLiteral("1"));
    else
      Profile->FParams.SetValue(QStringLiteral("SyncAttachm"),
                                AndrAttachmCB->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    if (Profile->FItemTypes & Passwords)
      Profile->FParams.SetValue(QString::fromLatin1(PhoneProfile::ConfirmationKey), QStringLiteral("1"));
  }
  else
  {
    Profile->SetURL(URLEd->text().trimmed());
    Profile->SetLogin(LoginEd->text());
    Profile->SetPassword(PassEd->text());
    Profile->SetRun(TThreadRuns((OnStartCB->isChecked() ? ThreadRunBit(trOnStart) : 0) |
                                (OnExitCB->isChecked() ? ThreadRunBit(trOnExit) : 0)));
    Profile->SetRunEvery(RunEveryUD->value());
  }
  Profile->FParams.SetValue(QStringLiteral("SyncCalendars"), Kinds.LocalAccount() ? QStringLiteral("0") : QStringLiteral("1"));
  // The range is kept for every type that shows it: a range chosen and then dropped would
  // exchange other events than the user limited the profile to.
  if (!TasksParamPan->isHidden())
  {
    Profile->FParams.SetValue(DateRangeFromKey, QString::number(DateRangeFromDays[DateFromCB->currentIndex()]));
    Profile->FParams.SetValue(DateRangeToKey, QString::number(DateRangeToDays[DateToCB->currentIndex()]));
  }
  if (!CalendarsCB->isHidden() && CalendarsCB->currentData().isValid())
    Profile->FParams.SetValue(CalendarKey, QString::number(CalendarsCB->currentData().toLongLong()));
  List.Store(false);
  // The paired phone comes back to the profile's own server, which starts once the wizard is gone.
  if (SyncNowCB->isChecked())
    try
    {
      if (FiPhoneServer)
        FiPhoneServer->ClientReconnect();
      else if (FAndroidServer)
        FAndroidServer->ClientReconnect();
    }
    catch (const Exception&)
    {
    }
  FidThreadParam = Profile->FidThreadParam;
  FRunOnClose = SyncNowCB->isChecked() || IsPhone();
  done(IDOK);
}

bool PairPhoneAgain(TDB& DB, TThreadParam& Profile, QWidget* owner)
{
  if (Profile.FSyncType != stiPhone && Profile.FSyncType != stAndroid)
    return false;
  TSyncWizardDialog wizard(DB, Profile, owner);
  return wizard.ShowParentModal() == IDOK;
}

bool SynchrWizard(TDB& DB, TSyncType SyncType, int OnlyType)
{
  if (!SyncWizardOffers(SyncType))
    return false;
  TSyncWizardDialog wizard(DB, SyncType, OnlyType, ApplicationMainForm());
  return wizard.ShowParentModal() == IDOK;
}
