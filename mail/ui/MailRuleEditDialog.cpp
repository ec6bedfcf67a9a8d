/*
 * Shows a window that edits one mail rule as rows of conditions and actions, and builds a draft
 * rule from a message for it. The constructor only lays out the controls; the first show event
 * loads the accounts and fills the rows from the rule. From then on changes in the rows come
 * together in OnChange, which renames an unnamed rule after its first condition and decides
 * whether OK is enabled. The rule's stored content is rewritten from the rows only in OKBtnClick,
 * which may then also run the rule on a folder. The window deletes itself when closed and leaves
 * its size and split to the next one.
 */
#include "mail/ui/MailRuleEditDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/GPComboBox.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "mail/ui/FilterListForm.h"
#include "mail/ui/MailRuleActionFrame.h"
#include "mail/ui/MailRuleRunNow.h"
#include "mail/ui/MailViewRoutines.h"
#include "model/items/ParamStore.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRule.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "relations/dialogs/CategoryDialog.h"

namespace
{
constexpr int CaptionText = /*lang*/ 6600;
constexpr int NameText = /*lang*/ 6601;
constexpr int ConditionsText = /*lang*/ 6602;
constexpr int ChecksText = /*lang*/ 6603;
constexpr int ActionsText = /*lang*/ 6604;
constexpr int ApplyToText = /*lang*/ 6606;
constexpr int MatchText = /*lang*/ 6607;
constexpr int NoSpamFilterText = /*lang*/ 6611;
constexpr int ContactChecksText = /*lang*/ 6615;
constexpr int RunNowText = /*lang*/ 6617;
constexpr int SizeChecksText = /*lang*/ 6626;
constexpr int BadSizeText = /*lang*/ 6627;
constexpr int EditHeadersText = /*lang*/ 6462;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int ErrorTitleText = /*lang*/ 80;

// The standard fields in the order the list shows them, with their names.
constexpr int FieldOrder[] = {mrfFrom, mrfTo, mrfCc, mrfBody, mrfAccount, mrfSubject, mrfAttachments};
// Runs parallel to FieldOrder: the name at an index belongs to the field at the same index, so
// both arrays must be changed together.
constexpr int FieldNames[] = {/*lang*/ 6001, /*lang*/ 6002, /*lang*/ 6006, /*lang*/ 6010,
                              /*lang*/ 6402, /*lang*/ 1902, /*lang*/ 2304};
// The length of both arrays, and so also the list index where anything that is not a standard
// field begins, whether the command or a header.
constexpr int StandardFields = 7;
// The field list's entry that opens the header list.
constexpr int EditHeadersEntry = -1;
// Joins the header name and the sought text in the one Text string of a custom header condition.
constexpr char HeaderSeparator[] = "&!&!&";
// The parameter holds the user's header names, one to a line.
constexpr char HeadersParam[] = "MailHeaders";
// Sets headers off from the standard fields while the list is open. Code that compares names has
// to trim it off or add it first.
const QString Indent = QStringLiteral("   ");

// Kept from the editor closed last for the next one of the run.
struct TRuleEditorPlace
{
  // Zero means that no editor has been closed yet, and FormShow then leaves the splitter as it is.
  int BottomHeight = 0;
  bool Maximized = false;
  TRect Bounds;
};
// A function static gives all editors the same copy, created at first use and lost when the
// program ends.
TRuleEditorPlace& Place()
{
  static TRuleEditorPlace Kept;
  return Kept;
}

int MinBottom(const QWidget* W)
{
  return SPix(W, 200);
}
int MinTop(const QWidget* W)
{
  return SPix(W, 120);
}

// These fields offer two more checks, which take no value; see FillChecks and ValueShown.
bool IsAddressField(int Field)
{
  return Field == mrfFrom || Field == mrfTo || Field == mrfCc;
}

// Splits at runs of line breaks and skips empty parts, so blank lines vanish and an empty
// parameter gives an empty list.
QStringList HeaderNames(TDB& DB)
{
  return LoadParam(DB, QLatin1String(HeadersParam)).split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                         Qt::SkipEmptyParts);
}

// A whole number of kilobytes, 0 or more.
bool IsSize(const QString& Text)
{
  // The conversion fails for an empty text, for other characters and for a number beyond 64 bits.
  // Thus " 12 " passes, while "1.5" and "-1" do not.
  bool OK = false;
  const qlonglong Value = Text.trimmed().toLongLong(&OK);
  return OK && Value >= 0;
}
}  // namespace

