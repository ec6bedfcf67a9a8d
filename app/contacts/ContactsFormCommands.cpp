/*
 * Carries out delete, cut, copy, paste, undo, redo, select all and print for the contacts view, on
 * the group tree or on the contact list as FGroupActive says. Except for print, a focused text
 * editor gets the first chance through the Editor calls, and the lists act only when it declines.
 * Changes of focus, selection and clipboard lead to one delayed UpdateActions, which decides what
 * is enabled. Commands that change items work on the list on screen and then refresh the form, the
 * groups before the contacts, because the contacts shown depend on the group.
 */
#include "app/contacts/ContactsForm.h"

#include "foundation/core/Clipboard.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/EditorCommands.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamValue.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/ContactClipData.h"
#include "model/types/ContactList.h"
#include "model/views/GroupView.h"
#include "relations/report/PreviewForm.h"
#include "relations/report/TableReport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <algorithm>

// The item commands of the contacts view: delete with its questions, cut, copy and paste through
// the contacts' own clipboard format, select all, undo and redo, and when each is enabled.

namespace
{
constexpr int CutText = /*lang*/ 113;
constexpr int CopyText = /*lang*/ 114;
constexpr int PasteText = /*lang*/ 115;
constexpr int UndoText = /*lang*/ 111;
constexpr int RedoText = /*lang*/ 112;
constexpr int DeleteContactText = /*lang*/ 203;
constexpr int NothingDeletableText = /*lang*/ 215;
constexpr int FromGroupOnlyText = /*lang*/ 232;
constexpr int DeleteGroupsText = /*lang*/ 235;
constexpr int SomeReadOnlyText = /*lang*/ 245;
constexpr int BadContactClipboardText = /*lang*/ 17361;
constexpr int PrintText = /*lang*/ 17364;
constexpr int QuestionCaptionText = /*lang*/ 82;

bool ClipboardHasContacts()
{
  const QClipboard* Clipboard = QGuiApplication::clipboard();
  // A missing clipboard or missing data counts as no contacts.
  const QMimeData* Data = Clipboard ? Clipboard->mimeData() : nullptr;
  return Data && Data->hasFormat(CF_CONTACT);
}

bool ShiftHeld()
{
  // Asks for the keys held at this moment and not at the last event. Del, Shift+Del and a click on
  // the menu item share one handler, so Shift is what tells them apart.
  return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// Asks about a selection of which only Deletable may go: a warning when nothing may, a question
// when only a part may. True to go on; Confirmed tells whether a question was answered.
bool ConfirmPartly(const QString& All, const QString& Deletable, bool& Confirmed)
{
  Confirmed = false;
  // Only the numbers of ids are compared, so Deletable must be a part of All. With equal numbers
  // Confirmed stays false, and the caller still has to ask its own question.
  if (SplitIDs(All).size() == SplitIDs(Deletable).size())
    return true;
  if (Deletable.isEmpty())
  {
    PromptMessageBox(GetLangStr(NothingDeletableText), GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
    return false;
  }
  // With 5 selected and 3 deletable the question comes up here, and Confirmed spares the user the
  // caller's plain question afterwards.
  Confirmed = true;
  return PromptMessageBox(GetLangStr(SomeReadOnlyText), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) ==
         IDYES;
}
}

void TContactsForm::CreateItemCommands(QMenu* Edit)
{
  const auto Make = [this, Edit](QAction*& Action, const char* Name, int Text, const QKeySequence& Key, auto Handler) {
    Action = new QAction(this);
    Action->setObjectName(QLatin1String(Name));
    SetLangTag(Action, Text);
    Action->setShortcut(Key);
    // The shortcut works while the form or one of its children has the focus. For that the action
    // must be added to the form itself, not just to the menu.
    Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(Action, &QAction::triggered, this, Handler);
    addAction(Action);
    Edit->addAction(Action);
  };
  Make(UndoAction, "UndoMI", UndoText, QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { UndoExecute(); });
  Make(RedoAction, "RedoMI", RedoText, QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { RedoExecute(); });
  Make(CutAction, "CutMI", CutText, QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutMIClick(); });
  Make(CopyAction, "CopyMI", CopyText, QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyMIClick(); });
  Make(PasteAction, "PasteMI", PasteText, QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteMIClick(); });
  Make(PrintAction, "PrintMI", PrintText, QKeySequence(Qt::CTRL | Qt::Key_P), [this] { PrintExecute(); });
  // DeleteAction is not made here, so it must exist before this method is called.
  DeleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
  DeleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(DeleteAction, &QAction::triggered, this, [this] { DeleteSBClick(); });
  addAction(DeleteAction);
  // Shift+Del deletes for good.
  auto* ShiftDelete = new QAction(this);
  ShiftDelete->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  ShiftDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(ShiftDelete, &QAction::triggered, this, [this] { DeleteSBClick(); });
  addAction(ShiftDelete);

  const QWidget* Groups = GroupsVT;
  const QWidget* List = ContactsVT;
  connect(qApp, &QApplication::focusChanged, this, [this, Groups, List](QWidget*, QWidget* Now) {
    // Compared by address only: the focus moves while the view's controls go too.
    if (Now == Groups || Now == List)
      ScheduleUpdate();
  });
  for (TNodeTree* Tree : {static_cast<TNodeTree*>(GroupsVT), ContactsVT})
  {
    // These connections belong to the selection models the trees have now. A tree given another
    // selection model later would need them made again.
    connect(Tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ScheduleUpdate(); });
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ScheduleUpdate(); });
  }
  if (QClipboard* Clipboard = QGuiApplication::clipboard())
    connect(Clipboard, &QClipboard::dataChanged, this, [this] { ScheduleUpdate(); });
}

