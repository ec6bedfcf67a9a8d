/*
 * Fills the tree of accounts and groups, connects both trees to the form and answers what is
 * selected. UpdateGroups rebuilds the rows, and FGroupsLoading meanwhile keeps the handlers from
 * taking the rebuild for the user's doing. A change of focus first passes GroupsVTFocusChanging,
 * which can refuse it, and then GroupsVTFocusChanged, which starts the list's timer and notes the
 * selected IDs in FGrSelectedID. The next fill selects its rows from those IDs. The selection
 * methods read the rows themselves, and some fall back on an ID remembered by the view when the
 * rows give none.
 */
#include "app/contacts/ContactsForm.h"

#include "app/contacts/ContactsRowDelegate.h"
#include "controls/VTEditors.h"

#include "foundation/core/LangTexts.h"
#include "foundation/db/DB.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemUtils.h"
#include "foundation/ui/TreeHeader.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemAccess.h"
#include "model/types/Account.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "model/views/GroupView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>
#include <QScopeGuard>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>

namespace
{
constexpr int AddGroupText = /*lang*/ 213;
constexpr int CollAdrText = /*lang*/ 207;

// The expanded states of the first account and of the collected addresses, kept for the run.
bool FirstAccountExpanded = true;
bool CollAdrExpanded = false;
}

// ---------------------------------------------------------------------------------------------
// Filling

