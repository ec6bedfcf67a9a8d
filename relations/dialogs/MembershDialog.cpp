/*
 * Lets the user tick the groups an item belongs to, in a tree with two variants: pass groups
 * alone, or contact groups under their accounts. EditMembership fills the dialog's fields and
 * shows it; showing builds the view, the tree and a tick per node, and hiding drops them again.
 * Ticks stay in FChecks, keyed by node, until OK compares them with each group's loaded members
 * and writes the differences in one transaction. Adding, editing and deleting groups do not wait
 * for OK. The chosen account and the collected flag come back through fields that outlive the
 * hiding.
 */
#include "relations/dialogs/MembershDialog.h"

#include "foundation/core/Clock.h"
#include "foundation/core/DesktopRect.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Account.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "model/types/PassGroupList.h"
#include "model/views/GroupView.h"
#include "model/views/PassGroupView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int CaptionText = /*lang*/ 233;
constexpr int AddText = /*lang*/ 231;
constexpr int EditText = /*lang*/ 228;
constexpr int DeleteText = /*lang*/ 229;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int CollectedText = /*lang*/ 207;
constexpr int DeleteQuestionText = /*lang*/ 235;
constexpr int NothingDeletableText = /*lang*/ 215;
constexpr int DeleteRestQuestionText = /*lang*/ 245;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int CheckColumn = 0;
constexpr int MainColumn = 1;

// Null for the account rows and the collected row as well as for no node, so callers use it to
// tell a group's row from the rest.
TZELKItem* NodeItem(const TTreeNode* node)
{
  return node && node->Kind == 0 ? dynamic_cast<TZELKItem*>(node->Item) : nullptr;
}

// The check box of a row: in the entry variant alone in the check column, in the contact
// variant (whose check column is hidden) before the text of the main column.
class TCheckDelegate : public QStyledItemDelegate
{
public:
  TCheckDelegate(TMembershDialog& dialog, bool inMainColumn)
    : QStyledItemDelegate(&dialog), FDialog(dialog), FInMainColumn(inMainColumn)
  {
  }

  // Shared by paint and the dialog's mouse handling, so the drawn box and the clickable one stay
  // together. Unscaled, a cell 20 high puts the 13-pixel box 3 pixels from the left and (20 - 13)
  // / 2 = 3 from the top.
  static QRect CheckRect(const QRect& cell, const QWidget* widget)
  {
    const int side = SPix(widget, 13);
    return QRect(cell.left() + SPix(widget, 3), cell.top() + (cell.height() - side) / 2, side, side);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const bool checkCell = FInMainColumn ? index.column() == MainColumn : index.column() == CheckColumn;
    if (!checkCell)
    {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const auto* model = static_cast<const TTreeModel*>(index.model());
    const TTreeNode* node = model->NodeOf(index);
    QStyleOptionButton box;
    box.rect = CheckRect(option.rect, option.widget);
    box.state = QStyle::State_Enabled | (FDialog.Checked(node) ? QStyle::State_On : QStyle::State_Off);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The check column holds no text: the item background is drawn first, so that selection shows
    // behind the box, and the box goes over it.
    if (!FInMainColumn)
    {
      QStyleOptionViewItem background = option;
      background.text.clear();
      style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
      return;
    }
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    // The text starts after the box: unscaled, with the cell at 0, the box covers 3 to 15 and the
    // text begins at 19. The background is still drawn with the full cell's rectangle, or the
    // strip under the box would miss the selection colour.
    text.rect.setLeft(box.rect.right() + SPix(option.widget, 4));
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    QStyledItemDelegate::paint(painter, text, index);
  }

private:
  TMembershDialog& FDialog;
  bool FInMainColumn;
};
}

