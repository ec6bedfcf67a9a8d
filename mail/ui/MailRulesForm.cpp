/*
 * Shows the mail rules as a checkable list and changes them through a rule list of its own,
 * FRules. A box click is stored at once, while deleting and moving write the change and then
 * rebuild list and tree with LoadRules. Editing goes to a separate window that gets a freshly
 * loaded rule list, so a reload here never pulls a rule from under an open editor. When such an
 * editor is destroyed, the list is loaded again.
 */
#include "mail/ui/MailRulesForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "mail/ui/MailRuleEditDialog.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailRule.h"

namespace
{
constexpr int CaptionText = /*lang*/ 6630;
constexpr int DeleteQuestionText = /*lang*/ 6634;
constexpr int NewText = /*lang*/ 101;
constexpr int EditText = /*lang*/ 228;
constexpr int DeleteText = /*lang*/ 13;
constexpr int MoveUpText = /*lang*/ 43;
constexpr int MoveDownText = /*lang*/ 44;
constexpr int CloseText = /*lang*/ 41;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int RuleIdRole = Qt::UserRole;

// The button gets no caption here: its text number is stored as a negative tag, and the
// constructor calls SetLangStr once all the controls are tagged.
QPushButton* Button(QWidget* Parent, const char* Name, int Text)
{
  auto* Result = new QPushButton(Parent);
  Result->setObjectName(Name);
  SetTag(Result, -Text);
  return Result;
}

// The window deletes itself on close, which clears this QPointer, so the next ShowMailRules builds
// a new one instead of using a dead pointer.
QPointer<TMailRulesForm>& OpenForm()
{
  static QPointer<TMailRulesForm> Form;
  return Form;
}
}  // namespace