void TContactsForm::UpdateGroups()
{
  ++FTreeFills;
  FItemCounts.clear();
  FGroupsLoading = true;
  TTreeModel& Model = GroupsVT->Model();
  // A position of -1 means that the tree had two rows or fewer, and the scroll bar is then left
  // alone at the end.
  const int Scroll = Model.NodeCount() > 2 ? GroupsVT->verticalScrollBar()->value() : -1;
  const TTreeNode* Focused = GroupsVT->FocusedNode();
  // The top row of the collected addresses is added with ID 0 and can't be found again by ID, so
  // its focus is kept as a flag. The groups below it have an item and are not meant here.
  const bool CollAdrWasFocused = Focused && Focused->Kind == CollAdrKind && !Focused->Item;
  bool Finished = false;
  // A failed fill still ends with the add-group row; the groups flag then stays set, so the
  // next list fill tries again.
  const auto End = qScopeGuard([&] {
    if (!Finished)
      Model.AddDataNode(nullptr, nullptr, 0, AddGroupKind);
    GroupsVT->setUpdatesEnabled(true);
    FGroupsLoading = false;
  });
  GroupsVT->setUpdatesEnabled(false);
  {
    // Clearing takes the current row away. With the signals blocked the focus handlers don't run
    // for rows that are going.
    const QSignalBlocker Blocker(GroupsVT->selectionModel());
    Model.Clear();
  }
  FAccounts->Load();
  TContactList& Groups = FGrView->GetGroups();
  Groups.LoadAll();
  FGrView->Sort();
  const bool HidePrivate = Params::Options.HidePrivate[Params::mContacts];
  std::vector<std::pair<TTreeNode*, bool>> Expanded;
  for (int A = 0; A < FAccounts->Count(); ++A)
  {
    TAccount* Account = FAccounts->Get(A);
    const int32_t id = Account->FidAccount;
    // Another account shows once a sync profile brings it contacts or it holds one.
    if (id != 1 &&
        FDB.ReadFieldAsInteger(QStringLiteral("select 1 from ThreadView where idThread=:P0 and SyncType "
                                              "in(6,22,23,24,25,27) and BIN_AND(ItemTypes,1)=1"),
                               id) != 1 &&
        FDB.ReadFieldAsInteger(QStringLiteral("select first 1 1 from ContactEditView where idAccount=:P0"), id) != 1)
      continue;
    TTreeNode* AccountNode = Model.AddDataNode(nullptr, Account, id);
    bool AnyGroup = false;
    for (int G = 0; G < Groups.Count(); ++G)
    {
      auto* Group = static_cast<TContactGroup*>(Groups.Items(G));
      if (Group->GetidAccount() != id || (HidePrivate && Group->GetStatus() == isPrivate))
        continue;
      // Only a parent of this account takes the group: a parent in another account, or one
      // not reached yet, leaves it at the account's top.
      TTreeNode* Parent = Group->FidParent != 0 ? Model.FindNode(Group->FidParent) : nullptr;
      // Account rows carry an ID too, so a hit without an item is not a group. A parent left out
      // as private isn't found at all, and its child then stands at the account's top.
      if (Parent && (!Parent->Item || !Parent->HasAncestor(AccountNode)))
        Parent = nullptr;
      Model.AddNode(Parent ? Parent : AccountNode, Group);
      // Open states are gathered here and applied when the tree is complete. A parent with several
      // children is listed several times with the same value.
      if (Parent)
        Expanded.emplace_back(Parent, NodeGroup(Parent)->GetExpanded());
      AnyGroup = true;
    }
    if (AnyGroup)
      Expanded.emplace_back(AccountNode, !Account->FCollapsed);
  }
  // The list is applied in order and this entry follows the account's own, so for the first row
  // FirstAccountExpanded wins over FCollapsed.
  if (!Model.Root().Children.empty())
    Expanded.emplace_back(Model.Root().Children.front().get(), FirstAccountExpanded);

  if (Params::IsItemEnabled(itMessage) &&
      FDB.ReadFieldAsInt64(
        QStringLiteral("select first 1 1 idContact from ContactEditView where Status=0 and CollAdr=1")) != 0)
  {
    TTreeNode* CollNode = Model.AddDataNode(nullptr, nullptr, 0, CollAdrKind);
    FCollAdrGroups->LoadAll();
    for (int G = 0; G < FCollAdrGroups->Count(); ++G)
    {
      auto* Group = static_cast<TContactGroup*>(FCollAdrGroups->Items(G));
      if (HidePrivate && Group->GetStatus() == isPrivate)
        continue;
      // For these groups FidParent is the ID of a mail account, not of a parent group. The
      // account's name is put into the group's name field without a Store, and a group whose mail
      // account yields no name is left out.
      const QString MailAccount =
        FDB.ReadFieldAsString(QStringLiteral("select Name from MailAccountView where idAccount=:P0"), Group->FidParent);
      if (MailAccount.isEmpty())
        continue;
      Group->SetFieldByID(ContactField::GroupName, MailAccount);
      Model.AddNode(CollNode, Group, CollAdrKind);
    }
    Expanded.emplace_back(CollNode, CollAdrExpanded);
  }
  VTSelectNodes(*GroupsVT, FGrSelectedID);
  Model.AddDataNode(nullptr, nullptr, 0, AddGroupKind);
  // Set as soon as the add-group row is in, so that an exception further down doesn't make the
  // guard add a second one.
  Finished = true;
  // FGroupsLoading is still set, so GroupsVTCollExpanded ignores these calls: it stores nothing
  // and doesn't start the double-click clock.
  for (const auto& [Node, Open] : Expanded)
    GroupsVT->setExpanded(Model.IndexOf(Node), Open);

  // Without a focus after the selection is restored, the first top row gets it, or the collected
  // addresses if they had it before. The signals are blocked so that this isn't handled as a move
  // by the user.
  if (!GroupsVT->FocusedNode() && !Model.Root().Children.empty())
  {
    TTreeNode* Target = Model.Root().Children.front().get();
    if (CollAdrWasFocused)
      for (const auto& Top : Model.Root().Children)
        if (Top->Kind == CollAdrKind)
          Target = Top.get();
    const QSignalBlocker Blocker(GroupsVT->selectionModel());
    GroupsVT->selectionModel()->setCurrentIndex(Model.IndexOf(Target),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  if (Scroll >= 0)
    GroupsVT->verticalScrollBar()->setValue(Scroll);
  GroupsChanged = false;
}

void TContactsForm::AccountsStoreIndex()
{
  const auto& Tops = GroupsVT->Model().Root().Children;
  // The first row keeps the index it has, so the count starts at 1. With accounts 1, 5 and 3 from
  // the top, account 5 gets index 1 and account 3 gets 2. The collected addresses and the
  // add-group row are passed over.
  for (size_t I = 1; I < Tops.size(); ++I)
    if (Tops[I]->Kind != CollAdrKind && Tops[I]->Data && !Tops[I]->Item)
      static_cast<TAccount*>(Tops[I]->Data)->SetIndex(static_cast<int32_t>(I));
  FAccounts->StoreIndex();
}

// ---------------------------------------------------------------------------------------------
// Behaviour

void TContactsForm::ConnectTrees()
{
  TTreeModel& Groups = GroupsVT->Model();
  Groups.OnGetText = [this](const TTreeNode& Node, int) -> QString {
    if (Node.Kind == AddGroupKind)
      return GetLangStr(AddGroupText);
    // The group is tested before the kind, because the groups under the collected addresses share
    // that row's kind and have to show their own names.
    if (TContactGroup* Group = NodeGroup(&Node))
      return TagTextToText(Group->GetFieldByID(ContactField::GroupName));
    if (Node.Kind == CollAdrKind)
      return GetLangStr(CollAdrText);
    return Node.Data ? static_cast<TAccount*>(Node.Data)->GetName() : QString();
  };
  connect(GroupsVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Current, const QModelIndex& Previous) {
            TTreeNode* Node = GroupsVT->Model().NodeOf(Current);
            // The signal comes after the move, so a refusal is carried out by making the previous
            // row current again. Without the blocker that step would call this handler a second
            // time.
            if (!GroupsVTFocusChanging(Node))
            {
              const QSignalBlocker Blocker(GroupsVT->selectionModel());
              GroupsVT->selectionModel()->setCurrentIndex(Previous, QItemSelectionModel::ClearAndSelect |
                                                                      QItemSelectionModel::Rows);
              return;
            }
            GroupsVTFocusChanged(Node);
          });
  Groups.OnCompareNodes = [this](const TTreeNode& A, const TTreeNode& B) {
    // Accounts keep their stored order; the add-group row ends the tree.
    if (A.Kind == AddGroupKind || B.Kind == AddGroupKind)
      return A.Kind == AddGroupKind ? (B.Kind == AddGroupKind ? 0 : 1) : -1;
    if (!NodeGroup(&A) || !NodeGroup(&B) || IsTopNode(&A) || IsTopNode(&B))
      return 0;
    return FGrView->CompareItem(NodeGroup(&A), NodeGroup(&B));
  };
  connect(GroupsVT, &QTreeView::expanded, this, [this](const QModelIndex& Index) { GroupsVTCollExpanded(Index, true); });
  connect(GroupsVT, &QTreeView::collapsed, this,
          [this](const QModelIndex& Index) { GroupsVTCollExpanded(Index, false); });
  GroupsVT->FItemSource = ContactsVT;
  GroupsVT->OnDragOver = [this](QObject* Source, TTreeNode* Target, TDropMode Mode) {
    return GroupsVTDragOver(Source, Target, Mode);
  };
  GroupsVT->OnDragDrop = [this](TDropMode Mode, TTreeNode* Target) { GroupsVTDragDrop(Mode, Target); };
  GroupsVT->OnDropItems = [this](TTreeNode* Target, bool Copy) { DropContacts(Target, Copy); };
  ContactsVT->OnDragDrop = [this](TDropMode Mode, TTreeNode* Target) { ContactsVTDragDrop(Mode, Target); };

  TTreeModel& List = ContactsVT->Model();
  List.OnGetText = [this](const TTreeNode& Node, int Column) { return CellText(Node, Column); };
  List.OnCompareNodes = [this](const TTreeNode& A, const TTreeNode& B) {
    // The new-contact row stays on top whatever the order.
    if (NodeIsAddNew(&A) || NodeIsAddNew(&B))
      return NodeIsAddNew(&A) ? (NodeIsAddNew(&B) ? 0 : -1) : 1;
    return FContView->CompareItem(NodeContact(&A), NodeContact(&B));
  };
  connect(ContactsVT, &QAbstractItemView::doubleClicked, this, [this] {
    if (!FLoading)
    {
      // Triggering a disabled action does nothing, so the actions are brought up to date with the
      // row before the edit action is used.
      UpdateActions();
      EditAction->trigger();
    }
  });
  // The focused row grows while the photo column shows: the rows that gain and lose the focus
  // are measured again.
  connect(ContactsVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Current, const QModelIndex& Previous) {
            if (!PhotoColumnVisible())
              return;
            auto* Rows = static_cast<TContactsRowDelegate*>(ContactsVT->itemDelegate());
            Rows->RowChanged(Previous);
            Rows->RowChanged(Current);
          });
  connect(ContactsVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!FLoading)
      UpdateStatusBar();
  });
  for (QWidget* Tree : {static_cast<QWidget*>(GroupsVT), static_cast<QWidget*>(ContactsVT)})
    Tree->installEventFilter(this);
  // Mouse events arrive at the viewport, keys and focus changes at the tree itself, so the filter
  // is needed on both.
  GroupsVT->viewport()->installEventFilter(this);
  // A double click opens the group; its arrow opens the row.
  GroupsVT->setExpandsOnDoubleClick(false);
  ContactsVT->OnColumnResize = [this](int) { FContView->GetPersistentWidths().clear(); };
}