TMembershDialog::TMembershDialog(QWidget* owner, TDB& db) : TParentModalForm(owner), FDB(db)
{
  setObjectName("MembershDialog");
  SetTag(this, -CaptionText);
  setSizeGripEnabled(true);
  AddBtn = DialogLayout::AddButton(this, "AddBtn", -AddText, 0);
  EditBtn = DialogLayout::AddButton(this, "EditBtn", -EditText, 0);
  DeleteBtn = DialogLayout::AddButton(this, "DeleteBtn", -DeleteText, 0);
  // Has to come before the connections made further down: it removes every clicked connection
  // whose receiver is this dialog, and would take those too.
  for (QPushButton* button : {AddBtn, EditBtn, DeleteBtn})
    disconnect(button, &QPushButton::clicked, this, nullptr);  // they act, they do not close
  OKBtn = DialogLayout::AddButton(this, "OKBtn", -OKText, IDOK);
  OKBtn->setDefault(true);
  disconnect(OKBtn, &QPushButton::clicked, this, nullptr);  // OK stores before it closes
  CancelBtn = DialogLayout::AddButton(this, "CancelBtn", -CancelText, IDCANCEL);
  GroupsVT = new TNodeTree(this);
  GroupsVT->setObjectName("GroupsVT");
  GroupsVT->setHeaderHidden(true);
  GroupsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
  GroupsVT->setDragEnabled(false);
  GroupsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GroupsVT->Model().SetColumns({QString(), QString()});
  // The order of the tests tells the rows apart: a group has an item, an account has Data, and the
  // collected row has neither. The check column stays without text because the delegate draws its
  // box.
  GroupsVT->Model().OnGetText = [this](const TTreeNode& node, int column) -> QString {
    if (!ContactVariant() && column == CheckColumn)
      return QString();
    if (const TZELKItem* item = NodeItem(&node))
      return item->FSubject;
    if (node.Data)
      return static_cast<const TAccount*>(node.Data)->GetName();
    return GetLangStr(CollectedText);
  };
  GroupsVT->viewport()->installEventFilter(this);
  GroupsVT->installEventFilter(this);

  auto* topButtons = new QHBoxLayout;
  topButtons->addWidget(AddBtn);
  topButtons->addWidget(EditBtn);
  topButtons->addWidget(DeleteBtn);
  topButtons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(topButtons);
  layout->addWidget(GroupsVT, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
  // Holding Shift while clicking deletes past the trash.
  connect(DeleteBtn, &QPushButton::clicked, this,
          [this] { DeleteBtnClick(!(QApplication::keyboardModifiers() & Qt::ShiftModifier)); });
  // Storing has to precede done(): closing hides the dialog, and FormHide then empties the tree
  // and the ticks that OKBtnClick reads.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    done(IDOK);
  });
  connect(GroupsVT, &QAbstractItemView::doubleClicked, this, [this] { EditBtnClick(); });
  // Once, here: a lambda cannot be a unique connection, so connecting on every show would fail.
  connect(GroupsVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // No view means the dialog is not set up yet or already torn down; changes of selection are
    // then ignored.
    if (FView)
      UpdateButtons();
  });
  connect(GroupsVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (FView)
      UpdateButtons();
  });
}

TMembershDialog::~TMembershDialog() = default;

void TMembershDialog::showEvent(QShowEvent* event)
{
  // FView doubles as the "is set up" mark: FormHide resets it, so the next showing builds
  // everything again from the current fields.
  if (!FView)
    FormShow();
  TParentModalForm::showEvent(event);
}

void TMembershDialog::hideEvent(QHideEvent* event)
{
  TParentModalForm::hideEvent(event);
  FormHide();
}

// Runs at showing and not in the constructor because the variant depends on fields that
// EditMembership sets after construction. The delegate, the columns and the view are all chosen by
// it.
void TMembershDialog::FormShow()
{
  const TRect bounds = InDesktopRect(Params::MainForm.ContMembersh);
  resize(bounds.Width(), bounds.Height());
  // A stored corner of 0, 0 counts as no position: only the size is taken and the placement is
  // left as it was.
  if (bounds.Left != 0 || bounds.Top != 0)
    move(bounds.Left, bounds.Top);
  GroupsVT->header()->setStretchLastSection(true);
  GroupsVT->header()->setSectionResizeMode(CheckColumn, QHeaderView::Fixed);
  GroupsVT->header()->resizeSection(CheckColumn, SPix(this, 18));
  SetLangStr(this);
  GroupsVT->setItemDelegate(new TCheckDelegate(*this, ContactVariant()));
  if (ContactVariant())
  {
    GroupsVT->setColumnHidden(CheckColumn, true);
    FView = std::make_unique<TGroupView>(FDB);
    FAccounts = std::make_unique<TAccountList>(FDB, itContact);
  }
  else
  {
    // The check column holds the box; the tree lines and expanders belong to the main column.
    GroupsVT->setTreePosition(MainColumn);
    FView = std::make_unique<TPassGroupView>(FDB);
  }
  UpdateGroups();
  GroupsVT->setFocus();
  UpdateButtons();
}

// The nodes point at items owned by the view and at accounts, and FChecks is keyed by the nodes,
// so the tree and the ticks go before the view and the account list.
void TMembershDialog::FormHide()
{
  GroupsVT->Model().Clear();
  FChecks.clear();
  FView.reset();
  FAccounts.reset();
}