// ---------------------------------------------------------------------------------------------
// Enabled states

void TContactsForm::ScheduleUpdate()
{
  // One user step can raise several signals; those that come while an update is pending are
  // covered by it.
  if (FUpdatePending)
    return;
  FUpdatePending = true;
  // A zero timer fires once control is back in the event loop, when the change that raised the
  // signal is complete. The flag is cleared before UpdateActions, so a change made during the
  // update can schedule a new one. With the form as context, the call is dropped if the form goes
  // first.
  QTimer::singleShot(0, this, [this] {
    FUpdatePending = false;
    UpdateActions();
  });
}

bool TContactsForm::ContactsFocused() const
{
  // Focus in the tree counts only while the groups are the active side; focus in the contact list
  // counts on either side.
  return ContactsVT->hasFocus() || (FGroupActive && GroupsVT->hasFocus());
}

bool TContactsForm::CanDeleteContacts() const
{
  if (!ContactsVT->hasFocus() || !GetSelectedContact() || GetContactsSelection(false).isEmpty())
    return false;
  // On a network a selection with even one contact that may not be deleted disables the command.
  // Otherwise a mixed selection is let through, and ConfirmPartly asks about it.
  return !Access::IsNetworked || SplitIDs(GetContactsSelection(true)).size() == SplitIDs(GetContactsSelection(false)).size();
}

bool TContactsForm::CanDeleteGroups() const
{
  if (!GroupsVT->hasFocus() || !GetSelectedGroup() || IsCollAdrActive())
    return false;
  // Same rule as for contacts, but the two id strings are compared as they are: 0 asks for the
  // whole selection, 2 for the deletable part.
  return !Access::IsNetworked || GetGroupsSelectionChild(0) == GetGroupsSelectionChild(2);
}

void TContactsForm::UpdateActions()
{
  if (FLoading)
  {
    for (QAction* Item :
         {EditAction, DeleteAction, CutAction, CopyAction, PasteAction, UndoAction, RedoAction, PrintAction})
      Item->setEnabled(false);
    return;
  }
  FilterAction->setEnabled(SplitMode() != ModeCards);
  const bool Focused = ContactsFocused();
  // Undo and redo work on the stack and not on a selection, so for them focus in the tree is
  // enough even while the contacts are the active side.
  const bool ListFocused = Focused || GroupsVT->hasFocus();
  const qsizetype Selected = SplitIDs(GetContactsSelection(false)).size();
  EditAction->setEnabled((FGroupActive && GroupsVT->hasFocus() && GetSelectedGroup()) ||
                         (!FGroupActive && ContactsVT->hasFocus() && GetSelectedContact() && Selected >= 1 &&
                          Selected <= MaxEdited));
  // Cut shares this state because it ends in the same deletion.
  const bool CanDelete = (FGroupActive ? CanDeleteGroups() : CanDeleteContacts()) || EditorCanDelete();
  DeleteAction->setEnabled(CanDelete);
  CutAction->setEnabled(CanDelete);
  const bool HasSelection =
    FGroupActive ? GetSelectedGroup() && !GetGroupsSelection().isEmpty() : GetSelectedContact() && Selected > 0;
  CopyAction->setEnabled((Focused && HasSelection) || EditorCanCopy());
  CopyLinkAction->setEnabled(Focused && HasSelection);
  PrintAction->setEnabled(Focused && HasSelection);
  PasteAction->setEnabled((Focused && ClipboardHasContacts()) || EditorCanPaste());
  TUndoStack* Stack = GetUndoStack();
  UndoAction->setEnabled((ListFocused && Stack && Stack->CanUndo()) || EditorCanUndo());
  RedoAction->setEnabled((ListFocused && Stack && Stack->CanRedo()) || EditorCanRedo());
}