void TContactsForm::GroupsVTCollExpanded(const QModelIndex& Index, bool Expanded)
{
  if (FGroupsLoading)
    return;
  TTreeNode* Node = GroupsVT->Model().NodeOf(Index);
  if (!Node)
    return;
  FSinceExpand.start();
  // A group stores its own state, and so do the accounts after the first. The first row and the
  // collected addresses only set a flag for the run, which is why the first row has to be tested
  // before the general case of accounts.
  if (TContactGroup* Group = NodeGroup(Node); Group && !IsTopNode(Node))
  {
    Group->SetExpanded(Expanded);
    Group->Store(false);
  }
  else if (Node == GroupsVT->Model().Root().Children.front().get())
    FirstAccountExpanded = Expanded;
  else if (Node->Kind == CollAdrKind)
    CollAdrExpanded = Expanded;
  else if (Node->Data && Node->Kind == 0)
  {
    auto* Account = static_cast<TAccount*>(Node->Data);
    Account->SetCollapsed(!Expanded);
    Account->Store(false);
  }
}

void TContactsForm::GroupsVTEnter(bool GroupsTree)
{
  // An editor open on the contacts list's current row is closed when the focus goes to the groups.
  // FGroupActive then tells GetSelected which tree is meant.
  if (GroupsTree)
    ContactsVT->closePersistentEditor(ContactsVT->currentIndex());
  FGroupActive = GroupsTree;
  ContactsVT->viewport()->update();
}