// A node without an entry in FChecks counts as unticked.
bool TMembershDialog::Checked(const TTreeNode* node) const
{
  return FChecks.value(node, false);
}

// In the contact variant the top rows are the accounts and the collected row, which exclude one
// another; in the entry variant they are ordinary groups.
bool TMembershDialog::IsRootRow(const TTreeNode* node) const
{
  return node && node->Parent == &GroupsVT->Model().Root();
}

// Reloads the groups and builds the tree anew, with each group's tick taken from its loaded
// members. Node pointers held from before the call are no longer valid afterwards.
void TMembershDialog::UpdateGroups()
{
  FView->Load(0);
  TZELKItemList& list = FView->GetDataList();
  list.LoadAll();
  FView->Sort();
  TTreeModel& model = GroupsVT->Model();
  GroupsVT->setUpdatesEnabled(false);
  model.Clear();
  // The keys are node addresses, and a new node may get the address of an old one, so stale ticks
  // must not survive the rebuild.
  FChecks.clear();
  std::vector<TTreeNode*> expand;
  // Searches only the tree built so far: a group met before its parent gets no parent here and
  // lands at the top, or directly under its account. Parents are noted and expanded once all rows
  // exist.
  const auto parentNode = [&](const TZELKItem& item) -> TTreeNode* {
    TTreeNode* node = item.GetidParent() != 0 ? VTFindNode(*GroupsVT, item.GetidParent()) : nullptr;
    if (node)
      expand.push_back(node);
    return node;
  };
  if (!ContactVariant())
  {
    for (int i = 0; i < list.Count(); ++i)
    {
      auto* group = static_cast<TPassGroup*>(list.Get(i));
      TTreeNode* node = model.AddNode(parentNode(*group), group);
      FChecks[node] = group->GetLoadedPassEntries().contains(FidItem);
    }
  }
  else
  {
    FAccounts->Load();
    for (int a = 0; a < FAccounts->Count(); ++a)
    {
      TAccount* account = FAccounts->Get(a);
      TTreeNode* accountNode = model.AddDataNode(nullptr, account, account->FidAccount);
      FChecks[accountNode] = account->FidAccount == FidAccount;
      for (int i = 0; i < list.Count(); ++i)
      {
        // Each account takes just its own groups from the one list. A group whose account is not
        // in FAccounts gets no row, so OK leaves its members alone.
        auto* group = static_cast<TContactGroup*>(list.Get(i));
        if (group->GetidAccount() != account->FidAccount)
          continue;
        TTreeNode* parent = parentNode(*group);
        TTreeNode* node = model.AddNode(parent ? parent : accountNode, group);
        FChecks[node] = group->GetLoadedContacts().contains(FidItem);
        if (!account->FCollapsed)
          expand.push_back(accountNode);
      }
    }
    // The collected row is offered when the contact is flagged as collected or comes from a list
    // of collected addresses. It carries no item and no Data, which is how the other methods
    // recognise it.
    const auto* ownList = FContact ? dynamic_cast<const TContactList*>(FContact->GetList()) : nullptr;
    if (FCollectedAdr || (ownList && ownList->FCollectedAdr))
    {
      TTreeNode* collected = model.AddDataNode(nullptr, nullptr, 0);
      FChecks[collected] = FCollectedAdr;
    }
  }
  for (TTreeNode* node : expand)
    GroupsVT->expand(model.IndexOf(node));
  GroupsVT->setUpdatesEnabled(true);
}

void TMembershDialog::UpdateButtons()
{
  TTreeNode* focused = GroupsVT->FocusedNode();
  const TTreeNode* first =
    GroupsVT->Model().Root().Children.empty() ? nullptr : GroupsVT->Model().Root().Children[0].get();
  // In the contact variant the first top row is an account, not a group. It cannot be edited, and
  // Delete is off when it is the whole selection; selected along with other rows it leaves Delete
  // on.
  EditBtn->setEnabled(focused && !(ContactVariant() && focused == first));
  const std::vector<TTreeNode*> selected = GroupsVT->SelectedNodes();
  DeleteBtn->setEnabled(!selected.empty() && !(ContactVariant() && selected.size() == 1 && selected[0] == first));
}