TMailRuleCondRow::TMailRuleCondRow(QWidget* Parent) : QWidget(Parent)
{
  setObjectName("MailRuleCondRow");
  FieldCB = new TGPComboBox(this);
  FieldCB->setObjectName("FieldCB");
  FieldCB->setFixedWidth(SPix(this, 157));
  CheckCB = new QComboBox(this);
  CheckCB->setObjectName("CheckCB");
  CheckCB->setFixedWidth(SPix(this, 150));
  ValueEd = new QLineEdit(this);
  ValueEd->setObjectName("ValueEd");
  AccountCB = new QComboBox(this);
  AccountCB->setObjectName("AccountCB");
  // The account list and the value field take the same place in the row. OnCondChange shows the
  // one that suits the field.
  AccountCB->hide();
  AddBtn = RuleRowButton(this, "AddBtn", QStringLiteral("+"));
  DelBtn = RuleRowButton(this, "DelBtn", QStringLiteral("-"));
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FieldCB);
  Layout->addWidget(CheckCB);
  Layout->addWidget(ValueEd, 1);
  Layout->addWidget(AccountCB, 1);
  Layout->addWidget(AddBtn);
  Layout->addWidget(DelBtn);
}

// With nothing selected the row counts as a From condition, so callers need no special case.
int TMailRuleCondRow::Field() const
{
  return FieldCB->currentIndex() < 0 ? mrfFrom : FieldCB->currentData().toInt();
}

// All header entries carry the same data, mrfCustomHeader, so only the entry's text tells which
// header is meant.
QString TMailRuleCondRow::HeaderName() const
{
  return Field() == mrfCustomHeader ? FieldCB->currentText().trimmed() : QString();
}

// The check's code is its position in the list, so the order of the language texts is part of the
// stored format. No selection counts as 0.
int TMailRuleCondRow::Check() const
{
  return std::max(CheckCB->currentIndex(), 0);
}

// An account is chosen from its own list, and checks 4 and 5 of an address field stand complete
// without a value.
bool TMailRuleCondRow::ValueShown() const
{
  const int F = Field();
  return F != mrfAccount && !(IsAddressField(F) && (Check() == 4 || Check() == 5));
}

// The rule is kept as a plain pointer and must outlive the window. EditRuleFromMessage takes it
// from the very list it passes as Rules, which the window then owns and keeps alive.
TMailRuleEditDialog::TMailRuleEditDialog(QWidget* Owner, TDB& DB, TMailRule* Rule,
                                         std::unique_ptr<TMailRuleList> Rules, int32_t idFolder)
  : TAppWindowForm(Owner), FDB(DB), FRule(Rule), FRules(std::move(Rules)), FidFolder(idFolder)
{
  setObjectName("MailRuleEditDialog");
  // Pointers to the window, such as the one EditMailRuleNonModal returns, become invalid some time
  // after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  SetTag(this, -CaptionText);

  // Top: the name and the conditions.
  CondPanel = new QWidget(this);
  CondPanel->setObjectName("CondPanel");
  NameEd = new QLineEdit(CondPanel);
  NameEd->setObjectName("NameEd");
  NameLbl = NewLangLabel(CondPanel, NameText, NameEd);
  MatchCB = new QComboBox(CondPanel);
  MatchCB->setObjectName("MatchCB");
  auto* NameRow = new QHBoxLayout();
  NameRow->addWidget(NameLbl);
  NameRow->addSpacing(SPix(this, 10) - NameRow->spacing());
  NameRow->addWidget(NameEd, 1);
  auto* CondScroll = new QScrollArea(CondPanel);
  CondScroll->setObjectName("CondScroll");
  CondScroll->setWidgetResizable(true);
  auto* CondList = new QWidget(CondScroll);
  FCondLayout = new QVBoxLayout(CondList);
  FCondLayout->setContentsMargins(0, 0, 0, 0);
  // The stretch stays the last item and pushes the rows to the top, which is why new rows are
  // inserted at count() - 1.
  FCondLayout->addStretch(1);
  CondScroll->setWidget(CondList);
  auto* CondLayout = new QVBoxLayout(CondPanel);
  CondLayout->addLayout(NameRow);
  auto* MatchRow = new QHBoxLayout();
  MatchRow->addWidget(NewLangLabel(CondPanel, ConditionsText));
  MatchRow->addWidget(MatchCB, 1);
  CondLayout->addLayout(MatchRow);
  CondLayout->addWidget(CondScroll, 1);

  // Bottom: the actions, the options and the buttons.
  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName("BottomPanel");
  auto* ActionScroll = new QScrollArea(BottomPanel);
  ActionScroll->setObjectName("ActionScroll");
  ActionScroll->setWidgetResizable(true);
  auto* ActionList = new QWidget(ActionScroll);
  FActionLayout = new QVBoxLayout(ActionList);
  FActionLayout->setContentsMargins(0, 0, 0, 0);
  FActionLayout->addStretch(1);
  ActionScroll->setWidget(ActionList);
  ApplyToCB = new QComboBox(BottomPanel);
  ApplyToCB->setObjectName("ApplyToCB");
  NoSpamFilterCB = NewLangCheckBox(BottomPanel, "NoSpamFilterCB", NoSpamFilterText);
  RunNowCB = NewLangCheckBox(BottomPanel, "RunNowCB", RunNowText);
  FoldersCB = new QComboBox(BottomPanel);
  FoldersCB->setObjectName("FoldersCB");
  OKBtn = new QPushButton(BottomPanel);
  OKBtn->setObjectName("OKBtn");
  SetTag(OKBtn, -OKText);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(BottomPanel);
  CancelBtn->setObjectName("CancelBtn");
  SetTag(CancelBtn, -CancelText);
  auto* BottomLayout = new QVBoxLayout(BottomPanel);
  BottomLayout->addWidget(NewLangLabel(BottomPanel, ActionsText));
  BottomLayout->addWidget(ActionScroll, 1);
  auto* Options = new QHBoxLayout();
  Options->addWidget(ApplyToCB);
  Options->addWidget(NoSpamFilterCB, 1);
  BottomLayout->addLayout(Options);
  auto* RunRow = new QHBoxLayout();
  RunRow->addWidget(RunNowCB);
  RunRow->addWidget(FoldersCB, 1);
  BottomLayout->addLayout(RunRow);
  BottomLayout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setObjectName("Splitter");
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(CondPanel);
  Splitter->addWidget(BottomPanel);
  // Extra height goes to the conditions when the window grows, while the bottom panel keeps its
  // own.
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  CondPanel->setMinimumHeight(MinTop(this));
  BottomPanel->setMinimumHeight(MinBottom(this));
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Splitter);
  resize(SPix(this, 640), SPix(this, 480));

  // Qt sends textEdited for typing only, not for setText, so this is where the name stops
  // following the first condition.
  connect(NameEd, &QLineEdit::textEdited, this, [this] {
    FNameByUser = true;
    OnChange();
  });
  // Unlike textEdited this also comes after setText. The flag keeps OnChange, which itself sets
  // the name, from calling itself again.
  connect(NameEd, &QLineEdit::textChanged, this, [this] {
    if (!FSettingName)
      OnChange();
  });
  connect(RunNowCB, &QCheckBox::toggled, FoldersCB, &QWidget::setEnabled);
  // An entry without data names no folder, so picking it leaves the list with no choice instead.
  connect(FoldersCB, &QComboBox::activated, this, [this] {
    if (!FoldersCB->currentData().isValid())
      FoldersCB->setCurrentIndex(-1);
  });
  // A refused OK leaves the window open. Otherwise the result is set before close, so that it is
  // in place when closing is handled.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (OKBtnClick())
    {
      FModalResult = mrOk;
      close();
    }
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    FModalResult = mrCancel;
    close();
  });
}