TMailRulesForm::TMailRulesForm(QWidget* Owner, TDB& DB) : TAppWindowForm(Owner), FDB(DB)
{
  setObjectName("MailRulesForm");
  setAttribute(Qt::WA_DeleteOnClose);
  SetTag(this, -CaptionText);
  RulesVT = new QTreeWidget(this);
  RulesVT->setObjectName("RulesVT");
  RulesVT->setHeaderHidden(true);
  RulesVT->setRootIsDecorated(false);
  NewBtn = Button(this, "NewBtn", NewText);
  EditBtn = Button(this, "EditBtn", EditText);
  DeleteBtn = Button(this, "DeleteBtn", DeleteText);
  UpBtn = Button(this, "UpBtn", MoveUpText);
  DownBtn = Button(this, "DownBtn", MoveDownText);
  CloseBtn = Button(this, "CloseBtn", CloseText);
  auto* Side = new QVBoxLayout();
  for (QPushButton* B : {NewBtn, EditBtn, DeleteBtn, UpBtn, DownBtn})
    Side->addWidget(B);
  Side->addStretch(1);
  Side->addWidget(CloseBtn);
  auto* Layout = new QHBoxLayout(this);
  Layout->addWidget(RulesVT, 1);
  Layout->addLayout(Side);
  resize(SPix(this, 440), SPix(this, 300));
  SetLangStr(this);

  connect(NewBtn, &QPushButton::clicked, this, [this] { NewRule(); });
  connect(EditBtn, &QPushButton::clicked, this, [this] { EditRule(); });
  connect(RulesVT, &QTreeWidget::itemActivated, this, [this] { EditRule(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteRule(); });
  connect(UpBtn, &QPushButton::clicked, this, [this] { MoveRule(true); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { MoveRule(false); });
  connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
  connect(RulesVT, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  // Setting an item's data or check state in code raises this signal too, so FLoading keeps
  // LoadRules from storing rules it is only displaying.
  connect(RulesVT, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item) {
    if (FLoading)
      return;
    if (TMailRule* Rule = FRules->FindRule(Item->data(0, RuleIdRole).toInt()))
    {
      Rule->SetEnabled(Item->checkState(0) == Qt::Checked);
      Rule->Store(false);
    }
  });
  LoadRules();
}

// Defined here because the unique_ptr member needs the full TMailRuleList type to delete it, and
// the header only declares it.
TMailRulesForm::~TMailRulesForm() = default;

void TMailRulesForm::LoadRules()
{
  // The selection is read before the tree is cleared and is kept by rule id, since a row number
  // may mean another rule after a move. On the first load there is no list yet, so 0 stands for no
  // selection and the first row becomes current.
  const int32_t Selected = FRules ? SelectedRule() : 0;
  FRules = std::make_unique<TMailRuleList>(FDB);
  FRules->LoadAll();
  FLoading = true;
  RulesVT->clear();
  for (int I = 0; I < FRules->Count(); ++I)
  {
    TMailRule* Rule = FRules->Get(I);
    auto* Item = new QTreeWidgetItem(RulesVT, QStringList(Rule->GetName()));
    Item->setData(0, RuleIdRole, Rule->GetidRule());
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(0, Rule->GetEnabled() ? Qt::Checked : Qt::Unchecked);
    if (Rule->GetidRule() == Selected || (Selected == 0 && I == 0))
      RulesVT->setCurrentItem(Item);
  }
  FLoading = false;
  UpdateButtons();
}

int32_t TMailRulesForm::SelectedRule() const
{
  const QTreeWidgetItem* Item = RulesVT->currentItem();
  return Item ? Item->data(0, RuleIdRole).toInt() : 0;
}

void TMailRulesForm::UpdateButtons()
{
  // With three rules, row 0 can only go down, row 2 only up and row 1 both ways; without a current
  // item Row is -1 and all four buttons are off.
  const int Row = RulesVT->currentItem() ? RulesVT->indexOfTopLevelItem(RulesVT->currentItem()) : -1;
  EditBtn->setEnabled(Row >= 0);
  DeleteBtn->setEnabled(Row >= 0);
  UpBtn->setEnabled(Row > 0);
  DownBtn->setEnabled(Row >= 0 && Row < RulesVT->topLevelItemCount() - 1);
}

// An idRule of 0 adds a new rule to Rules; another id must be found there, or the result is
// nullptr and no editor opens. Rule points into the list that Rules owns, and moving the
// unique_ptr hands over the same list object, so the pointer stays good in the editor.
TMailRuleEditDialog* TMailRulesForm::OpenEditor(std::unique_ptr<TMailRuleList> Rules, int32_t idRule)
{
  TMailRule* Rule = idRule != 0 ? Rules->FindRule(idRule) : Rules->AddNew();
  if (!Rule)
    return nullptr;
  if (idRule != 0)
    Rule->LoadCondActions();
  // The default account's Inbox is offered for a run at once.
  TMailRuleEditDialog* Editor = EditMailRuleNonModal(nullptr, FDB, Rule, std::move(Rules), -1);
  // With this window as the context object, the connection ends when the window goes, so an editor
  // that outlives it does not call into a deleted form.
  connect(Editor, &QObject::destroyed, this, [this] { LoadRules(); });
  return Editor;
}

TMailRuleEditDialog* TMailRulesForm::NewRule()
{
  auto Rules = std::make_unique<TMailRuleList>(FDB);
  Rules->LoadAll();
  return OpenEditor(std::move(Rules), 0);
}

TMailRuleEditDialog* TMailRulesForm::EditRule()
{
  const int32_t idRule = SelectedRule();
  if (idRule == 0)
    return nullptr;
  auto Rules = std::make_unique<TMailRuleList>(FDB);
  Rules->LoadAll();
  return OpenEditor(std::move(Rules), idRule);
}

void TMailRulesForm::DeleteRule()
{
  TMailRule* Rule = FRules->FindRule(SelectedRule());
  // The rule is looked up first, so no question is asked when nothing is found for the selection.
  if (!Rule || PromptMessageBox(FormatText(GetLangStr(DeleteQuestionText), {Rule->GetName()}),
                                GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  FRules->DeleteRule(Rule->GetidRule(), false);
  LoadRules();
}

void TMailRulesForm::MoveRule(bool Up)
{
  const int Index = FRules->IndexOfRule(SelectedRule());
  const int Other = Up ? Index - 1 : Index + 1;
  // The test of Index is needed besides that of Other: moving down from -1 would give Other 0,
  // which looks valid.
  if (Index < 0 || Other < 0 || Other >= FRules->Count())
    return;
  // Only this copy of the order is swapped, and the indexes are then set from it. Moving the
  // second of A, B, C up gives B, A, C with indexes 0, 1, 2, so C keeps its 2. One transaction
  // covers all the writes, and the reload after the commit shows the new order.
  std::vector<TMailRule*> Order;
  for (int I = 0; I < FRules->Count(); ++I)
    Order.push_back(FRules->Get(I));
  std::swap(Order[size_t(Index)], Order[size_t(Other)]);
  // The rules are numbered again in their new order; only those whose number changed are written.
  TWriteTransaction Transaction(FDB, false);
  for (size_t I = 0; I < Order.size(); ++I)
  {
    Order[I]->SetIndex(int32_t(I));
    Order[I]->Store(true);
  }
  Transaction.Commit();
  LoadRules();
}

void TMailRulesForm::keyPressEvent(QKeyEvent* Event)
{
  if (CancelledByEscape(Event))
    return;
  TAppWindowForm::keyPressEvent(Event);
}

TMailRulesForm* ShowMailRules(QWidget* Owner, TDB& DB)
{
  // Form is a reference to the static pointer, so the assignment below records the new window for
  // later calls. Owner and DB matter only when a window is created; an open one keeps its own.
  QPointer<TMailRulesForm>& Form = OpenForm();
  if (!Form)
    Form = new TMailRulesForm(Owner, DB);
  Form->Show();
  return Form;
}