// The one way to change a tick. It and DoChecked call each other to carry a change through the
// tree, and the early return for an unchanged tick ends that recursion.
void TMembershDialog::SetChecked(TTreeNode* node, bool checked)
{
  if (!node || Checked(node) == checked)
    return;
  // A contact's one account cannot be left without another taking its place.
  if (ContactVariant() && !checked && IsRootRow(node))
  {
    bool otherChecked = false;
    for (const auto& root : GroupsVT->Model().Root().Children)
      otherChecked = otherChecked || (root.get() != node && Checked(root.get()));
    if (!otherChecked)
      return;
  }
  // Set before DoChecked runs: when a newly ticked account unticks the others, the check above
  // must already find it ticked, or it would refuse to untick them.
  FChecks[node] = checked;
  GroupsVT->viewport()->update();
  if (ContactVariant())
    DoChecked(node, checked);
}

// Keeps the contact variant's rule that groups are ticked only under the one ticked top row. With
// account 1 and its group A ticked, ticking group B of account 2 ticks account 2, which unticks
// account 1, which in turn unticks A.
void TMembershDialog::DoChecked(TTreeNode* node, bool checked)
{
  TTreeModel& model = GroupsVT->Model();
  if (checked && IsRootRow(node))
  {
    for (const auto& root : model.Root().Children)
      if (root.get() != node)
        SetChecked(root.get(), false);
  }
  else if (checked)
  {
    TTreeNode* root = node;
    while (root->Parent && !IsRootRow(root))
      root = root->Parent;
    SetChecked(root, true);
  }
  else if (IsRootRow(node))
  {
    // Groups can be nested, so the whole subtree is gathered, not just the direct children.
    std::vector<TTreeNode*> below;
    const std::function<void(TTreeNode&)> collect = [&](TTreeNode& parent) {
      for (const auto& child : parent.Children)
      {
        below.push_back(child.get());
        collect(*child);
      }
    };
    collect(*node);
    for (TTreeNode* child : below)
      SetChecked(child, false);
  }
}

void TMembershDialog::ToggleNode(TTreeNode* node)
{
  if (node)
    SetChecked(node, !Checked(node));
}

// A click on the box toggles the tick and still goes on to the tree, so the row is selected as
// usual. Space is consumed here, so the tree does not handle it as well.
bool TMembershDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == GroupsVT->viewport() && event->type() == QEvent::MouseButtonPress)
  {
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex index = GroupsVT->indexAt(pos);
    TTreeNode* node = GroupsVT->Model().NodeOf(index);
    if (node)
    {
      bool onBox;
      // The contact variant has its box inside the main column and tests the drawn rectangle,
      // widened by 2 pixels on each side; the entry variant takes the full width of the check
      // column.
      if (ContactVariant())
        onBox = TCheckDelegate::CheckRect(GroupsVT->visualRect(index.siblingAtColumn(MainColumn)), GroupsVT)
                  .adjusted(-2, -2, 2, 2)
                  .contains(pos);
      else
        onBox = pos.x() <= GroupsVT->header()->sectionSize(CheckColumn);
      if (onBox)
        ToggleNode(node);
    }
  }
  else if (watched == GroupsVT && event->type() == QEvent::KeyPress &&
           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
  {
    ToggleNode(GroupsVT->FocusedNode());
    return true;
  }
  return TParentModalForm::eventFilter(watched, event);
}

// Writes only groups whose membership differs from the tick: a group already holding the item and
// still ticked is not stored again. Needs the tree and the ticks intact, so it must run before the
// dialog hides.
void TMembershDialog::OKBtnClick()
{
  TWriteTransaction transaction(FDB, false);
  GroupsVT->Model().ForEachNode([this](TTreeNode& node) {
    const bool checked = Checked(&node);
    if (auto* group = dynamic_cast<TPassGroup*>(NodeItem(&node)))
    {
      const bool member = group->GetLoadedPassEntries().contains(FidItem);
      if (checked && !member)
        group->AddPassEntry(FidItem);
      else if (!checked && member)
        group->DeletePassEntry(FidItem);
      if (group->PassEntriesModified())
        group->StorePassEntries(true);
    }
    else if (auto* contactGroup = dynamic_cast<TContactGroup*>(NodeItem(&node)))
    {
      const bool member = contactGroup->GetLoadedContacts().contains(FidItem);
      if (checked && !member)
        contactGroup->AddContact(FidItem);
      else if (!checked && member)
        contactGroup->DeleteContact(FidItem);
      if (checked != member)
        contactGroup->StoreContacts(true);
    }
    else if (node.Data && checked)
      FidAccount = static_cast<const TAccount*>(node.Data)->FidAccount;
    else if (!node.Data && ContactVariant())
      FCollectedAdr = checked;
  });
  transaction.Commit();
}