TContactList& TContactsForm::ShownContactList() const
{
  // The choice is made anew on each call, so a command that needs the same list throughout should
  // keep the reference.
  return IsCollAdrActive() ? *FCollAdrs : Contacts();
}

TContactList& TContactsForm::ShownGroupList() const
{
  return IsCollAdrActive() ? *FCollAdrGroups : FGrView->GetGroups();
}

// ---------------------------------------------------------------------------------------------
// Delete

void TContactsForm::DeleteSBClick()
{
  // Shift is read before anything else, since the user may have let go of the key by the time a
  // question is answered.
  const bool ToTrash = !ShiftHeld();
  if (EditorDelete())
    return;
  // Shift+Del has an action of its own that UpdateActions does not disable, and a scheduled update
  // may still be waiting. The state is therefore worked out again and checked here for both keys.
  UpdateActions();
  if (!DeleteAction->isEnabled())
    return;
  FGroupActive ? GrDeleteMIClick(ToTrash) : DeleteMIClick(ToTrash);
}

void TContactsForm::KeepMembershipsForUndo(const QString& ContactIDs)
{
  // Must run before the contacts are deleted, while the groups still list them.
  TUndoStack* Stack = GetUndoStack();
  if (!Stack || IsCollAdrActive())
    return;
  // The groups lose the contacts with them: an undo gives them back their members.
  const QStringList IDs = SplitIDs(ContactIDs);
  QStringList Holding;
  TContactList& Groups = FGrView->GetGroups();
  for (int I = 0; I < Groups.Count(); ++I)
  {
    auto* Group = static_cast<TContactGroup*>(Groups.Items(I));
    const QStringList& Members = Group->GetLoadedContacts();
    // One deleted member is enough for a group to be recorded. Deleting 7 and 9 with group 3
    // holding 7 and 8, group 4 holding 8 and group 5 holding 9 records "3,5".
    if (std::any_of(IDs.begin(), IDs.end(), [&Members](const QString& ID) { return Members.contains(ID); }))
      Holding << QString::number(Group->GetidItem());
  }
  if (!Holding.isEmpty())
    Stack->AddItems(Holding.join(u','), Groups, iaModify);
}