bool TContactsForm::GroupsVTFocusChanging(TTreeNode* NewNode)
{
  if (NewNode && NewNode->Kind == AddGroupKind)
    return false;
  // During a fill the move is allowed, but nothing is noted or stored for it.
  if (FLoading || FGroupsLoading)
    return true;
  // The focused contact's ID and the columns are put away before the list turns to another group.
  // If the columns can't be stored, the error is logged and the move still goes on.
  TContact* Contact = GetSelectedContact();
  FContView->SetSelectedID(Contact ? Contact->GetidItem() : 0);
  try
  {
    StoreColumns();
  }
  catch (const Exception& Error)
  {
    LogAdd("Contact columns not stored: " + Error.Message());
  }
  FContView->GetPersistentWidths().clear();
  FieldsChanged = true;
  return true;
}

void TContactsForm::GroupsVTFocusChanged(TTreeNode* Node)
{
  if (Node && Node->Kind == AddGroupKind)
    return;
  // Unless the quick filter is pinned, its settings 1 to 5 are switched off with the move. The
  // blocker keeps the new check marks from being taken for the user's own choice.
  if (!Params::Contacts.QFPin)
    for (int I = 1; I < 6; ++I)
    {
      QuickFilterSetting(I) = false;
      const QSignalBlocker Blocker(QFActions[I]);
      QFActions[I]->setChecked(false);
    }
  if (FLoading || FGroupsLoading)
    return;
  // Starting a running timer begins its wait again, so a quick run through the rows puts off its
  // work until the focus rests.
  ShowContactsTimer->start();
  FGrSelectedID = SplitIDs(GetGroupsSelection());
  // The focused row may be missing from the selection at this moment, so its ID is added: with 12
  // and 15 selected and the focus on 20, the list becomes 12, 15, 20. An ID of 0 is not kept.
  if (const int64_t ID = VTGetNodeID(Node); ID != 0 && !FGrSelectedID.contains(QString::number(ID)))
    FGrSelectedID << QString::number(ID);
}

// ---------------------------------------------------------------------------------------------
// Selection