void TMembershDialog::AddBtnClick()
{
  TZELKItemList& list = FView->GetDataList();
  TZELKItem* added = ContactVariant() ? static_cast<TZELKItem*>(static_cast<TContactList&>(list).AddNew())
                                      : static_cast<TZELKItem*>(static_cast<TPassGroupList&>(list).AddNew());
  // The id is taken before UpdateGroups reloads the list, after which the pointer may no longer be
  // used; the id then finds the new group's row to select it.
  const int64_t id = added->GetidItem();
  if (EditItemModal && EditItemModal(id))
  {
    UpdateGroups();
    VTSelectNodes(*GroupsVT, QString::number(id));
  }
  else
    list.Delete(list.Count() - 1);
}

void TMembershDialog::EditBtnClick()
{
  // Also reached by a double click on any row; an account or the collected row yields no group and
  // nothing happens.
  const TZELKItem* group = NodeItem(GroupsVT->FocusedNode());
  if (group && EditItemModal && EditItemModal(group->GetidItem()))
    UpdateGroups();
}

void TMembershDialog::DeleteBtnClick(bool toTrash)
{
  TZELKItemList& list = FView->GetDataList();
  std::vector<ITreeItem*> items;
  for (int i = 0; i < list.Count(); ++i)
    items.push_back(list.Get(i));
  // Two lists of ids for the same selection: all its groups, and those of them that may be
  // deleted. If 5 and 6 are selected and only 6 may go, the lists differ, the question about
  // deleting the rest is asked, and only 6 is deleted.
  const QString all = VTGetSelectionChildID(*GroupsVT, items, 0);
  const QString deletable = VTGetSelectionChildID(*GroupsVT, items, 2);
  if (all.isEmpty())
    return;
  if (deletable == all)
  {
    if (PromptMessageBox(GetLangStr(DeleteQuestionText), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
      return;
  }
  else if (deletable.isEmpty())
  {
    PromptMessageBox(GetLangStr(NothingDeletableText), GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
    return;
  }
  else if (PromptMessageBox(GetLangStr(DeleteRestQuestionText), GetLangStr(QuestionCaptionText),
                            MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  list.DeleteItems(deletable, toTrash, false);
  UpdateGroups();
}

void TMembershDialog::resizeEvent(QResizeEvent* event)
{
  TParentModalForm::resizeEvent(event);
  // Sizes set before the view exists are not the user's and must not overwrite the stored bounds.
  if (!FView)
    return;
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect();
  // A window over 6 pixels larger than the screen is not remembered: on a screen 1920 wide, 1926
  // is still stored and 1927 is not.
  if (width() - 6 > screen.width() || height() - 6 > screen.height())
    return;
  Params::MainForm.ContMembersh = TRect{x(), y(), x() + width(), y() + height()};
}

bool EditMembership(QWidget* owner, TDB& db, int64_t idItem)
{
  TMembershDialog dialog(owner, db);
  dialog.FidItem = QString::number(idItem);
  // The type is read out of the id itself, keeping its low seven bits: 0x85 gives 0x05.
  dialog.FItemType = TItemType(GetItemType(idItem) & 0x7F);
  return dialog.ShowParentModal() == IDOK;
}

// On Cancel neither the contact nor collectedAdr is changed. On OK the group members are already
// written when the dialog returns, so the contact's group names are refreshed after that, and its
// change time is set only if the collected flag switched.
bool EditMembership(QWidget* owner, TDB& db, TContact& contact, bool& collectedAdr)
{
  TMembershDialog dialog(owner, db);
  dialog.FidItem = QString::number(contact.GetidItem());
  dialog.FItemType = itContact;
  dialog.FidAccount = contact.GetidAccount();
  dialog.FContact = &contact;
  dialog.FCollectedAdr = collectedAdr;
  if (dialog.ShowParentModal() != IDOK)
    return false;
  contact.SetidAccount(dialog.FidAccount);
  contact.UpdateGroupNames();
  const bool wasCollected = collectedAdr;
  collectedAdr = dialog.FCollectedAdr;
  if (collectedAdr != wasCollected)
    contact.SetLastChanged(Clock::Now());
  return true;
}

// OK in the dialog writes memberships at once, even for an entry that is not stored itself. This
// removes such rows again, unless the entry is found in PassEntries. The Assignees rows are
// matched by idContact, which is compared with the entry's id here.
void DeleteUnstoredMembership(TDB& db, int64_t idItem)
{
  if (db.ReadFieldAsInt64(QStringLiteral("select count(*) from PassEntries where idPassEntry=:P0"), idItem) > 0)
    return;
  db.ExecWriteSQL(1, QStringLiteral("delete from Assignees where idContact=:P0"), idItem, false);
}