void TContactsForm::DeleteMIClick(bool ToTrash)
{
  const QString All = GetContactsSelection(false);
  const QString Deletable = GetContactsSelection(true);
  if (All.isEmpty())
    return;
  bool Confirmed = false;
  if (TContactGroup* Group = GetSelectedGroup(); Group && !IsCollAdrActive())
  {
    // Three answers: Cancel stops, No only takes the contacts out of the group, and Yes goes on to
    // delete them and counts as the confirmation.
    const int Answer = PromptMessageBox(GetLangStr(DeleteContactText) + u' ' +
                                          FormatText(GetLangStr(FromGroupOnlyText), {Group->FSubject}),
                                        GetLangStr(QuestionCaptionText), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (Answer == IDCANCEL)
      return;
    if (Answer == IDNO)
    {
      // Out of this group only: the contacts stay.
      Group->GetLoadedContacts();
      // The call above is made for its effect, not its result: the member list has to be loaded
      // before members are taken out and the rest is stored.
      for (const QString& ID : SplitIDs(Deletable))
        Group->DeleteContact(ID);
      Group->StoreContacts(false);
      Contacts().LoadGroupNames();
      FItemCounts.clear();
      UpdateContacts(QString(), false);
      GroupsVT->viewport()->update();
      return;
    }
    Confirmed = true;
  }
  bool Asked = false;
  if (!ConfirmPartly(All, Deletable, Asked))
    return;
  Confirmed = Confirmed || Asked;
  // The plain question is left for the case where neither the group question nor the one about a
  // partly deletable selection was answered.
  if (!Confirmed && PromptMessageBox(GetLangStr(DeleteContactText), GetLangStr(QuestionCaptionText),
                                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The neighbour has to be found while the selected rows are still in the tree. 0 means there is
  // none, and the refresh then gets an empty selection.
  const int64_t Next = VTGetNextNotSelectedID(*ContactsVT);
  KeepMembershipsForUndo(Deletable);
  // The rows go before their contacts.
  VTDeleteNodes(*ContactsVT, Deletable);
  ShownContactList().DeleteItems(Deletable, ToTrash, false);
  UpdateContacts(Next != 0 ? QString::number(Next) : QString(), false);
  FItemCounts.clear();
  GroupsVT->viewport()->update();
}

void TContactsForm::GrDeleteMIClick(bool ToTrash)
{
  // As in CanDeleteGroups, 0 gives the whole selection with its sub-groups and 2 the part that may
  // go.
  const QString All = GetGroupsSelectionChild(0);
  const QString Deletable = GetGroupsSelectionChild(2);
  if (All.isEmpty())
    return;
  bool Asked = false;
  if (!ConfirmPartly(All, Deletable, Asked))
    return;
  if (!Asked && PromptMessageBox(GetLangStr(DeleteGroupsText), GetLangStr(QuestionCaptionText),
                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const int64_t Next = VTGetNextNotSelectedID(*GroupsVT);
  // Set before UpdateGroups, so that the rebuilt tree can select the neighbour in place of the
  // deleted groups.
  FGrSelectedID = Next != 0 ? QStringList{QString::number(Next)} : QStringList();
  // The list is chosen while the tree still has its rows, so the choice does not hang on the state
  // VTDeleteNodes leaves behind.
  TContactList& Groups = ShownGroupList();
  VTDeleteNodes(*GroupsVT, Deletable);
  Groups.DeleteItems(Deletable, ToTrash, false);
  GroupsChanged = true;
  UpdateGroups();
  UpdateContacts(QString(), false);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

bool TContactsForm::CopyContToClipboard()
{
  TContactList Groups(FDB, 0, false, true);
  TContactList Copied(FDB, 0, IsCollAdrActive());
  // For the text form only the selected groups themselves are loaded, with their contacts; the
  // sub-groups join later for the data form. In contact mode Groups stays empty.
  if (FGroupActive)
  {
    const QString Selected = GetGroupsSelection();
    Groups.Load(Selected);
    Copied.LoadGroups(Selected);
  }
  else
    Copied.Load(GetContactsSelection(false));
  if (Groups.Count() == 0 && Copied.Count() == 0)
    return false;
  // The text goes out first, and a failure here ends the copy before the larger loading for the
  // contact format starts.
  if (!CopyToClipboard(ContactClipText(Groups, Copied), true))
    return false;
  if (FGroupActive)
  {
    // The data carries the whole sub-trees, parents before children, and all their members.
    const QString Tree = GetGroupsSelectionChild(0);
    Groups.Load(Tree);
    Groups.SortByLevel(false);
    Copied.LoadGroups(Tree);
  }
  // Attachments and links are wanted only by the contact format. They are loaded last because the
  // lists may just have been loaded again with the sub-trees.
  Groups.LoadAttachments(true);
  Copied.LoadAttachments(true);
  Groups.LoadNonTextLinks();
  Copied.LoadNonTextLinks();
  return CopyToClipboard(StoreContactClipData(Groups, Copied), CF_CONTACT, false);
}

void TContactsForm::CopyMIClick()
{
  if (EditorCopy())
    return;
  // Comes before the lists are loaded, so that what it writes is part of the copy.
  FlushPreview();
  CopyContToClipboard();
  UpdateActions();
}

void TContactsForm::CutMIClick()
{
  // A failed copy stops the cut, so nothing is removed that did not reach the clipboard.
  if (EditorCut() || !CopyContToClipboard())
    return;
  if (FGroupActive)
  {
    // The copy holds the whole selection, but only the deletable part is removed, without a
    // question. The first false passed to DeleteItems stands where the delete commands pass
    // ToTrash, so cut items do not go to the trash.
    const QString IDs = GetGroupsSelectionChild(2);
    const int64_t Next = VTGetNextNotSelectedID(*GroupsVT);
    FGrSelectedID = Next != 0 ? QStringList{QString::number(Next)} : QStringList();
    TContactList& Groups = ShownGroupList();
    VTDeleteNodes(*GroupsVT, IDs);
    Groups.DeleteItems(IDs, false, false);
    GroupsChanged = true;
    UpdateGroups();
    UpdateContacts(QString(), false);
  }
  else
  {
    const QString IDs = GetContactsSelection(true);
    const int64_t Next = VTGetNextNotSelectedID(*ContactsVT);
    // As with delete, the memberships are recorded before the contacts go.
    KeepMembershipsForUndo(IDs);
    VTDeleteNodes(*ContactsVT, IDs);
    ShownContactList().DeleteItems(IDs, false, false);
    UpdateContacts(Next != 0 ? QString::number(Next) : QString(), false);
  }
  FItemCounts.clear();
  UpdateActions();
}

void TContactsForm::PasteMIClick()
{
  if (EditorPaste())
    return;
  QByteArray Data;
  if (!LoadFromClipboard(Data, CF_CONTACT))
    return;
  FlushPreview();
  TContactList Groups(FDB, 0, false, true);
  TContactList Pasted(FDB);
  QHash<int64_t, int64_t> PastedIDs;
  // The data is read into temporary lists, so when it turns out to be malformed the user gets the
  // message and no shown list has been touched.
  try
  {
    PastedIDs = LoadContactClipData(Data, Groups, Pasted);
  }
  catch (const EReadError& Error)
  {
    PromptMessageBox(FormatText(GetLangStr(BadContactClipboardText), {Error.Message()}), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
    return;
  }
  // Loaded before any pasted contact is added, so it holds just the contacts that were there
  // already. NamePastedContacts compares with these, and the member check below uses them too.
  TContactList Existing(FDB);
  Existing.LoadAll();
  NamePastedContacts(Pasted, Existing);
  TContactList& List = ShownContactList();
  const auto EnabledFields = [&List] {
    QStringList IDs;
    for (int I = 0; I < List.GetFields().EnabledCount(); ++I)
      IDs << QString::number(List.GetFields().Items(I)->GetidField());
    return IDs;
  };
  // A snapshot of the enabled fields, compared again after the paste to see whether the pasted
  // contacts brought new ones.
  const QStringList Fields = EnabledFields();
  TContactGroup* Target = IsCollAdrActive() ? nullptr : GetSelectedGroup();
  TUndoStack* Stack = GetUndoStack();
  if (Stack)
    Stack->BeginUndoGroup();
  // The target group is recorded before it gains members, so that an undo can return to the old
  // member list.
  if (Target && Stack)
    Stack->AddItems(QString::number(Target->GetidItem()), FGrView->GetGroups(), iaModify);
  QStringList IDs;
  for (int I = 0; I < Pasted.Count(); ++I)
  {
    TContact* Contact = List.AddNew();
    Contact->Assign(*Pasted.Items(I), true);
    Contact->FModified = true;
    IDs << QString::number(Contact->GetidItem());
    if (Target)
    {
      Target->GetLoadedContacts();
      Target->AddContact(IDs.last());
    }
  }
  QStringList GroupIDs;
  {
    TWriteTransaction Transaction(FDB, false);
    // The contacts are stored before the memberships that refer to them, all within one
    // transaction. The block closes before the form is refreshed.
    List.Store(true);
    if (Target)
      Target->StoreContacts(true);
    // Groups in the data are created only when pasting on the group side. Otherwise just the
    // contacts are added, to the selected group if there is one.
    if (FGroupActive && !IsCollAdrActive())
    {
      TContactList& Shown = FGrView->GetGroups();
      // A member id counts as existing if it is in either contact list.
      const auto Exists = [&](int64_t ID) { return Existing.FindItem(ID) || FCollAdrs->FindItem(ID); };
      for (int I = 0; I < Groups.Count(); ++I)
      {
        auto* Source = static_cast<TContactGroup*>(Groups.Items(I));
        auto* Group = static_cast<TContactGroup*>(Shown.AddNew());
        Group->Assign(*Source, true);
        Group->FModified = true;
        // The pasted contacts took new ids: the members follow them.
        Group->FContacts = PastedGroupMembers(Source->GetContacts(), PastedIDs, Exists);
        // FContacts was assigned directly and not through AddContact, so both flags are set by
        // hand before StoreContacts: the members are loaded, and they have changed.
        Group->FContactsRead = true;
        Group->FContactsModified = true;
        Group->Store(true);
        Group->StoreContacts(true);
        GroupIDs << QString::number(Group->GetidItem());
      }
    }
    Transaction.Commit();
  }
  if (Stack)
    Stack->EndUndoGroup();
  if (EnabledFields() != Fields)
    StoreColumns();  // the pasted contacts' new fields get their columns
  Contacts().LoadGroupNames();
  if (!GroupIDs.isEmpty())
  {
    FGrSelectedID = GroupIDs;
    GroupsChanged = true;
    UpdateGroups();
  }
  FItemCounts.clear();
  // The new ids are handed over as the selection, so the refreshed list can select what was
  // pasted.
  UpdateContacts(IDs.join(u','), false);
  GroupsVT->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Select all, undo, redo

void TContactsForm::SelectAllExecute()
{
  if (EditorSelectAll())
    return;
  if (FGroupActive)
  {
    GroupsVT->selectAll();
    // The list shows the contacts of the selected groups, so it has to follow the new selection.
    // Selecting all contacts needs no such refresh.
    UpdateContacts(QString(), false);
  }
  else
    ContactsVT->selectAll();
}

void TContactsForm::UndoExecute()
{
  if (!EditorUndo())
    UndoRedo(false);
}

void TContactsForm::RedoExecute()
{
  if (!EditorRedo())
    UndoRedo(true);
}

void TContactsForm::UndoRedo(bool Redo)
{
  // Goes before the stack is asked, so that a step recorded by the flush counts in CanUndo and
  // CanRedo.
  FlushPreview();
  TUndoStack* Stack = GetUndoStack();
  if (Stack && (Redo ? Stack->CanRedo() : Stack->CanUndo()))
  {
    Redo ? Stack->Redo() : Stack->Undo();
    // A step may have touched contacts, groups or both, so both are marked as changed. The contact
    // selection is read after the groups are rebuilt and passed on to the refresh.
    ContactsChanged = GroupsChanged = true;
    UpdateGroups();
    UpdateContacts(GetContactsSelection(false), false);
  }
  UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Print

bool TContactsForm::ContactsReport(TTableReport& Report) const
{
  // Cells take the text shown in the list. If no table can be made, the caller prints nothing.
  if (!TableReport(Report, ContactsVT, [](const QModelIndex& Row, int Column) {
        return TReportCell{Row.siblingAtColumn(Column).data(Qt::DisplayRole).toString(), {}};
      }))
    return false;
  // The selected contacts, or every listed one while at most one is selected; rows that are no
  // contact are not printed.
  const auto& Nodes = ContactsVT->Model().Root().Children;
  const std::vector<TTreeNode*> List = ContactsVT->SelectedNodes();
  const QSet<const TTreeNode*> Selected(List.begin(), List.end());
  // Rows and nodes are matched by position, which holds only when their numbers agree; otherwise
  // the report keeps all its rows.
  if (Nodes.size() == Report.Rows.size())
  {
    std::vector<std::vector<TReportCell>> Kept;
    for (size_t I = 0; I < Nodes.size(); ++I)
    {
      const TTreeNode* Node = Nodes[I].get();
      const bool Listed = Node->Kind == 0 && Node->Item;
      // With nodes 0, 2 and 3 selected and node 2 no contact, rows 0 and 3 are kept. With only
      // node 3 selected, every contact row is kept.
      if (Listed && (Selected.size() <= 1 || Selected.contains(Node)))
        Kept.push_back(std::move(Report.Rows[I]));
    }
    Report.Rows = std::move(Kept);
  }
  return true;
}

void TContactsForm::PrintExecute()
{
  FlushPreview();
  TTableReport Report;
  if (!ContactsReport(Report))
    return;
  // A handler that is set takes over the report completely; the preview opens only without one.
  if (OnPrintReport)
    OnPrintReport(Report);
  else
    ShowPreviewReport(this, Report);
}
