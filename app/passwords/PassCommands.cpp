/*
 * Creates the commands of the password view, decides when they are enabled and carries them out on
 * entries or groups. FGroupActive, set by whichever of the two lists last took the focus, picks
 * the side a handler works on. Focus, selection and clipboard signals go through ScheduleUpdate to
 * a single later UpdateActions. The clipboard, select-all and undo handlers offer the command to
 * an editor first and go on to the lists only when it declines. Site icons pass through the queue
 * FIconFetchThreads, which StartNextFetch works off and IconFetchResult empties.
 */
#include "app/passwords/PassCommands.h"

#include "app/passwords/FetchIconThread.h"
#include "app/passwords/NoteIconImages.h"
#include "app/passwords/PasswordsForm.h"
#include "app/passwords/SiteIconFetcher.h"
#include "controls/PropertiesDialog.h"
#include "controls/SelIconDialog.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/ImageList.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/EditorCommands.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamValue.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassClipData.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassGroupView.h"
#include "platform/desktop/AutoType.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace
{
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int NothingDeletableText = /*lang*/ 215;
constexpr int SomeReadOnlyText = /*lang*/ 245;
constexpr int DeleteGroupsText = /*lang*/ 235;
constexpr int DeleteEntriesText = /*lang*/ 6804;
constexpr int CutText = /*lang*/ 113;
constexpr int CopyText = /*lang*/ 114;
constexpr int PasteText = /*lang*/ 115;
constexpr int CopyUserNameText = /*lang*/ 6809;
constexpr int CopyPasswordText = /*lang*/ 6810;
constexpr int AutoTypeText = /*lang*/ 6831;
constexpr int NewEntryText = /*lang*/ 6830;
constexpr int NewGroupText = /*lang*/ 213;
constexpr int HideGroupsText = /*lang*/ 1511;
constexpr int SharingText = /*lang*/ 239;  // segment 1: private
constexpr int NoIconText = /*lang*/ 2513;
constexpr int PickIconText = /*lang*/ 2508;
constexpr int PropertiesText = /*lang*/ 21;
constexpr int SiteIconText = /*lang*/ 2518;
constexpr int FetchTitleText = /*lang*/ 2515;
constexpr int PleaseWaitText = /*lang*/ 6664;
constexpr int FetchPollMs = 100;
constexpr int Yes = 6;

// Looks only at the format, not at the data, so Paste can be enabled for contents that
// PasteMIClick then fails to read and ignores.
bool ClipboardHasPassEntries()
{
  const QClipboard* Clipboard = QGuiApplication::clipboard();
  const QMimeData* Data = Clipboard ? Clipboard->mimeData() : nullptr;
  return Data && Data->hasFormat(CF_PASSENTRY);
}

// Whether any of the entries has a value in a field whose values are masked: a copy of them is
// a secret that clipboard managers must not keep and that the countdown takes away.
bool HoldsMaskedValue(const TPassEntryList& Entries)
{
  const TPassEntryFieldList& Defs = Entries.GetFields();
  for (int F = 0; F < Defs.Count(); ++F)
    if (const TPassEntryField* Def = Defs.Items(F); Def->GetMasked())
      for (int I = 0; I < Entries.Count(); ++I)
        if (!Entries.Items(I)->GetFieldByID(Def->GetidField()).isEmpty())
          return true;
  return false;
}

// Holds the list's own pointers, not copies: callers build the vector anew and use it before the
// list changes.
std::vector<ITreeItem*> TreeItems(TZELKItemList& List)
{
  std::vector<ITreeItem*> Items;
  for (int I = 0; I < List.Count(); ++I)
    Items.push_back(List.Get(I));
  return Items;
}
}

// The form must already have its entry list, both trees and their selection models, since the
// database and the signal connections are taken from them here.
TPassCommands::TPassCommands(TPasswordsForm& Form) : QObject(&Form), FForm(Form), FDB(Form.PassEntries().GetDB())
{
  setObjectName(QStringLiteral("PassCommands"));
  CreateActions();
  // The last of the two lists to take the focus decides what the commands act on.
  // Compared by address only: the focus moves while the view's controls are destroyed too.
  const QWidget* Groups = FForm.GroupsVT;
  const QWidget* Entries = FForm.PassEntriesVT;
  connect(qApp, &QApplication::focusChanged, this, [this, Groups, Entries](QWidget*, QWidget* Now) {
    if (Now == Groups)
      FGroupActive = true;
    else if (Now == Entries)
      FGroupActive = false;
    ScheduleUpdate();
  });
  for (TNodeTree* Tree : {static_cast<TNodeTree*>(FForm.GroupsVT), FForm.PassEntriesVT})
  {
    // Both signals are needed: the current row can move without the selection changing, and the
    // other way round.
    connect(Tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ScheduleUpdate(); });
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ScheduleUpdate(); });
  }
  if (QClipboard* Clipboard = QGuiApplication::clipboard())
    connect(Clipboard, &QClipboard::dataChanged, this, [this] { ScheduleUpdate(); });
  UpdateActions();
}

TPassCommands::~TPassCommands()
{
  // With no fetch under way the call is skipped, as it would hide a status display that this
  // object did not show. The timer it stops is a child object and still exists here, because
  // children go only in the QObject destructor.
  if (!FIconFetchThreads.empty())
    EndIconFetches();
}