TMailRuleEditDialog::~TMailRuleEditDialog()
{
  TRuleEditorPlace& Kept = Place();
  // A window that was never shown has no real geometry and must not overwrite the kept one. The
  // panels still exist here, as Qt deletes child widgets only in the base destructor.
  if (FShown)
  {
    Kept.BottomHeight = BottomPanel->height();
    Kept.Maximized = isMaximized();
    RememberMailWindowBounds(this, Kept.Bounds);
  }
}

void TMailRuleEditDialog::showEvent(QShowEvent* Event)
{
  TAppWindowForm::showEvent(Event);
  FormShow();
}

void TMailRuleEditDialog::FormShow()
{
  // Qt sends show events again, for instance when a minimized window is restored. Without this
  // check the rows would be added twice and the user's changes mixed with the old values.
  if (FShown)
    return;
  FShown = true;
  // This list lives only for this method. FAccounts is taken from it first because each condition
  // and action row added below is filled from it.
  TMailAccountList Accounts(FDB);
  Accounts.LoadAll();
  Accounts.LoadFolders();
  FAccounts = RuleFolderAccounts(Accounts);
  FidDefAccount = GetDefMailAccount(FDB, true);
  SetLangStr(this);

  const TRuleEditorPlace& Kept = Place();
  PlaceMailWindow(this, QSize(640, 480), Kept.Bounds);
  if (Kept.Maximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  // Comes after the window is placed, since the split is worked out from the splitter's present
  // height. With a height of 480, a kept bottom of 200 and a minimum top of 120, the panels get
  // 280 and 200.
  if (Kept.BottomHeight > 0)
    Splitter->setSizes({std::max(Splitter->height() - Kept.BottomHeight, MinTop(this)),
                        std::max(Kept.BottomHeight, MinBottom(this))});

  // Holds OnChange back until the rows exist; it is called once at the end.
  FSettingName = true;
  NameEd->setText(FRule->GetName());
  FSettingName = false;
  // A rule that already has a name keeps it. An unnamed one is renamed with each change until the
  // user types a name.
  FNameByUser = !FRule->GetName().isEmpty();
  // The language text holds the entries separated by carriage returns. Their order matters: index
  // 1 means outgoing messages here and in OKBtnClick.
  ApplyToCB->addItems(GetLangStr(ApplyToText).split(u'\r'));
  ApplyToCB->setCurrentIndex(FRule->GetApplyToOutMessages() ? 1 : 0);
  MatchCB->addItems(GetLangStr(MatchText).split(u'\r'));
  // Index 0 asks for all conditions to be met, index 1 for any of them.
  MatchCB->setCurrentIndex(FRule->GetApplyAll() ? 0 : 1);
  // The box says the opposite of the stored flag, and OKBtnClick turns it round again.
  NoSpamFilterCB->setChecked(!FRule->GetApplySpamFilter());

  // The editor keeps at least one row of each kind, so an empty rule gets a blank condition and a
  // blank action to show.
  if (FRule->ConditionsCount() == 0)
    FRule->AddNewCondition();
  if (FRule->ActionsCount() == 0)
    FRule->AddNewAction();
  for (int I = 0; I < FRule->ConditionsCount(); ++I)
    AddCondFrame(FRule->GetCondition(I));
  for (int I = 0; I < FRule->ActionsCount(); ++I)
  {
    // AddActionFrame sets up the row with the bare code; SetAction then brings in the rest of the
    // stored action.
    TMailRuleActionFrame* Frame = AddActionFrame(FRule->GetAction(I)->Action);
    Frame->SetAction(*FRule->GetAction(I));
  }
  // Which codes a row may offer depends on all other rows, so the lists are brought up to date
  // only when every row is there.
  for (TMailRuleActionFrame* Frame : FActionFrames)
    Frame->UpdateActions();

  // A folder of 0 means there is nothing to run the rule on, and the choice is not offered.
  RunNowCB->setVisible(FidFolder != 0);
  FoldersCB->setVisible(FidFolder != 0);
  if (FidFolder != 0)
  {
    int32_t idFolder = FidFolder;
    // Stands for the inbox of the default account, or for no folder if there is no such account.
    if (idFolder == -1)
    {
      TMailAccount* Default = Accounts.GetDefAccount();
      idFolder = Default ? Default->GetSpecialFolders(mftInbox) : 0;
    }
    LoadMailFolders(FoldersCB, FAccounts, idFolder);
    if (!FoldersCB->currentData().isValid())
      FoldersCB->setCurrentIndex(-1);
  }
  // The toggled signal has not come yet, so the first state is set by hand.
  FoldersCB->setEnabled(RunNowCB->isChecked());
  OnChange();
  if (!FCondRows.empty())
  {
    TMailRuleCondRow* First = FCondRows.front();
    (First->AccountCB->isVisibleTo(First) ? static_cast<QWidget*>(First->AccountCB) : First->ValueEd)->setFocus();
  }
}

// Fills the closed list: the standard fields at 0 to 6 and, for a header condition, its header
// alone at 7. The other headers join only while the list is open.
void TMailRuleEditDialog::FillFieldList(TMailRuleCondRow& Row, const QString& HeaderName)
{
  const QSignalBlocker Blocker(Row.FieldCB);
  Row.FieldCB->clear();
  for (int I = 0; I < StandardFields; ++I)
    Row.FieldCB->addItem(GetLangStr(FieldNames[I]), FieldOrder[I]);
  if (!HeaderName.isEmpty())
    Row.FieldCB->addItem(HeaderName, int(mrfCustomHeader));
}

// Rebuilds the checks for the row's field and keeps the old position where the new list has it. If
// a contact check at 5 meets a shorter list, the first check is chosen.
void TMailRuleEditDialog::FillChecks(TMailRuleCondRow& Row, int OldCheck)
{
  const int Field = Row.Field();
  QStringList Checks = GetLangStr(ChecksText).split(u'\r');
  if (IsAddressField(Field))
    Checks << GetLangStr(ContactChecksText).split(u'\r');
  else if (Field == mrfAccount)
  {
    // Accounts leave out the first two general checks, so a position coming from another field
    // moves down by two: 3 becomes 1. A list already built for accounts needs no shift.
    Checks = Checks.mid(2);
    if (Row.FBuiltField != mrfAccount && OldCheck > 1)
      OldCheck -= 2;
  }
  else if (Field == mrfAttachments)
    Checks = Checks.mid(0, std::max<int>(Checks.size() - 2, 0)) + GetLangStr(SizeChecksText).split(u'\r');
  // FBuiltField is still the old field here. A signal from the refilled list would reach
  // OnCondChange, which would see a difference and build the list again.
  const QSignalBlocker Blocker(Row.CheckCB);
  Row.CheckCB->clear();
  Row.CheckCB->addItems(Checks);
  Row.CheckCB->setCurrentIndex(OldCheck >= 0 && OldCheck < Checks.size() ? OldCheck : 0);
  // OnCondChange compares the field with this to tell a new field from a mere new check.
  Row.FBuiltField = Field;
}

// Adds a row above the stretch, blank if Condition is null. The controls are filled before their
// signals are connected, so loading a rule does not count as a change.
TMailRuleCondRow* TMailRuleEditDialog::AddCondFrame(const TMailRuleCondition* Condition)
{
  auto* Row = new TMailRuleCondRow(FCondLayout->parentWidget());
  FCondRows.push_back(Row);
  FCondLayout->insertWidget(FCondLayout->count() - 1, Row);
  const int Field = Condition ? Condition->Field : mrfFrom;
  FillFieldList(*Row, Field == mrfCustomHeader ? Condition->GetCustomHeaderName() : QString());
  // A field that the list does not have falls back to the first entry.
  Row->FieldCB->setCurrentIndex(std::max(Row->FieldCB->findData(Field), 0));
  FillChecks(*Row, Condition ? Condition->Check : 0);
  if (Condition)
  {
    if (Field == mrfCustomHeader)
      Row->ValueEd->setText(Condition->GetCustomHeaderText());
    else if (Field != mrfAccount)
      Row->ValueEd->setText(Condition->Text);
  }
  // Every row gets its accounts at once, so that they are ready if the field is changed to the
  // account later. The stored text of an account condition is the account's id.
  LoadAccounts(Row->AccountCB, FAccounts, FidDefAccount,
               Condition && Field == mrfAccount ? Condition->Text.toLongLong() : 0);
  Row->AccountCB->setVisible(Field == mrfAccount);
  Row->ValueEd->setVisible(Row->ValueShown());

  // While the list is open, or the header command is current, the selection is not final.
  // OnCondFieldCloseUp reports the outcome itself.
  connect(Row->FieldCB, &QComboBox::currentIndexChanged, this, [this, Row] {
    if (Row->FieldCB->DroppedDown() || Row->FieldCB->currentData().toInt() == EditHeadersEntry)
      return;
    OnCondChange(*Row);
  });
  connect(Row->CheckCB, &QComboBox::currentIndexChanged, this, [this, Row] { OnCondChange(*Row); });
  connect(Row->ValueEd, &QLineEdit::textChanged, this, [this] { OnChange(); });
  connect(Row->AccountCB, &QComboBox::currentIndexChanged, this, [this] { OnChange(); });
  Row->FieldCB->OnDropDown = [this, Row] { OnCondFieldDropDown(*Row); };
  Row->FieldCB->OnCloseUp = [this, Row] { OnCondFieldCloseUp(*Row); };
  connect(Row->AddBtn, &QToolButton::clicked, this, [this] {
    TMailRuleCondRow* New = AddCondFrame(nullptr);
    New->ValueEd->setFocus();
    OnChange();
  });
  connect(Row->DelBtn, &QToolButton::clicked, this, [this, Row] { DeleteCondFrame(Row); });
  Row->show();
  UpdateRowButtons();
  return Row;
}

// The last row cannot be deleted. The row leaves FCondRows at once, but the widget goes through
// deleteLater, because this runs inside the click of its own button.
void TMailRuleEditDialog::DeleteCondFrame(TMailRuleCondRow* Row)
{
  if (FCondRows.size() < 2)
    return;
  std::erase(FCondRows, Row);
  Row->hide();
  Row->deleteLater();
  UpdateRowButtons();
  OnChange();
}

TMailRuleActionFrame* TMailRuleEditDialog::AddActionFrame(int Code)
{
  auto* Frame = new TMailRuleActionFrame(FActionLayout->parentWidget(), FDB, FAccounts);
  FActionFrames.push_back(Frame);
  FActionLayout->insertWidget(FActionLayout->count() - 1, Frame);
  // The callbacks are set before SetAction below, so that anything it triggers finds them in
  // place.
  Frame->IsCodeFree = [this](int C) { return ActionIdIsFree(C); };
  // A changed code frees one action for the other rows and takes another away, so all the lists
  // are refreshed.
  Frame->OnChange = [this] {
    for (TMailRuleActionFrame* Other : FActionFrames)
      Other->UpdateActions();
    UpdateRowButtons();
    OnChange();
  };
  Frame->OnAdd = [this] {
    const int Next = GetNextFreeActionId();
    if (Next < 0)
      return;
    TMailRuleAction Action;
    Action.Action = Next;
    AddActionFrame(Next)->SetAction(Action);
    for (TMailRuleActionFrame* Other : FActionFrames)
      Other->UpdateActions();
    UpdateRowButtons();
    OnChange();
  };
  Frame->OnDelete = [this, Frame] { DeleteActionFrame(Frame); };
  // The conditions and the divider are locked while the folder picker is open. Handle 1 is the one
  // between the two panels; Qt keeps handle 0 hidden.
  Frame->OnFolderListOpen = [this](bool Open) {
    CondPanel->setEnabled(!Open);
    Splitter->handle(1)->setEnabled(!Open);
  };
  TMailRuleAction Action;
  Action.Action = Code;
  Frame->SetAction(Action);
  Frame->show();
  UpdateRowButtons();
  return Frame;
}

void TMailRuleEditDialog::DeleteActionFrame(TMailRuleActionFrame* Frame)
{
  if (FActionFrames.size() < 2)
    return;
  std::erase(FActionFrames, Frame);
  Frame->hide();
  Frame->deleteLater();
  // The deleted row's code is free again and has to reappear in the other lists.
  for (TMailRuleActionFrame* Other : FActionFrames)
    Other->UpdateActions();
  UpdateRowButtons();
  OnChange();
}

// The row that asks is counted too, so its own code is reported as taken and has to be allowed by
// the row itself.
bool TMailRuleEditDialog::ActionIdIsFree(int Code) const
{
  return std::none_of(FActionFrames.begin(), FActionFrames.end(),
                      [Code](const TMailRuleActionFrame* Frame) { return Frame->Action() == Code; });
}

// Gives the first unused code in list order, not the smallest: if only 11 and 12 are left, the
// result is 12. When all are used it is -1, which also disables the "+" buttons.
int TMailRuleEditDialog::GetNextFreeActionId() const
{
  for (int Code : TMailRuleActionFrame::ListedCodes())
    if (ActionIdIsFree(Code))
      return Code;
  return -1;
}

void TMailRuleEditDialog::UpdateRowButtons()
{
  for (TMailRuleCondRow* Row : FCondRows)
    Row->DelBtn->setEnabled(FCondRows.size() > 1);
  const bool AnyFree = GetNextFreeActionId() >= 0;
  for (TMailRuleActionFrame* Frame : FActionFrames)
  {
    Frame->DelBtn->setEnabled(FActionFrames.size() > 1);
    Frame->AddBtn->setEnabled(AnyFree);
  }
}

// A condition is complete if it needs no value, has one, or uses check 2 or 3, which accept an
// empty text. For attachments those two are size checks, and OKBtnClick tests their number.
bool TMailRuleEditDialog::CheckCondition(const TMailRuleCondRow& Row) const
{
  return !Row.ValueShown() || !Row.ValueEd->text().isEmpty() || Row.Check() == 2 || Row.Check() == 3;
}

QString TMailRuleEditDialog::ConditionName(const TMailRuleCondRow& Row) const
{
  QString Name = Row.FieldCB->currentText().trimmed() + u' ' + Row.CheckCB->currentText() + u' ';
  if (Row.Field() == mrfAccount)
    Name += Row.AccountCB->currentText();
  else if (Row.ValueShown())
    Name += Row.ValueEd->text();
  // An empty or hidden value leaves a space at the end, which is cut off here.
  return Name.trimmed();
}

void TMailRuleEditDialog::OnChange()
{
  if (!FNameByUser && !FCondRows.empty())
  {
    FSettingName = true;
    NameEd->setText(ConditionName(*FCondRows.front()));
    FSettingName = false;
  }
  // One complete condition and one complete action are enough for OK; the other rows may be
  // unfinished.
  const bool AnyCondition = std::any_of(FCondRows.begin(), FCondRows.end(),
                                        [this](const TMailRuleCondRow* Row) { return CheckCondition(*Row); });
  const bool AnyAction = std::any_of(FActionFrames.begin(), FActionFrames.end(),
                                     [](const TMailRuleActionFrame* Frame) { return Frame->Check(); });
  OKBtn->setEnabled(!NameEd->text().trimmed().isEmpty() && AnyCondition && AnyAction);
}

// Rebuilds the checks only after a change of field. The value's visibility depends on both field
// and check, so it is set each time.
void TMailRuleEditDialog::OnCondChange(TMailRuleCondRow& Row)
{
  if (Row.Field() != Row.FBuiltField)
    FillChecks(Row, Row.Check());
  Row.AccountCB->setVisible(Row.Field() == mrfAccount);
  Row.ValueEd->setVisible(Row.ValueShown());
  OnChange();
}

// Extends the list while it is open: standard fields at 0 to 6, the header command at 7, then the
// indented headers. OnCondFieldCloseUp undoes this, and blocked signals keep the rebuilding from
// looking like a choice.
void TMailRuleEditDialog::OnCondFieldDropDown(TMailRuleCondRow& Row)
{
  TGPComboBox* List = Row.FieldCB;
  const QSignalBlocker Blocker(List);
  Row.FRemembered = List->currentText().trimmed();
  const int Last = List->count() - 1;
  // The row's own header is indented first, so that the search below finds it and does not add it
  // a second time.
  if (Last >= StandardFields && List->itemData(Last).toInt() == mrfCustomHeader)
    List->setItemText(Last, Indent + List->itemText(Last).trimmed());
  List->insertItem(StandardFields, GetLangStr(EditHeadersText), EditHeadersEntry);
  for (const QString& Header : HeaderNames(FDB))
    if (List->findText(Indent + Header) < 0)
      List->addItem(Indent + Header, int(mrfCustomHeader));
  // Standard fields stand in the list as they were remembered, headers with the indent, so both
  // forms are tried.
  int Selected = List->findText(Row.FRemembered);
  if (Selected < 0)
    Selected = List->findText(Indent + Row.FRemembered);
  List->setCurrentIndex(Selected);
}

void TMailRuleEditDialog::OnCondFieldCloseUp(TMailRuleCondRow& Row)
{
  TGPComboBox* List = Row.FieldCB;
  // Read before entries are removed, as that can move the current index.
  const bool EditChosen = List->currentData().toInt() == EditHeadersEntry;
  QStringList Headers = HeaderNames(FDB);
  {
    const QSignalBlocker Blocker(List);
    if (List->currentIndex() >= 0 && List->currentData().toInt() == mrfCustomHeader)
      Row.FRemembered = List->currentText().trimmed();
    // Only the remembered entry stays of the headers and the command, unindented.
    for (int I = List->count() - 1; I >= StandardFields; --I)
      if (List->itemData(I).toInt() == EditHeadersEntry || List->itemText(I).trimmed() != Row.FRemembered)
        List->removeItem(I);
      else
        List->setItemText(I, Row.FRemembered);
    List->setCurrentIndex(std::max(List->findText(Row.FRemembered), 0));
    if (EditChosen)
    {
      // Gives -1 when the remembered entry is not one of the headers.
      int Index = Headers.indexOf(Row.FRemembered);
      const auto Edit = EditHeaders ? EditHeaders : [](QWidget* Owner, QStringList& Names, int& Chosen) {
        return EditMailHeaders(Owner, Names, Chosen);
      };
      // The edit works on Headers itself, so the changed names are what is stored below. The old
      // header entry goes, since it may have been renamed or deleted; without a valid index the
      // row returns to its remembered field or, failing that, the first one.
      if (Edit(this, Headers, Index))
      {
        for (int I = List->count() - 1; I >= StandardFields; --I)
          List->removeItem(I);
        if (Index >= 0 && Index < Headers.size())
        {
          List->addItem(Headers[Index], int(mrfCustomHeader));
          List->setCurrentIndex(List->count() - 1);
        }
        else
          List->setCurrentIndex(std::max(List->findText(Row.FRemembered), 0));
      }
    }
  }
  // Written at every closing of the list, in the line format that HeaderNames reads back.
  StoreParam(FDB, QLatin1String(HeadersParam), Headers.join(QLatin1String("\r\n")));
  // The changes above were made with signals blocked, so the row has to be updated explicitly.
  OnCondChange(Row);
}

// Checks the sizes, copies the controls into the rule, stores it and runs it if asked. False means
// that nothing was changed and the window must stay open.
bool TMailRuleEditDialog::OKBtnClick()
{
  // Sizes first: a bad one keeps the window open and stores nothing.
  for (const TMailRuleCondRow* Row : FCondRows)
    if (Row->Field() == mrfAttachments && (Row->Check() == 2 || Row->Check() == 3) && !IsSize(Row->ValueEd->text()))
    {
      PromptMessageBox(GetLangStr(BadSizeText), GetLangStr(ErrorTitleText), MB_OK | MB_ICONERROR);
      Row->ValueEd->setFocus();
      return false;
    }
  FRule->SetName(NameEd->text().trimmed());
  FRule->SetApplyToOut(ApplyToCB->currentIndex() == 1);
  FRule->SetApplyAll(MatchCB->currentIndex() == 0);
  FRule->SetApplySpamFilter(!NoSpamFilterCB->isChecked());
  // The conditions are built anew from the rows, in their order on screen, instead of being
  // matched with the old ones.
  FRule->ConditionsClear();
  for (const TMailRuleCondRow* Row : FCondRows)
  {
    TMailRuleCondition* Condition = FRule->AddNewCondition();
    Condition->Field = Row->Field();
    Condition->Check = Row->Check();
    // Each kind of field packs its value into Text in its own way: an account as its id, a header
    // "X-List" with the text "abc" as "X-List&!&!&abc", and a size as a plain number, so " 012 "
    // becomes "12".
    if (Condition->Field == mrfAccount)
      Condition->Text = QString::number(Row->AccountCB->currentData().toLongLong());
    else if (Condition->Field == mrfCustomHeader)
      Condition->Text = Row->HeaderName() + QLatin1String(HeaderSeparator) + Row->ValueEd->text();
    else if (Condition->Field == mrfAttachments && (Condition->Check == 2 || Condition->Check == 3))
      Condition->Text = QString::number(Row->ValueEd->text().trimmed().toLongLong());
    else
      Condition->Text = Row->ValueShown() ? Row->ValueEd->text() : QString();
  }
  FRule->ActionsClear();
  // Unfinished action rows are left out. OnChange has made sure that at least one is complete.
  for (const TMailRuleActionFrame* Frame : FActionFrames)
    if (Frame->Check())
      Frame->GetAction(*FRule->AddNewAction());
  FRule->SetModified(true);
  FRule->Store(false);
  FRule->StoreCondActions(false);
  // Comes after storing, because the run is given only the rule's id.
  if (FidFolder != 0 && RunNowCB->isChecked() && FoldersCB->currentData().isValid())
  {
    const auto idFolder = int32_t(FoldersCB->currentData().toLongLong());
    // A set RunOnFolder replaces the normal run. The normal one gets this window's parent as its
    // owner, since the window itself is about to close and be deleted.
    if (RunOnFolder)
      RunOnFolder(FDB, idFolder, FRule->GetidRule());
    else
      RunMailRuleNow(parentWidget() ? parentWidget() : nullptr, FDB, FRule->GetidRule(), idFolder);
  }
  return true;
}

// Gives the upper panel its minimum back at the cost of the lower one and keeps the sum: with a
// minimum of 120, sizes of 80 and 400 become 120 and 360.
void TMailRuleEditDialog::FitBottomPanel()
{
  const QList<int> Sizes = Splitter->sizes();
  if (Sizes.size() == 2 && Sizes[0] < MinTop(this))
    Splitter->setSizes({MinTop(this), std::max(Sizes[0] + Sizes[1] - MinTop(this), 0)});
}

void TMailRuleEditDialog::resizeEvent(QResizeEvent* Event)
{
  TAppWindowForm::resizeEvent(Event);
  FitBottomPanel();
}

void TMailRuleEditDialog::keyPressEvent(QKeyEvent* Event)
{
  if (CancelledByEscape(Event))
    return;
  // Enter in a field that does not take it itself saves, as a dialog's default button does.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && Event->modifiers() == Qt::NoModifier)
  {
    // With OK disabled the key is still used up here and does nothing.
    if (OKBtn->isEnabled())
      OKBtn->click();
    return;
  }
  TAppWindowForm::keyPressEvent(Event);
}

// An idFolder of 0 hides the offer to run the rule now, and -1 proposes the default account's
// inbox.
TMailRuleEditDialog* EditMailRuleNonModal(QWidget* Owner, TDB& DB, TMailRule* Rule,
                                          std::unique_ptr<TMailRuleList> Rules, int32_t idFolder)
{
  auto* Dialog = new TMailRuleEditDialog(Owner, DB, Rule, std::move(Rules), idFolder);
  Dialog->Show();
  return Dialog;
}

// Drafts a rule that matches messages like the given one. The rule belongs to Rules and is not
// stored here; if the message is not found, the result is null and Rules stays unchanged.
TMailRule* RuleFromMessage(TDB& DB, TMailRuleList& Rules, int64_t idMessage)
{
  TMessageList Messages(DB);
  Messages.Load(QString::number(idMessage));
  if (Messages.Count() == 0)
    return nullptr;
  TMessage& Message = *Messages.Get(0);
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  Accounts.LoadFolders();
  TMailFolder* Folder = Accounts.FindFolder(Message.GetidFolder());
  // A message whose folder is not found is treated as a received one.
  const bool InSent = Folder && Folder->GetHighFolderType() == mftSentItems;
  // Entries with ids up to AllInboxesID are not counted as accounts of their own.
  int RealAccounts = 0;
  for (int I = 0; I < Accounts.Count(); ++I)
    if (Accounts.Get(I)->GetidAccount() > TMailAccount::AllInboxesID)
      ++RealAccounts;

  TMailRule* Rule = Rules.AddNew();
  TMailRuleCondition* From = Rule->AddNewCondition();
  From->Field = mrfFrom;
  From->Check = 0;
  From->Text = Message.GetFromAddress();
  TMailRuleCondition* Subject = Rule->AddNewCondition();
  Subject->Field = mrfSubject;
  // Check 2 accepts an empty text, so a message without a subject still gives a complete
  // condition.
  Subject->Check = 2;
  Subject->Text = Message.GetSubject();
  // With a single account this condition would exclude nothing, and a rule for sent messages goes
  // without it.
  if (!InSent && RealAccounts > 1)
  {
    TMailRuleCondition* Account = Rule->AddNewCondition();
    Account->Field = mrfAccount;
    Account->Check = 0;
    Account->Text = QString::number(Message.GetidAccount());
  }
  Rule->SetApplyAll(true);
  Rule->SetApplyToOut(InSent);
  return Rule;
}

TMailRuleEditDialog* EditRuleFromMessage(TDB& DB, int64_t idMessage)
{
  auto Rules = std::make_unique<TMailRuleList>(DB);
  Rules->LoadAll();
  TMailRule* Rule = RuleFromMessage(DB, *Rules, idMessage);
  // The loaded list is freed on this return, and no window opens.
  if (!Rule)
    return nullptr;
  const auto idFolder = DB.ReadFieldAsInteger(QStringLiteral("select idFolder from MessageView where idMessage=:P0"),
                                             idMessage);
  // A negative folder becomes 0, so that it is not taken for the -1 that means the default inbox.
  return EditMailRuleNonModal(nullptr, DB, Rule, std::move(Rules), std::max(idFolder, 0));
}