TContactGroup* TContactsForm::NodeGroup(const TTreeNode* Node) const
{
  // The cast is unchecked, so only rows of the groups tree may be passed here. Rows without an
  // item, such as accounts, give null.
  return Node && Node->Item ? static_cast<TContactGroup*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

TContact* TContactsForm::NodeContact(const TTreeNode* Node) const
{
  // Kind 0 is required as well as an item, which keeps special rows such as the new-contact row
  // from passing for a contact.
  return Node && Node->Item && Node->Kind == 0 ? static_cast<TContact*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

QString TContactsForm::GetContactsSelection(bool ForEdit) const
{
  // With nothing selected, a reader still gets the contact the view remembers. With ForEdit there
  // is no such fallback, so an edit gets only what the list itself reports.
  const QString IDs = VTGetSelectionID(*ContactsVT, ForEdit, true);
  if (IDs.isEmpty() && !ForEdit && FContView->GetSelectedID() != 0)
    return QString::number(FContView->GetSelectedID());
  return IDs;
}

int TContactsForm::GetContCount() const
{
  const auto& Rows = ContactsVT->Model().Root().Children;
  const int Count = static_cast<int>(Rows.size());
  // A special row at the top is not a contact and is taken off: that row and 20 contacts give 20.
  return Count > 0 && Rows.front()->Kind != 0 ? Count - 1 : Count;
}

QString TContactsForm::GetGroupsSelection() const
{
  // The IDs are joined by commas, such as 12,15. An account has no item and adds nothing, so an
  // account alone gives empty text. The view's remembered ID is used only when no row has the
  // focus.
  if (GroupsVT->FocusedNode())
  {
    QStringList IDs;
    for (TTreeNode* Node : GroupsVT->SelectedNodes())
      if (NodeGroup(Node))
        IDs << QString::number(NodeGroup(Node)->GetidItem());
    return IDs.join(u',');
  }
  return FGrView->GetSelectedID() != 0 ? QString::number(FGrView->GetSelectedID()) : QString();
}

QString TContactsForm::GetGroupsSelectionChild(int Mode) const
{
  std::vector<ITreeItem*> Items;
  TContactList& Groups = FGrView->GetGroups();
  for (int I = 0; I < Groups.Count(); ++I)
    Items.push_back(Groups.Get(I));
  return VTGetSelectionChildID(*GroupsVT, Items, Mode);
}

int32_t TContactsForm::GetSelectedidAccount() const
{
  const TTreeNode* Node = GroupsVT->FocusedNode();
  // With no focus the first top row stands in. From a nested group the loop climbs until the
  // parent is the root, which ends at the account. An empty tree and the collected addresses give
  // account 1.
  if (!Node && !GroupsVT->Model().Root().Children.empty())
    Node = GroupsVT->Model().Root().Children.front().get();
  while (Node && Node->Parent && Node->Parent != &GroupsVT->Model().Root())
    Node = Node->Parent;
  if (Node && Node->Kind != CollAdrKind && Node->Data && !Node->Item)
    return static_cast<TAccount*>(Node->Data)->FidAccount;
  return 1;
}

TContact* TContactsForm::GetSelectedContact() const
{
  return NodeContact(ContactsVT->FocusedNode());
}

TContactGroup* TContactsForm::GetSelectedGroup() const
{
  // Top rows give null. A group under the collected addresses is still returned, so callers that
  // mustn't touch one have to test for it themselves.
  const TTreeNode* Node = GroupsVT->FocusedNode();
  if (!Node || Node->Parent == &GroupsVT->Model().Root())
    return nullptr;
  return NodeGroup(Node);
}

int64_t TContactsForm::GetSelectedGroupID() const
{
  TContactGroup* Group = GetSelectedGroup();
  return Group ? Group->GetidItem() : 0;
}

TContact* TContactsForm::GetSelected() const
{
  // The tree that last took the focus decides. Without an ordinary group there the focused contact
  // is returned, which may be null.
  if (FGroupActive && !IsCollAdrActive() && GetSelectedGroup())
    return GetSelectedGroup();
  return GetSelectedContact();
}

bool TContactsForm::IsCollAdrNode(const TTreeNode* Node) const
{
  return Node && Node->Kind == CollAdrKind;
}

bool TContactsForm::IsCollAdrActive() const
{
  return IsCollAdrNode(GroupsVT->FocusedNode());
}

int TContactsForm::GetFieldType(int Column) const
{
  const int32_t idField = FContView->GetFieldID(Column);
  const TContactFieldList& Fields = Contacts().GetFields();
  const int Index = Fields.IndexOfField(idField, true);
  // A column whose field isn't found in the contact list gets 255 instead of a type.
  return Index < 0 ? 255 : Fields.Items(Index)->GetType();
}

int64_t TContactsForm::ColumnsKey() const
{
  const auto& Tops = GroupsVT->Model().Root().Children;
  const TTreeNode* Node = GroupsVT->FocusedNode();
  // A group answers with its own ID, the first top row with 0 and the other top rows with 1.
  // Without a focus the answer is 0 for an empty tree and 1 otherwise.
  if (!Node)
    return Tops.empty() ? 0 : 1;
  if (Node->Parent != &GroupsVT->Model().Root() && NodeGroup(Node))
    return NodeGroup(Node)->GetidItem();
  return Node == Tops.front().get() ? 0 : 1;
}

bool TContactsForm::eventFilter(QObject* Watched, QEvent* Event)
{
  // The card may take the event first. Below, a branch that returns true keeps the event from the
  // widget, while the others only react and let it go on.
  if (CardEvent(Watched, Event))
    return true;
  // A window shrunk below the kept pane sizes and grown again gives them back, rather than
  // leaving the squeezed pane as small as it got.
  if (Event->type() == QEvent::Resize && Watched == Splitter1)
  {
    const QSize Size = static_cast<QResizeEvent*>(Event)->size();
    // The panes share the splitter's length without its handle: in an odd mode a width of 800 and
    // a handle of 5 leave 795. In an even mode the height counts.
    FitPanes((SplitMode() % 2 == 1 ? Size.width() : Size.height()) - Splitter1->handleWidth());
  }
  if (Event->type() == QEvent::Resize && Watched == Splitter2)
    FitGroups(static_cast<QResizeEvent*>(Event)->size().width() - Splitter2->handleWidth());
  if ((Event->type() == QEvent::Resize || Event->type() == QEvent::Show) && Watched == QuickFilterPan)
    QuickFilterTBResize();
  // The tag buttons share what the tab buttons leave of the row.
  if (Event->type() == QEvent::Resize && Watched == ContTabBtnsPnl)
    UpdateTags();
  // The tree's doubleClicked signal isn't sent where there is no row, so the empty area is caught
  // here and passed on as a null node.
  if (Event->type() == QEvent::MouseButtonDblClick && Watched == GroupsVT->viewport() &&
      !GroupsVT->indexAt(static_cast<QMouseEvent*>(Event)->position().toPoint()).isValid())
  {
    GroupsVTDblClick(nullptr);
    return true;
  }
  if (Event->type() == QEvent::MouseMove && Watched == GroupsVT->viewport())
  {
    // The hand over a link and over the add-group row.
    const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
    const TTreeNode* Node = GroupsVT->Model().NodeOf(GroupsVT->indexAt(At));
    if (Node && (Node->Kind == AddGroupKind || !GroupLinkAt(*Node, At).isEmpty()))
      GroupsVT->viewport()->setCursor(Qt::PointingHandCursor);
    else
      GroupsVT->viewport()->unsetCursor();
  }
  if (Event->type() == QEvent::MouseButtonRelease && Watched == GroupsVT->viewport())
  {
    const auto* Mouse = static_cast<QMouseEvent*>(Event);
    // The release isn't consumed, so the tree still handles it after the link has been followed.
    if (Mouse->button() == Qt::LeftButton && (Mouse->modifiers() & Qt::ControlModifier))
      if (TTreeNode* Node = GroupsVT->Model().NodeOf(GroupsVT->indexAt(Mouse->position().toPoint())))
        GroupsVTCtrlClick(*Node, Mouse->position().toPoint());
  }
  // While a name is being edited Enter belongs to the editor, so the key opens the group only when
  // no editor is there.
  if (Event->type() == QEvent::KeyPress && Watched == GroupsVT &&
      !static_cast<TVTEditDelegate*>(GroupsVT->itemDelegate())->Editor())
  {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && Key->modifiers() == Qt::NoModifier)
    {
      GroupsVTEditFocused();
      return true;
    }
  }
  if (Event->type() == QEvent::KeyPress && ContactsKey(Watched, static_cast<QKeyEvent*>(Event)))
    return true;
  if (Event->type() == QEvent::FocusIn && (Watched == GroupsVT || Watched == ContactsVT))
    GroupsVTEnter(Watched == GroupsVT);
  if ((Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut) && Watched == ContactsVT &&
      PhotoColumnVisible())
    static_cast<TContactsRowDelegate*>(ContactsVT->itemDelegate())->RowChanged(ContactsVT->currentIndex());
  // Columns are not fitted while the form is loading, but the label below is placed in either
  // case.
  if (Event->type() == QEvent::Resize && Watched == ContactsVT->viewport() && !FLoading)
  {
    FitColumns();
    PlaceAddNewTree();
  }
  // The label keeps 10 pixels free on each side: a viewport 500 wide gives it 480. Under 20 pixels
  // the width stays at 0 instead of turning negative.
  if (Event->type() == QEvent::Resize && Watched == ContactsVT->viewport())
    EmptyLbl->setGeometry(10, 20, std::max(0, ContactsVT->viewport()->width() - 20), EmptyLbl->sizeHint().height() * 3);
  return TSyncForm::eventFilter(Watched, Event);
}