void TPassCommands::CreateActions()
{
  // Action is a reference to the member, so the member is set before any handler can run. Adding
  // the action to the form makes its key work while the focus is in the form or one of its
  // children.
  const auto Make = [this](QAction*& Action, const char* Name, const QKeySequence& Key, auto Handler) {
    Action = new QAction(this);
    Action->setObjectName(QLatin1String(Name));
    Action->setShortcut(Key);
    Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(Action, &QAction::triggered, this, Handler);
    FForm.addAction(Action);
  };
  Make(Edit, "Edit", QKeySequence(), [this] {
    if (OnEdit)
      OnEdit();
  });
  Make(Delete, "Delete", QKeySequence::Delete, [this] {
    // Read when the action is triggered, so choosing Delete from a menu with Shift held also
    // bypasses the trash. The handlers take the opposite value, ToTrash.
    const bool Shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (EditorDelete())
      return;
    if (FGroupActive)
      GrDeleteMIClick(!Shift);
    else
      DeleteMIClick(!Shift);
  });
  // Shift+Delete deletes outright wherever the focus is in the view.
  auto* ShiftDelete = new QAction(this);
  ShiftDelete->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  ShiftDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(ShiftDelete, &QAction::triggered, this, [this] {
    // UpdateActions does not manage this action, so it borrows the state of Delete, refreshed
    // first because a scheduled update may still be pending.
    UpdateActions();
    if (Delete->isEnabled())
      FGroupActive ? GrDeleteMIClick(false) : DeleteMIClick(false);
  });
  FForm.addAction(ShiftDelete);
  Make(Cut, "Cut", QKeySequence::Cut, [this] { CutMIClick(); });
  Make(Copy, "Copy", QKeySequence::Copy, [this] { CopyMIClick(); });
  Make(Paste, "Paste", QKeySequence::Paste, [this] { PasteMIClick(); });
  Make(SelectAll, "SelectAll", QKeySequence::SelectAll, [this] { SelectAllExecute(); });
  Make(Undo, "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { UndoExecute(); });
  Make(Redo, "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { RedoExecute(); });
  Make(CopyUsername, "CopyUsername", QKeySequence(), [this] { CopyUserMIClick(); });
  Make(CopyPassword, "CopyPassword", QKeySequence(), [this] { CopyPassMIClick(); });
  Make(AutoType, "AutoType", QKeySequence(), [this] { AutoTypeExecute(); });
  // A checkable action has already flipped when triggered arrives, so isChecked is the state the
  // user wants. Status 1 is the one that UpdateActions shows as checked.
  Make(AccessToggle, "AccessToggle", QKeySequence(), [this] { StatusMIClick(AccessToggle->isChecked() ? 1 : 0); });
  AccessToggle->setCheckable(true);
  Make(Add, "Add", QKeySequence(), [this] {
    if (OnAdd)
      OnAdd();
  });
  Make(AddGroup, "AddGroup", QKeySequence(), [this] { FForm.AddGroupMIClick(); });
  Make(HideGroup, "HideGroup", QKeySequence(), [this] { FForm.HideGrSBClick(true); });
  HideGroup->setCheckable(true);
  HideGroup->setChecked(Params::Passwords.HideGroups);
  // Keeps the check mark in step when the groups are hidden by other means than this action.
  // setChecked does not emit triggered, so this cannot loop back into HideGrSBClick.
  connect(&FForm, &TPasswordsForm::GroupsHiddenChanged, HideGroup, &QAction::setChecked);
  Make(ReadOnly, "ReadOnly", QKeySequence(), [this] { ReadOnlyMIClick(); });
  // In no menu, but visible: a hidden action's key does nothing.
  ReadOnly->setCheckable(true);
  Make(RemoveIcon, "RemoveIcon", QKeySequence(), [this] { RemoveIconExecute(); });
  // Tagged: they follow a language switch with the view.
  for (auto [Action, Text] : {std::pair{Cut, CutText},
                              {Copy, CopyText},
                              {Paste, PasteText},
                              {CopyUsername, CopyUserNameText},
                              {CopyPassword, CopyPasswordText},
                              {AutoType, AutoTypeText},
                              {Add, NewEntryText},
                              {AddGroup, NewGroupText},
                              {HideGroup, HideGroupsText},
                              {RemoveIcon, NoIconText}})
    SetLangTag(Action, Text);
  Make(FetchFavicon, "FetchFavicon", QKeySequence(), [this] { FetchFaviconExecute(); });
  Make(PickIcon, "PickIcon", QKeySequence(), [this] { PickIconExecute(); });
  SetLangTag(FetchFavicon, SiteIconText);
  Make(Prop, "PropMI", QKeySequence(Qt::ALT | Qt::Key_Return), [this] { PropMIClick(); });
  SetLangTag(Prop, PropertiesText);
  LanguageChanged();
  connect(&FForm, &TPasswordsForm::LanguageSwitched, this, [this] { LanguageChanged(); });
  FetchIconTimer = new QTimer(this);
  FetchIconTimer->setInterval(FetchPollMs);
  connect(FetchIconTimer, &QTimer::timeout, this, [this] { FetchIconTimerTimer(); });
}

// These two captions are put together by hand, one from a segment of a string and one with dots
// added, so they carry no tag and must be set again after a language switch.
void TPassCommands::LanguageChanged()
{
  AccessToggle->setText(GetLangSubStr(SharingText, 1));
  // Picking an icon opens the gallery.
  PickIcon->setText(GetLangStr(PickIconText) + QStringLiteral("..."));
}

// ---------------------------------------------------------------------------------------------
// Enabled states

void TPassCommands::ScheduleUpdate()
{
  // Later, once: a signal may come while the view is being destroyed, when it must not be
  // asked anything; this object goes with it, and the timer with this object. A timer and not
  // a queued call: the selection changes with every find key that fills the list anew, and a
  // queued call would come before the window's paint of the list, which the user waits for.
  if (!FUpdateTimer)
  {
    FUpdateTimer = new QTimer(this);
    FUpdateTimer->setSingleShot(true);
    FUpdateTimer->setInterval(0);
    connect(FUpdateTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
  }
  // Starting a pending timer restarts it, so a burst of signals ends in one UpdateActions.
  FUpdateTimer->start();
}

// Gives the selected ids as one string for SplitIDs. With ForEdit the entries that may not be
// changed are left out, so callers compare both results to find out whether the selection holds
// any of those.
QString TPassCommands::EntrySelection(bool ForEdit) const
{
  return VTGetSelectionID(*FForm.PassEntriesVT, ForEdit, true);
}

// On a networked vault a single protected entry disables deleting: 3 selected and 2 editable gives
// false. Locally the same selection gives true, and ConfirmDelete asks about the rest later.
bool TPassCommands::CanDeleteEntries() const
{
  if (!FForm.PassEntriesVT->hasFocus() || !FForm.GetSelected() || EntrySelection(false).isEmpty())
    return false;
  if (!Access::IsNetworked)
    return true;
  return SplitIDs(EntrySelection(true)).size() == SplitIDs(EntrySelection(false)).size();
}

// Works like CanDeleteEntries but on whole sub-trees, so on a networked vault one protected group
// deep below a selected one is enough to disable deleting. The modes 0 and 2 are the ones
// GrDeleteMIClick uses for all groups and for the deletable ones.
bool TPassCommands::CanDeleteGroups() const
{
  if (!FGroupActive || !FForm.GroupsVT->hasFocus() || !FForm.GetSelectedGroup())
    return false;
  if (!Access::IsNetworked)
    return true;
  const std::vector<ITreeItem*> Items = TreeItems(FForm.GrView().GetGroups());
  return VTGetSelectionChildID(*FForm.GroupsVT, Items, 0) == VTGetSelectionChildID(*FForm.GroupsVT, Items, 2);
}

// Commands that an editor can also take are enabled when either the lists or the editor can carry
// them out, matching handlers that try the editor first. Handlers that change data call this
// directly at their end, so the states are right without waiting for the timer.
void TPassCommands::UpdateActions()
{
  const bool ListFocused = FForm.GroupsVT->hasFocus() || FForm.PassEntriesVT->hasFocus();
  const qsizetype Selected = SplitIDs(EntrySelection(false)).size();
  // A group needs only to be selected, while entries are also limited in number: from 1 up to
  // MaxEdited.
  Edit->setEnabled((FGroupActive && FForm.GroupsVT->hasFocus() && FForm.GetSelectedGroup()) ||
                   (!FGroupActive && FForm.PassEntriesVT->hasFocus() && FForm.GetSelected() && Selected >= 1 &&
                    Selected <= MaxEdited));
  const bool CanDelete = (FGroupActive ? CanDeleteGroups() : CanDeleteEntries()) || EditorCanDelete();
  Delete->setEnabled(CanDelete);
  Cut->setEnabled(CanDelete);
  Copy->setEnabled((FForm.PassEntriesVT->hasFocus() && FForm.GetSelected() && !EntrySelection(false).isEmpty()) ||
                   (FGroupActive && FForm.GroupsVT->hasFocus() && FForm.GetSelectedGroup()) || EditorCanCopy());
  Paste->setEnabled((ListFocused && ClipboardHasPassEntries()) || EditorCanPaste());
  SelectAll->setEnabled(ListFocused || EditorCanSelectAll());
  TUndoStack* Stack = FForm.GetUndoStack();
  Undo->setEnabled((ListFocused && Stack && Stack->CanUndo()) || EditorCanUndo());
  Redo->setEnabled((ListFocused && Stack && Stack->CanRedo()) || EditorCanRedo());

  const TPassEntry* Entry = FForm.GetSelected();
  // GetSelected gives a single entry, so with two or more selected the commands that use its
  // fields stay off instead of silently acting on one of them.
  const bool One = Selected == 1;
  const QString Login = Entry ? const_cast<TPassEntry*>(Entry)->GetFieldByID(PassField::UserName) : QString();
  const QString Password = Entry ? const_cast<TPassEntry*>(Entry)->GetFieldByID(PassField::Password) : QString();
  CopyUsername->setEnabled(One && !Login.isEmpty());
  CopyPassword->setEnabled(One && !Password.isEmpty());
  // Typing needs what is typed, not where it goes: the user picks the window.
  AutoType->setEnabled(One && Entry && !Login.isEmpty() && !Password.isEmpty());

  // The check marks show the state of this one item although the commands change the whole
  // selection. In a mixed selection the focused item therefore decides which way a toggle goes,
  // and the others follow it.
  const TZELKItem* Focused =
    FGroupActive ? static_cast<TZELKItem*>(FForm.GetSelectedGroup()) : static_cast<TZELKItem*>(FForm.GetSelected());
  const QString Selection = FGroupActive ? VTGetSelectionID(*FForm.GroupsVT, false, true) : EntrySelection(false);
  AccessToggle->setEnabled(Focused && !Focused->GetReadOnly() && !Selection.isEmpty());
  Prop->setEnabled(FGroupActive ? FForm.GetSelectedGroup() != nullptr : Entry && One);
  AccessToggle->setChecked(Focused && Focused->GetStatus() == 1);
  // Unlike the privacy toggle, this does not ask GetReadOnly: an item made read-only locally must
  // keep the command that makes it writable again. Only a read-only state that comes from the
  // network disables it.
  ReadOnly->setEnabled(Focused && !Focused->GetNetworkReadOnly() && !Selection.isEmpty());
  ReadOnly->setChecked(Focused && Focused->GetStatusReadOnly());

  // One matching entry is enough for either flag. With three entries selected and an icon on one,
  // RemoveIcon is enabled, and its handler passes over the other two.
  bool OwnIcon = false;
  bool SiteAddress = false;
  for (const QString& ID : SplitIDs(EntrySelection(false)))
    if (auto* Item = static_cast<TPassEntry*>(FForm.PassEntries().FindItem(ID.toLongLong())))
    {
      OwnIcon = OwnIcon || Item->GetIconIndex() >= 0;
      SiteAddress = SiteAddress || IsAddress(Item->GetFieldByID(PassField::URL), true);
    }
  RemoveIcon->setEnabled(OwnIcon);
  FetchFavicon->setEnabled(SiteAddress);
}

// ---------------------------------------------------------------------------------------------
// Delete

bool TPassCommands::ConfirmDelete(const QString& All, const QString& Deletable, int Question)
{
  // Equal strings mean that the whole selection may go, and the caller's own question is asked.
  // Otherwise an empty Deletable ends in a warning and false, and a partial one in the question
  // about read-only items. A yes there covers only Deletable, which is all that the callers go on
  // to delete.
  if (All != Deletable)
  {
    if (Deletable.isEmpty())
    {
      PromptMessageBox(GetLangStr(NothingDeletableText), GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
      return false;
    }
    return PromptMessageBox(GetLangStr(SomeReadOnlyText), GetLangStr(QuestionCaptionText),
                            MB_YESNO | MB_ICONQUESTION) == Yes;
  }
  return PromptMessageBox(GetLangStr(Question), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) == Yes;
}

void TPassCommands::DeleteMIClick(bool ToTrash)
{
  const QString All = EntrySelection(false);
  const QString Deletable = EntrySelection(true);
  if (All.isEmpty() || !ConfirmDelete(All, Deletable, DeleteEntriesText))
    return;
  // Must be taken while the selected rows still exist, since it is found relative to them. 0 means
  // that no other row is left to select.
  const int64_t Next = VTGetNextNotSelectedID(*FForm.PassEntriesVT);
  // The rows go before their entries.
  VTDeleteNodes(*FForm.PassEntriesVT, Deletable);
  try
  {
    FForm.PassEntries().DeleteItems(Deletable, ToTrash, false);
  }
  catch (...)
  {
    // Nothing was deleted (another connection held a row, the disk was full), yet the rows and
    // some entries went from the view before the store: it reads the vault again, with the
    // entries still selected.
    FForm.UpdateData();
    FForm.UpdatePassEntries(Deletable, false);
    throw;
  }
  // An empty string selects nothing, which is the outcome when the last rows were deleted.
  FForm.UpdatePassEntries(Next != 0 ? QString::number(Next) : QString(), false);
  FForm.RefreshEntries();
  UpdateActions();
}

void TPassCommands::GrDeleteMIClick(bool ToTrash)
{
  TPassGroupList& Groups = FForm.GrView().GetGroups();
  const std::vector<ITreeItem*> Items = TreeItems(Groups);
  // The question covers the sub-trees and not just the selected rows, so a read-only group further
  // down also leads to the question about read-only items.
  const QString All = VTGetSelectionChildID(*FForm.GroupsVT, Items, 0);
  const QString Deletable = VTGetSelectionChildID(*FForm.GroupsVT, Items, 2);
  if (All.isEmpty() || !ConfirmDelete(All, Deletable, DeleteGroupsText))
    return;
  const int64_t Next = VTGetNextNotSelectedID(*FForm.GroupsVT);
  VTDeleteNodes(*FForm.GroupsVT, Deletable);
  try
  {
    Groups.DeleteItems(Deletable, ToTrash, false);
  }
  catch (...)
  {
    // As for entries: no group was deleted, so the view shows them all again.
    FForm.UpdateData();
    throw;
  }
  if (Next != 0)
    VTSelectNodes(*FForm.GroupsVT, QString::number(Next));
  FForm.UpdateGroups();
  // Entries carry the names of their groups, so the names are read again before the entry rows are
  // refreshed.
  FForm.PassEntries().LoadGroupNames();
  FForm.UpdatePassEntries({}, false);
  UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Clipboard

bool TPassCommands::CopyPassToClipboard()
{
  // Loads lists of its own from the database, so the copy shows the stored state and the form's
  // lists stay untouched. The selection goes out as text first and then as CF_PASSENTRY data,
  // which is what PasteMIClick reads.
  TPassGroupList Groups(FDB);
  TPassEntryList Entries(FDB);
  if (FGroupActive)
  {
    const QString Selected = FForm.GetGroupsSelection();
    Groups.Load(Selected);
    Entries.LoadGroups(Selected);
  }
  else
    Entries.Load(FForm.GetPassSelection(false));
  // The text covers only the groups selected themselves; the lists are loaded again below to take
  // in their sub-trees for the data format.
  CopyToClipboard(PassClipText(Groups, Entries), true);
  if (FGroupActive)
  {
    // The data carries the whole sub-trees, parents before children.
    const QString Tree = VTGetSelectionChildID(*FForm.GroupsVT, TreeItems(FForm.GrView().GetGroups()), 0);
    Groups.Load(Tree);
    Groups.SortByLevel(false);
    Entries.LoadGroups(Tree);
  }
  // Attachments and links are loaded only now because the text does not need them, while the data
  // format must carry them to the place of pasting.
  Groups.LoadAttachments(true);
  Entries.LoadAttachments(true);
  for (int I = 0; I < Entries.Count(); ++I)
    Entries.Items(I)->GetNonTextLinks().Load();
  if (!CopyToClipboard(StorePassClipData(Groups, Entries), CF_PASSENTRY, false))
    return false;
  // Set only after a successful copy, so callers look at it only when this method returned true.
  FCopiedSecret = HoldsMaskedValue(Entries);
  if (FCopiedSecret)
    CopyToClipboard(QByteArrayLiteral("secret"), CF_SECRET_HINT, false);
  return true;
}

void TPassCommands::StartCountdown()
{
  if (FForm.OnStartClearClipboard)
    FForm.OnStartClearClipboard();
}

void TPassCommands::CopyMIClick()
{
  if (EditorCopy())
    return;
  // Ordinary entries may stay on the clipboard; the countdown starts only when a masked field had
  // a value.
  if (CopyPassToClipboard() && FCopiedSecret)
    StartCountdown();
  UpdateActions();
}

void TPassCommands::CutMIClick()
{
  // The data must be on the clipboard before anything is deleted, so a failed copy ends the
  // command here with the vault unchanged.
  if (EditorCut() || !CopyPassToClipboard())
    return;
  if (FGroupActive)
  {
    TPassGroupList& Groups = FForm.GrView().GetGroups();
    // Everything selected was copied, but only the deletable groups are removed: a cut can leave
    // read-only groups in place with copies of them on the clipboard.
    const QString IDs = VTGetSelectionChildID(*FForm.GroupsVT, TreeItems(Groups), 2);
    const int64_t Next = VTGetNextNotSelectedID(*FForm.GroupsVT);
    VTDeleteNodes(*FForm.GroupsVT, IDs);
    // The first false is ToTrash: a cut does not go by way of the trash.
    Groups.DeleteItems(IDs, false, false);
    if (Next != 0)
      VTSelectNodes(*FForm.GroupsVT, QString::number(Next));
    FForm.UpdateGroups();
    FForm.PassEntries().LoadGroupNames();
    FForm.UpdatePassEntries({}, false);
  }
  else
  {
    const QString IDs = EntrySelection(true);
    const int64_t Next = VTGetNextNotSelectedID(*FForm.PassEntriesVT);
    VTDeleteNodes(*FForm.PassEntriesVT, IDs);
    FForm.PassEntries().DeleteItems(IDs, false, false);
    FForm.UpdatePassEntries(Next != 0 ? QString::number(Next) : QString(), false);
  }
  // A cut secret is counted down like a copied one: what was cut is lost unless it is pasted
  // before the clipboard is emptied.
  if (FCopiedSecret)
    StartCountdown();
  UpdateActions();
}

void TPassCommands::PasteMIClick()
{
  if (EditorPaste())
    return;
  QByteArray Data;
  if (!LoadFromClipboard(Data, CF_PASSENTRY))
    return;
  // The data is read into temporary lists, so unreadable data is dropped before the form's lists
  // or the vault are touched.
  TPassGroupList Groups(FDB);
  TPassEntryList Entries(FDB);
  try
  {
    LoadPassClipData(Data, Groups, Entries);
  }
  catch (const EReadError&)
  {
    return;  // not what this program copies: nothing to paste
  }
  TPassEntryList& List = FForm.PassEntries();
  // Runs while List still holds only the earlier entries, not the copies that are about to be
  // added to it.
  NamePastedCopies(Entries, List);
  // The enabled field ids are noted before and after the entries are assigned. When the two lists
  // differ, the form is told at the end, before its rows are filled.
  QStringList Fields;
  for (int I = 0; I < List.GetFields().EnabledCount(); ++I)
    Fields << QString::number(List.GetFields().Items(I)->GetidField());
  TPassGroup* Group = FForm.GetSelectedGroup();
  TUndoStack* Stack = FForm.GetUndoStack();
  if (Stack)
    Stack->BeginUndoGroup();
  // The group goes on the undo stack before members are added, as its old state could not be
  // recorded afterwards.
  if (Group && Stack)
    Stack->AddItems(QString::number(Group->FidItem), FForm.GrView().GetGroups(), iaModify);
  QStringList IDs;
  for (int I = 0; I < Entries.Count(); ++I)
  {
    TPassEntry* Entry = List.AddNew();
    Entry->Assign(*Entries.Items(I), true);
    Entry->FModified = true;
    // The id is taken after Assign and before Store. The same id joins the group and selects the
    // pasted row at the end, so it must already be final here.
    IDs << QString::number(Entry->FidItem);
    if (Group)
    {
      Group->GetLoadedPassEntries();
      Group->AddPassEntry(IDs.last());
    }
  }
  QStringList FieldsNow;
  for (int I = 0; I < List.GetFields().EnabledCount(); ++I)
    FieldsNow << QString::number(List.GetFields().Items(I)->GetidField());
  {
    // Entries, memberships and pasted groups share one commit. The entries are stored first
    // because the memberships refer to their ids.
    TWriteTransaction Transaction(FDB, false);
    List.Store(true);
    if (Group)
      Group->StorePassEntries(true);
    // Groups in the data are pasted only when the group tree is active. With the entry list active
    // the entries alone are taken over, into the selected group if there is one.
    if (FGroupActive)
    {
      TPassGroupList& Shown = FForm.GrView().GetGroups();
      for (int I = 0; I < Groups.Count(); ++I)
      {
        TPassGroup* Pasted = Shown.AddNew();
        Pasted->Assign(*Groups.Items(I), true);
        Pasted->FModified = true;
        // Members that are no entry of this vault would be rows pointing nowhere.
        for (const QString& Member : Groups.Items(I)->GetPassEntries())
          if (List.FindItem(Member.toLongLong()))
            Pasted->AddPassEntry(Member);
        Pasted->Store(true);
        Pasted->StorePassEntries(true);
      }
    }
    Transaction.Commit();
  }
  // Runs after the commit, so the names take the new memberships and groups into account.
  List.LoadGroupNames();
  if (FGroupActive && Groups.Count() > 0)
  {
    QStringList GroupIDs;
    for (int I = 0; I < Groups.Count(); ++I)
      GroupIDs << QString::number(Groups.Items(I)->GetidItem());
    FForm.UpdateGroups();
    VTSelectNodes(*FForm.GroupsVT, GroupIDs);
  }
  if (FieldsNow != Fields)
    FForm.DBEvent(QStringLiteral("PASSENTRYFIELD"));  // the new fields get their columns
  FForm.UpdatePassEntries(IDs.join(u','), false);
  UpdateActions();
}

void TPassCommands::SelectAllExecute()
{
  if (EditorSelectAll())
    return;
  if (FGroupActive)
  {
    FForm.GroupsVT->selectAll();
    // The entry list depends on which groups are selected, so it is filled again after the
    // selection grew.
    FForm.UpdatePassEntries({}, false);
  }
  else
    FForm.PassEntriesVT->selectAll();
}

void TPassCommands::UndoExecute()
{
  if (EditorUndo())
    return;
  // Checked again here because the key can arrive before a scheduled UpdateActions has disabled
  // the action.
  if (TUndoStack* Stack = FForm.GetUndoStack(); Stack && Stack->CanUndo())
  {
    Stack->Undo();
    // An undo step may have touched either list, whatever has the focus now, so both are
    // refreshed, groups first.
    FForm.RefreshGroups();
    FForm.RefreshEntries();
  }
  UpdateActions();
}

void TPassCommands::RedoExecute()
{
  if (EditorRedo())
    return;
  if (TUndoStack* Stack = FForm.GetUndoStack(); Stack && Stack->CanRedo())
  {
    Stack->Redo();
    FForm.RefreshGroups();
    FForm.RefreshEntries();
  }
  UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// User name, password, auto-type

void TPassCommands::CopyUserMIClick()
{
  if (TPassEntry* Entry = FForm.GetSelected())
  {
    // The user name is treated like the password: it is copied as a secret and counted down,
    // without asking whether its field is masked.
    CopySecretToClipboard(Entry->GetFieldByID(PassField::UserName));
    StartCountdown();
  }
}

void TPassCommands::CopyPassMIClick()
{
  if (TPassEntry* Entry = FForm.GetSelected())
  {
    CopySecretToClipboard(Entry->GetFieldByID(PassField::Password));
    StartCountdown();
  }
}

void TPassCommands::AutoTypeExecute()
{
  TPassEntry* Entry = FForm.GetSelected();
  if (!Entry)
    return;
  IAutoTyper& Typer = AutoTyper();
  // The form's own window is passed so that the search can tell it from the target. 0 means that
  // no window was found, and nothing is typed.
  const uint64_t Target = Typer.FindTargetWindow(FForm.window()->winId());
  if (Target == 0)
    return;
  // For the user name ann and the password pw the text is ann, a tab, pw and a carriage return. In
  // a usual login form that fills both fields and submits them.
  Typer.SendKeys(Target, TypedKeys(Entry->GetFieldByID(PassField::UserName) + u'\t' +
                                   Entry->GetFieldByID(PassField::Password) + u'\r'));
}

// ---------------------------------------------------------------------------------------------
// Privacy and icons

void TPassCommands::StatusMIClick(uint8_t Status)
{
  // The list and the ids must come from the same side, since StoreChanged looks the ids up in this
  // list. Items that may not be edited are left out of the ids.
  TZELKItemList& List = FGroupActive ? static_cast<TZELKItemList&>(FForm.GrView().GetGroups())
                                     : static_cast<TZELKItemList&>(FForm.PassEntries());
  const QString IDs = FGroupActive ? VTGetSelectionID(*FForm.GroupsVT, true, true) : EntrySelection(true);
  if (IDs.isEmpty())
    return;
  StoreChanged(IDs, List, [Status](TZELKItem& Item) {
    Item.SetStatus(Status);
    return true;
  });
}

// Applies Change to each listed item that List still holds and stores those for which it returns
// true, all under one commit. The undo stack takes the ids before Change runs, including those of
// items that Change then declines. The entry rows are refreshed in either case, the groups only
// when they are the active side.
void TPassCommands::StoreChanged(const QString& IDs, TZELKItemList& List,
                                 const std::function<bool(TZELKItem&)>& Change)
{
  if (TUndoStack* Stack = FForm.GetUndoStack())
    Stack->AddItems(IDs, List, iaModify);
  TWriteTransaction Transaction(FDB, false);
  for (const QString& ID : SplitIDs(IDs))
    if (TZELKItem* Item = List.FindItem(ID.toLongLong()); Item && Change(*Item))
      Item->Store(true);
  Transaction.Commit();
  if (FGroupActive)
    FForm.UpdateGroups();
  FForm.UpdatePassEntries(FForm.GetPassSelection(false), false);
  UpdateActions();
}

void TPassCommands::ReadOnlyMIClick()
{
  // The click has already flipped the check mark; this call sets it back to the item's real state,
  // which is why the wanted state is its opposite. For a writable item the mark goes on with the
  // click, off again here, and MakeReadOnly becomes true. Without the call the command would do
  // nothing useful.
  UpdateActions();
  if (!ReadOnly->isEnabled())
    return;
  const bool MakeReadOnly = !ReadOnly->isChecked();
  TZELKItemList& List = FGroupActive ? static_cast<TZELKItemList&>(FForm.GrView().GetGroups())
                                     : static_cast<TZELKItemList&>(FForm.PassEntries());
  TNodeTree& Tree = FGroupActive ? static_cast<TNodeTree&>(*FForm.GroupsVT) : *FForm.PassEntriesVT;
  // On a shared vault only what the user may write; locally every selected item, the read-only
  // ones included, or they could never be made writable again.
  const QString IDs = VTGetSelectionID(Tree, Access::IsNetworked, true);
  if (IDs.isEmpty())
    return;
  StoreChanged(IDs, List, [MakeReadOnly](TZELKItem& Item) {
    // False keeps StoreChanged from storing an item whose read-only state is set by the network.
    if (Item.GetNetworkReadOnly())
      return false;
    Item.SetStatusReadOnly(MakeReadOnly);
    return true;
  });
}

void TPassCommands::RemoveIconExecute()
{
  TWriteTransaction Transaction(FDB, false);
  for (const QString& ID : SplitIDs(EntrySelection(false)))
    if (auto* Entry = static_cast<TPassEntry*>(FForm.PassEntries().FindItem(ID.toLongLong()));
        Entry && Entry->GetIconIndex() >= 0)
    {
      // -1 stands for no icon; entries that already have none are passed over and not stored.
      Entry->SetIconIndex(-1);
      Entry->Store(true);
    }
  Transaction.Commit();
  RepaintEntries();
}

void TPassCommands::RepaintEntries()
{
  // Only pictures changed, so the visible rows are painted again without reloading the list, and
  // the selection stays as it is.
  FForm.PassEntriesVT->viewport()->update();
  if (OnEntriesChanged)
    OnEntriesChanged();
  UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Site icons and the icon gallery

void TPassCommands::FetchFaviconExecute()
{
  // The handler runs later, from the thread's result, when this object may be gone; the guarded
  // pointer is then null.
  const QPointer<TPassCommands> Self(this);
  for (const QString& ID : SplitIDs(EntrySelection(false)))
  {
    auto* Entry = static_cast<TPassEntry*>(FForm.PassEntries().FindItem(ID.toLongLong()));
    const QString URL = Entry ? Entry->GetFieldByID(PassField::URL) : QString();
    if (!IsAddress(URL, true))
      continue;
    // An empty queue means that no batch is under way, so the icon list, the timer and the status
    // display are set up once, at the first entry with an address. A second call during a batch
    // just adds to the queue. FFetchIcons exists as long as the queue has entries, and
    // EndIconFetches releases both.
    if (FIconFetchThreads.empty())
    {
      FFetchIcons = std::make_unique<TNoteIconList>(FDB);
      LoadNoteIcons(*FFetchIcons);
      FetchIconTimer->start();
      ShowStatusText(GetLangStr(FetchTitleText), GetLangStr(PleaseWaitText), true);
    }
    // Created suspended, so that a large selection does not start all its downloads at once;
    // StartNextFetch lets them go as places become free.
    auto* Thread = new TFetchIconThread(
      URL, true,
      [Self](TFetchIconThread& Fetch) {
        if (Self)
          Self->IconFetchResult(Fetch);
      },
      QSize(NoteIconImages().Width(), NoteIconImages().Height()));
    FIconFetchThreads.push_back({Entry->GetidItem(), Thread, false});
  }
  // Each call starts at most one fetch and checks the limit itself, so surplus calls do nothing.
  // With a limit of, say, 4 and 3 already running, the first call starts one and the other three
  // return.
  for (int I = 0; I < MaxIconFetches; ++I)
    StartNextFetch();
}

void TPassCommands::StartNextFetch()
{
  // Fetches leave the list when they report: the started ones left are those still running.
  if (std::count_if(FIconFetchThreads.begin(), FIconFetchThreads.end(),
                    [](const TIconFetch& Fetch) { return Fetch.Started; }) >= MaxIconFetches)
    return;
  for (TIconFetch& Fetch : FIconFetchThreads)
    if (!Fetch.Started)
    {
      Fetch.Started = true;
      if (Fetch.Thread)
        Fetch.Thread->Start();
      return;
    }
}

void TPassCommands::IconFetchResult(TFetchIconThread& Thread)
{
  const auto It = std::find_if(FIconFetchThreads.begin(), FIconFetchThreads.end(),
                               [&Thread](const TIconFetch& Fetch) { return Fetch.Thread == &Thread; });
  // A thread that is no longer in the queue belongs to a batch that has ended, so its result is
  // dropped.
  if (It == FIconFetchThreads.end())
    return;
  // The id is copied out because erasing invalidates the iterator. The erase comes before the
  // calls below, as it frees the place that StartNextFetch fills and shows whether this was the
  // last fetch.
  const int64_t idEntry = It->idEntry;
  FIconFetchThreads.erase(It);
  // The entry may have been deleted, or the list reloaded, while the site was asked.
  auto* Entry = static_cast<TPassEntry*>(FForm.PassEntries().FindItem(idEntry));
  if (Entry && Thread.Pic())
  {
    const int32_t idIcon = AddSiteIcon(NoteIconImages(), *FFetchIcons, *Thread.Pic());
    // A negative id means that the picture was not added, and the entry keeps the icon it had.
    if (idIcon >= 0)
    {
      Entry->SetIconIndex(idIcon);
      Entry->Store(false);
      RepaintEntries();
    }
  }
  if (FIconFetchThreads.empty())
    EndIconFetches();
  else
    StartNextFetch();
}

void TPassCommands::FetchIconTimerTimer()
{
  // Results arrive through the handler; the timer is there only to notice that the user cancelled
  // in the status display, which has to be polled.
  if (StatusCancelled())
    EndIconFetches();
}

void TPassCommands::EndIconFetches()
{
  // Serves the normal end, with the queue already empty, as well as a cancel by the user and the
  // destructor, where fetches may still be waiting or running.
  FetchIconTimer->stop();
  HideStatus();
  for (TIconFetch& Fetch : FIconFetchThreads)
    if (Fetch.Thread)
    {
      Fetch.Thread->Cancel();
      // One never started ends at once, without a download, and frees itself.
      if (!Fetch.Started)
        Fetch.Thread->Start();
    }
  // Cancelled threads call no handler any more and free themselves, so the queue and then the icon
  // list that the handler uses can be dropped without waiting for them.
  FIconFetchThreads.clear();
  FFetchIcons.reset();
}

void TPassCommands::PickIconExecute()
{
  TPassEntry* Focused = FForm.GetSelected();
  if (!Focused)
    return;
  // Read afresh: entry windows may have added icons since.
  TNoteIconList Icons(FDB);
  LoadNoteIcons(Icons);
  // The gallery opens on the icon of the focused entry, but the choice is given to every selected
  // entry.
  int32_t idIcon = Focused->GetIconIndex();
  // Cleared before the gallery opens, or a request left from an earlier time would start a fetch
  // when the user merely closes it.
  FavIconRequested = false;
  if (SelectIcon(NoteIconImages(), Icons, idIcon, IsAddress(Focused->GetFieldByID(PassField::URL), true), true, false,
                 &FForm))
  {
    TWriteTransaction Transaction(FDB, false);
    for (const QString& ID : SplitIDs(EntrySelection(false)))
      if (auto* Entry = static_cast<TPassEntry*>(FForm.PassEntries().FindItem(ID.toLongLong())))
      {
        Entry->SetIconIndex(idIcon);
        Entry->Store(true);
      }
    Transaction.Commit();
    RepaintEntries();
  }
  else if (FavIconRequested)
    FetchFaviconExecute();
}

void TPassCommands::PropMIClick()
{
  // The key can come before a scheduled update has run, so the state is worked out afresh before
  // it is relied on.
  UpdateActions();
  if (!Prop->isEnabled())
    return;
  TZELKItem* Item =
    FGroupActive ? static_cast<TZELKItem*>(FForm.GetSelectedGroup()) : static_cast<TZELKItem*>(FForm.GetSelected());
  if (Item)
    ShowProperties(&FForm, *Item);
}
