// The to-do view's commands: keys and menus, the quick entry, completion, the editor, delete,
// the clipboard, drops of rows, the lists' menu and the merge of to-dos changed elsewhere.
#include "app/calendar/ToDoDialog.h"
#include "app/calendar/ToDosForm.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/Colors.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/StreamValue.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Category.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"
#include "model/views/ToDoView.h"
#include "platform/core/Exception.h"
#include "sync/threads/SyncThread.h"

#include <QAction>
#include <QColorDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace
{
// Text ids that GetLangStr turns into the captions and questions of these commands.
constexpr int NewToDoText = /*lang*/ 132;
constexpr int RenameListText = /*lang*/ 17650;
constexpr int ListColourText = /*lang*/ 17651;
constexpr int DeleteListText = /*lang*/ 17652;
constexpr int ListNameText = /*lang*/ 17654;
constexpr int BadClipboardText = /*lang*/ 960;
constexpr int DeleteForGoodText = /*lang*/ 17141;
constexpr int PriorityText = /*lang*/ 1915;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int CompleteText = /*lang*/ 1903;
constexpr int TagsText = /*lang*/ 225;
constexpr int SharingStatusText = /*lang*/ 242;
constexpr int NewListText = /*lang*/ 17720;
constexpr int DeleteListQuestionText = /*lang*/ 17721;
constexpr int NewSubToDoText = /*lang*/ 17724;
constexpr int DeleteWithSubToDosText = /*lang*/ 17725;
// The view's rows in the shortcut table.
constexpr int32_t NewToDoCommand = 1301, NewSubToDoCommand = 1302, HideCompletedCommand = 1303;

// Called from the catch blocks of commands the user started, so that a failure ends in a message
// box and the exception stays out of Qt's event loop. The background paths, such as DBEvent, log
// instead.
void ShowError(const Exception& Error)
{
  PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
}
}  // namespace

// Hands over the to-dos held, not the rows, so a sub-to-do that has no row at the moment, because
// a filter hides it, is still among the candidates. Mode goes through unchanged: 0 is used for
// copying and deleting, 2 for what a cut may remove.
QString TToDosForm::SelectionWithSubToDos(int Mode) const
{
  std::vector<ITreeItem*> Items;
  for (int I = 0; I < ToDos().Count(); ++I)
    Items.push_back(ToDos().Items(I));
  return VTGetSelectionChildID(*ToDosVT, Items, Mode);
}

// A failed load is logged and not shown: the context menu still opens, with whatever categories
// were read before the failure, possibly none.
QList<TPickCategory> TToDosForm::PickCategories() const
{
  TCategoryList Categories(FDB);
  QList<TPickCategory> Picks;
  try
  {
    Categories.Load(CategoryTypeBit(ctCategory));
  }
  catch (const Exception& Error)
  {
    LogAdd("Categories not loaded: " + Error.Message());
  }
  for (int I = 0; I < Categories.Count(); ++I)
    Picks << TPickCategory{Categories.Items(I)->FidCategory, Categories.Items(I)->GetName(),
                           Categories.Items(I)->FColor};
  return Picks;
}

void TToDosForm::CreateKeys()
{
  // The commands' keys are the shortcut table's, where the user may change them.
  const auto Key = [this](const char* Name, QList<QKeySequence> Keys, int32_t Command, auto Slot) {
    auto* Action = new QAction(this);
    Action->setObjectName(Name);
    // The user's key goes in front of the built-in ones and does not replace them. With F7 chosen
    // for a new to-do, the action answers to both F7 and Ctrl+N, and Qt takes the first, F7, as
    // the primary shortcut.
    if (const QKeySequence Chosen = ShortCutToKeySequence(Params::GetShortCut(Command, true)); !Chosen.isEmpty())
      Keys.prepend(Chosen);
    Action->setShortcuts(Keys);
    // The key works while the focus is in this form or one of its children, so another view can
    // use the same key for its own command.
    Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(Action, &QAction::triggered, this, Slot);
    addAction(Action);
    return Action;
  };
  Key("NewToDoMI", {QKeySequence(Qt::CTRL | Qt::Key_N)}, NewToDoCommand, [this] { NewToDo(false); });
  Key("NewSubToDoMI", {}, NewSubToDoCommand, [this] { NewToDo(true); });
  // Goes through the menu's own action, so the tick in the filter menu and the state of the view
  // change together. HideCompletedMI is read when the key is pressed, not when the keys are made.
  Key("HideCompletedKeyMI", {}, HideCompletedCommand, [this] { HideCompletedMI->toggle(); });
  // Ctrl+F is the program's find key, which the find box takes in every view.
  auto* FindMI = new QAction(this);
  FindMI->setObjectName("FindMI");
  FindMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  FindMI->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(FindMI, &QAction::triggered, this, [this] {
    FindCB->setFocus(Qt::ShortcutFocusReason);
    FindCB->selectAll();
  });
  addAction(FindMI);
  // The row's own keys act only while the tree has the focus, so that the fields keep theirs.
  const auto TreeKey = [this](const char* Name, const QKeySequence& Sequence, auto Slot) {
    auto* Action = new QAction(ToDosVT);
    Action->setObjectName(Name);
    Action->setShortcut(Sequence);
    Action->setShortcutContext(Qt::WidgetShortcut);
    connect(Action, &QAction::triggered, this, Slot);
    ToDosVT->addAction(Action);
  };
  TreeKey("DeleteMI", QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(true); });
  TreeKey("DeleteForGoodMI", QKeySequence(Qt::SHIFT | Qt::Key_Delete), [this] { DeleteSelected(false); });
  TreeKey("CopyMI", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopySelected(false); });
  TreeKey("CutMI", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CopySelected(true); });
  TreeKey("PasteMI", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste(); });
}

// --- Menus ---

void TToDosForm::CreateToDoMenu()
{
  ToDoMenu = new QMenu(this);
  ToDoMenu->setObjectName("ToDoMenu");
}

void TToDosForm::ToDoContextMenu(const QPoint& Pos)
{
  // The handlers below keep these ids and not to-do pointers. The event loop runs while the menu
  // is open, so a background merge may delete a to-do meanwhile; FindItem then gives null and the
  // id is skipped.
  const QStringList IDs = SelectedIDs(true);
  const bool Any = !IDs.isEmpty();
  // The focused to-do decides which items appear ticked, while a command chosen acts on the whole
  // editable selection. Without a focused to-do the submenus start from neutral values.
  TToDo* Focused = ToDoOf(ToDosVT->FocusedNode());
  ToDoMenu->clear();
  ToDoMenu->addAction(GetLangStr(NewToDoText).remove(u'&'), this, [this] { NewToDo(false); });
  ToDoMenu->addAction(GetLangStr(NewSubToDoText), this, [this] { NewToDo(true); })->setEnabled(Focused);
  ToDoMenu->addSeparator();
  // The priority, completion and category commands work on the database by id, so the to-dos held
  // here are out of date afterwards. This reads the same ids again and merges them in. Read has to
  // live until MergeToDos returns, since Fresh points into it.
  const auto Reread = [this, IDs] {
    TToDoList Read(FDB);
    Read.Load(IDs.join(u','));
    std::vector<TToDo*> Fresh;
    for (int I = 0; I < Read.Count(); ++I)
      Fresh.push_back(Read.Items(I));
    MergeToDos(Fresh, {});
  };
  // Runs the work of a menu handler and turns an exception into a message, because Qt does not
  // support exceptions thrown through a signal's delivery.
  const auto Guarded = [this](const std::function<void()>& Work) {
    try
    {
      Work();
    }
    catch (const Exception& Error)
    {
      ShowError(Error);
    }
  };
  QMenu* Priority = ToDoMenu->addMenu(GetLangStr(PriorityText));
  Priority->setObjectName("PrioritySMI");
  UpdatePriorityMenu(Priority, Any, Focused ? Focused->FPriority : 0, [=, this](QAction* Item) {
    Guarded([&] {
      TTaskList Events(FDB);
      TaskSetPriority(IDs.join(u','), Events, ActionTag(Item), FUndoStack.get());
      Reread();
    });
  });
  QMenu* Completion = ToDoMenu->addMenu(GetLangStr(CompleteText));
  Completion->setObjectName("CompletionSMI");
  // A step is ticked only on an exact match: a completion of 50 ticks 50%, while 30, or the -1 of
  // a cleared to-do, ticks none.
  for (int Value : {0, 25, 50, 75, 100})
  {
    QAction* Item = Completion->addAction(QStringLiteral("%1%").arg(Value));
    Item->setCheckable(true);
    Item->setChecked(Focused && Focused->FCompletion == Value);
    Item->setEnabled(Any);
    connect(Item, &QAction::triggered, this, [=, this] {
      Guarded([&] {
        ToDoSetCompletion(FDB, IDs.join(u','), Value, 0);
        Reread();
      });
    });
  }
  QMenu* Category = ToDoMenu->addMenu(GetLangStr(CategoryText));
  Category->setObjectName("CategorySMI");
  UpdateCategoryMenu(Category, PickCategories(), Focused ? Focused->GetCategory().FidCategory : 0, {}, Any,
                     [=, this](QAction* Item) {
                       Guarded([&] {
                         TTaskList Events(FDB);
                         TaskSetCategory(IDs.join(u','), Events, ActionTag(Item), FUndoStack.get());
                         Reread();
                       });
                     });
  QMenu* Tags = ToDoMenu->addMenu(GetLangStr(TagsText));
  Tags->setObjectName("TagsSMI2");
  // One tag list per editable selected to-do, so that UpdateTagsMenu sees the tags of the whole
  // selection and not just those of the focused row.
  QList<QStringList> Selected;
  for (const QString& ID : IDs)
    if (auto* ToDo = static_cast<TToDo*>(ToDos().FindItem(ID.toLongLong())))
      Selected << ToDo->GetTags().split(u',', Qt::SkipEmptyParts);
  UpdateTagsMenu(Tags, Selected, [=, this](QAction* Item) {
    const QString Tag = Item->text().remove(u'&');
    Guarded([&] {
      for (const QString& ID : IDs)
        if (auto* ToDo = static_cast<TToDo*>(ToDos().FindItem(ID.toLongLong())))
        {
          // Qt flips the tick before it sends triggered, so a checked item here means that the tag
          // is to be added, and an unchecked one that it is to be taken off, for the whole
          // selection alike.
          if (Item->isChecked())
            ToDo->AddTag(Tag);
          else
          {
            // The tags are one comma text, and blanks around a name would defeat the comparison in
            // removeAll. Taking blue out of "red, blue" first gives red and blue, then stores
            // "red".
            QStringList Now = ToDo->GetTags().split(u',', Qt::SkipEmptyParts);
            for (QString& Each : Now)
              Each = Each.trimmed();
            Now.removeAll(Tag);
            ToDo->SetTags(Now.join(u','));
          }
          ToDo->Store(false);
        }
      // These to-dos were changed in place, so nothing needs reading again, but the rows are
      // rebuilt because the filter may go by tags.
      UpdateToDos();
    });
  });
  QMenu* Status = ToDoMenu->addMenu(GetLangStr(SharingStatusText));
  Status->setObjectName("StatusSMI");
  TStatusPick Pick;
  if (Focused)
    Pick = TStatusPick{Focused->GetIsStored(), Focused->GetReadOnly(), Focused->GetStatus()};
  UpdateStatusMenu(Status, Pick, Any, [=, this](QAction* Item) {
    // Public or private; sharing with chosen users is the editor's.
    if (ActionTag(Item) > 1)
      return;
    Guarded([&] {
      for (const QString& ID : IDs)
        if (auto* ToDo = static_cast<TToDo*>(ToDos().FindItem(ID.toLongLong())))
        {
          ToDo->SetStatus(static_cast<uint8_t>(ActionTag(Item)));
          ToDo->Store(false);
        }
      ToDosVT->viewport()->update();
    });
  });
  ToDoMenu->exec(ToDosVT->viewport()->mapToGlobal(Pos));
}

void TToDosForm::ListMenu(const QPoint& Pos)
{
  const TTreeNode* Node = ListsVT->Model().NodeOf(ListsVT->indexAt(Pos));
  // Only a row of Kind 0 points to a list; an account heading points to its text, and casting that
  // to a list would read foreign memory. For such a row, or the empty area, List stays null.
  TTreeInfo* List = Node && Node->Kind == 0 ? static_cast<TTreeInfo*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
  QMenu Menu(this);
  QAction* New = Menu.addAction(GetLangStr(NewListText));
  QAction* Rename = Menu.addAction(GetLangStr(RenameListText));
  QAction* Colour = Menu.addAction(GetLangStr(ListColourText));
  QAction* Delete = Menu.addAction(GetLangStr(DeleteListText));
  // Besides guarding read-only lists, this keeps a null List out of the branches below: a disabled
  // action cannot be chosen, so they dereference List without a test.
  for (QAction* Action : {Rename, Colour, Delete})
    Action->setEnabled(List && !List->GetReadOnly());
  QAction* Chosen = Menu.exec(ListsVT->viewport()->mapToGlobal(Pos));
  if (!Chosen)
    return;
  if (Chosen == New || Chosen == Rename)
  {
    bool Ok = false;
    const QString Name =
      QInputDialog::getText(this, GetLangStr(Chosen == New ? NewListText : RenameListText).remove(QLatin1String("...")),
                            GetLangStr(ListNameText), QLineEdit::Normal, Chosen == Rename ? List->GetName() : QString(),
                            &Ok)
        .trimmed();
    // The name is trimmed first, so one made of blanks counts as empty and ends the command just
    // as Cancel does.
    if (!Ok || Name.isEmpty())
      return;
    if (Chosen == New)
      NewList(Name);
    else
      RenameList(*List, Name);
  }
  else if (Chosen == Colour)
  {
    const QColor Picked = QColorDialog::getColor(ColorToQColor(static_cast<TColor>(List->GetColor())), this);
    if (!Picked.isValid())
      return;
    try
    {
      List->SetColor(static_cast<int32_t>(QColorToColor(Picked)));
      List->Store(false);
    }
    catch (const Exception& Error)
    {
      ShowError(Error);
    }
    ListsVT->viewport()->update();
  }
  else if (Chosen == Delete)
    DeleteList(*List);
}

// --- Lists ---

void TToDosForm::NewList(const QString& Name)
{
  try
  {
    // AddNew puts the list into FLists before it is stored. FidList is set only after Store has
    // succeeded, so a failure leaves the list shown before as it was.
    TTreeInfo* List = FLists->AddNew();
    List->SetName(Name);
    List->Store(false);
    FidList = static_cast<int32_t>(List->GetidItem());
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
    // The list that could not be stored is still in FLists; reading the lists again takes it out.
    FLists->LoadAll();
  }
  UpdateLists();
  UpdateToDos();
}

void TToDosForm::RenameList(TTreeInfo& List, const QString& Name)
{
  try
  {
    List.SetName(Name);
    List.Store(false);
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
  }
  ListsVT->viewport()->update();
  // The list column shows the name.
  ToDosVT->viewport()->update();
}

// Returns false only when the user declines the question. After an error, which is shown, it still
// reloads and returns true.
bool TToDosForm::DeleteList(TTreeInfo& List)
{
  if (PromptMessageBox(GetLangStr(DeleteListQuestionText).arg(List.GetName()), GetLangStr(WarningCaptionText),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  // The id is taken while List still exists: deleting the list and the reload at the end may
  // destroy the object behind the reference.
  const int64_t ID = List.GetidItem();
  QStringList Members;
  // Gathers the members from the to-dos held and not from the rows, so those hidden by the find
  // text or a filter, and sub-to-dos too, go to the trash with the rest.
  for (int I = 0; I < ToDos().Count(); ++I)
    if (ToDos().Items(I)->GetidList() == ID)
      Members << QString::number(ToDos().Items(I)->GetidItem());
  try
  {
    // The rows refer to the to-dos about to be removed. They go first, so that a repaint during
    // the removal cannot follow one to a deleted to-do; Reload builds them again.
    ToDosVT->Model().Clear();
    // The to-dos go to the trash first: a list that is gone takes none of them with it.
    if (!Members.isEmpty())
      RemoveToDos(Members.join(u','), true);
    FLists->DeleteItems(QString::number(ID), true, false);
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
  }
  // The list that was shown may be the one deleted, so the view goes back to showing every list
  // before the reload.
  FidList = 0;
  Reload();
  return true;
}

// The list shown wins; with every list showing, the default one is taken. A result of 0 means that
// none could be had and the error has been shown, so callers stop without a message of their own.
int32_t TToDosForm::ListForNew()
{
  if (FidList != 0)
    return FidList;
  try
  {
    const int32_t Made = ToDos().GetDefaultidList();
    // A default list missing from FLists was made after the lists were last read. They are read
    // again and the view switches to it. If it was known already, FidList stays 0 and every list
    // goes on showing.
    if (!FLists->FindItem(static_cast<int64_t>(Made)))
    {
      FLists->LoadAll();
      FidList = Made;
      UpdateLists();
    }
    return Made;
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
    return 0;
  }
}

// --- To-dos ---

TToDo* TToDosForm::AddQuickToDo(const QString& Title)
{
  const int32_t idList = ListForNew();
  if (idList == 0)
    return nullptr;
  // From here the to-do is among those held although it is not stored yet. That is why the loop
  // below leaves it out and the catch block deletes it again.
  TToDo* ToDo = ToDos().AddNew();
  try
  {
    ToDo->SetidList(idList);
    ToDo->SetTitle(Title);
    // Last in the manual order of its list.
    int32_t Last = -1;
    // Only top-level to-dos of the same list count. With indexes 0, 1 and 4 the new one gets 5; in
    // an empty list Last stays -1 and it gets 0.
    for (int I = 0; I < ToDos().Count(); ++I)
      if (ToDos().Items(I) != ToDo && ToDos().Items(I)->GetidList() == idList && ToDos().Items(I)->FidParent == 0)
        Last = std::max(Last, ToDos().Items(I)->FIndex);
    ToDo->SetIndex(Last + 1);
    ToDo->Store(false);
  }
  catch (const Exception& Error)
  {
    ToDos().Delete(ToDos().IndexOfItem(ToDo->GetidItem()));
    ShowError(Error);
    return nullptr;
  }
  const int64_t ID = ToDo->GetidItem();
  LogAdd(QStringLiteral("To-do typed into the quick-entry row"));
  UpdateToDos();
  // The row is looked up by id after the rebuild. It may be missing, for instance when the find
  // text does not match the title; the to-do is returned all the same, just without scrolling.
  if (TTreeNode* Node = ToDosVT->Model().FindNode(ID))
    ToDosVT->scrollTo(ToDosVT->Model().IndexOf(Node));
  return ToDo;
}

bool TToDosForm::SetCompleted(TToDo& ToDo, bool Completed)
{
  if (ToDo.GetReadOnly())
    return false;
  // A to-do made by a regenerating rule during SetCompletion joins at the end of the list, so the
  // indexes from Before upwards are the new ones. This must be read before the completion is set.
  const int Before = ToDos().Count();
  try
  {
    ToDo.SetCompletion(Completed ? 100 : -1);
    // What the change touched: the to-do, its sub-to-dos (which follow it), its parents (whose
    // completion may roll up), and the next to-do a regenerating rule makes on the way.
    std::vector<TToDo*> Touched;
    // Each parent goes in at the front, so the topmost one ends up first and parents are stored
    // before their children.
    for (TZELKItem* Up = ToDo.GetParent(); Up; Up = Up->GetParent())
      Touched.insert(Touched.begin(), static_cast<TToDo*>(Up));
    Touched.push_back(&ToDo);
    // Starts at the to-do itself, so that siblings under its parents stay out, and runs on while
    // the vector grows, which reaches every level below. With A over B over C and B ticked,
    // Touched is A, B; looking at B adds C, and C adds nothing. Indexes are used because push_back
    // would invalidate iterators.
    for (size_t K = Touched.size() - 1; K < Touched.size(); ++K)
      for (int I = 0; I < Before; ++I)
        if (ToDos().Items(I)->FidParent == Touched[K]->GetidItem())
          Touched.push_back(ToDos().Items(I));
    // The parents, the sub-to-dos and the regenerated to-do belong together: Commit is reached
    // only when each of them has been stored, so a failure half-way does not leave part of the
    // change in the database.
    TWriteTransaction Transaction(FDB, false);
    for (TToDo* Each : Touched)
      Each->Store(true);
    for (int I = Before; I < ToDos().Count(); ++I)
      ToDos().Items(I)->Store(true);
    Transaction.Commit();
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
    return false;
  }
  LogAdd(Completed ? QStringLiteral("To-do ticked") : QStringLiteral("To-do unticked"));
  // A completed row may leave (hide completed) or move (a sort), a regenerated to-do joins: the
  // rows follow at once, after the click that ticked has been handled.
  const bool Rebuild = ToDos().Count() != Before || FView->GetHideCompleted() || FView->GetSortField() != 0;
  // The timer has the form as its context, so the call is dropped if the form is destroyed first.
  // Waiting for the event loop keeps the clicked row alive while the tree is still handling the
  // click.
  if (Rebuild)
    QTimer::singleShot(0, this, [this] { UpdateToDos(); });
  else
  {
    // The set of rows and their order stay the same, so a repaint will do. The counts are marked
    // stale first, because the lists' rows show them.
    FOpenCountsStale = true;
    ToDosVT->viewport()->update();
    ListsVT->viewport()->update();
    UpdateStatusBar();
  }
  return true;
}

void TToDosForm::NewToDo(bool Sub)
{
  const int32_t idList = ListForNew();
  if (idList == 0)
    return;
  int64_t idParent = 0;
  if (Sub)
  {
    TToDo* Parent = ToDoOf(ToDosVT->FocusedNode());
    if (!Parent)
      return;
    idParent = Parent->GetidItem();
    // A parent the user had closed is opened at the next rebuild, or the new sub-to-do would be
    // stored without being seen.
    FCollapsed.remove(idParent);
  }
  // A sub-to-do takes its parent's list, which may differ from idList when every list shows: under
  // a parent in list 7 with default list 3, the editor gets 7.
  EditToDo(FHost, Sub ? ToDoOf(ToDosVT->FocusedNode())->GetidList() : idList, FUndoStack.get(), -1, idParent);
}

// Opens the focused to-do alone, even when several rows are selected.
void TToDosForm::EditSelected()
{
  if (TToDo* ToDo = ToDoOf(ToDosVT->FocusedNode()))
    EditToDo(FHost, ToDo->GetidItem(), TDateTime(), TDateTime(), FUndoStack.get(), false);
}

void TToDosForm::DeleteSelected(bool ToTrash)
{
  const QStringList IDs = SelectedIDs(true);
  if (IDs.isEmpty())
    return;
  // The sub-to-dos go with their parents: one question for all of them.
  const QString WithChildren = SelectionWithSubToDos(0);
  // More ids than selected to-dos means that sub-to-dos come along: two selected with three
  // sub-to-dos between them give 5 against 2, and the question is asked.
  const bool HasChildren = WithChildren.split(u',', Qt::SkipEmptyParts).size() > IDs.size();
  if (!ToTrash)
  {
    // Deleting for good asks even for a single to-do. The question names the first one only,
    // however many are selected.
    TToDo* First = static_cast<TToDo*>(ToDos().FindItem(IDs.first().toLongLong()));
    if (PromptMessageBox(
          GetLangStr(DeleteForGoodText).replace(QLatin1String("%s"), First ? First->GetTitle() : QString()),
          GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
  }
  else if (HasChildren && PromptMessageBox(GetLangStr(DeleteWithSubToDosText), GetLangStr(WarningCaptionText),
                                           MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Has to be found before the tree is cleared, since it depends on the rows and their selection.
  // 0 means there is no row left to select.
  const int64_t Next = VTGetNextNotSelectedID(*ToDosVT);
  try
  {
    ToDosVT->Model().Clear();
    RemoveToDos(WithChildren, ToTrash);
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
  }
  // Runs after a failure too: the tree is empty by then, and the rows come back from whatever
  // to-dos are still held.
  UpdateToDos();
  if (Next != 0)
    VTSelectNodes(*ToDosVT, QString::number(Next));
}

void TToDosForm::CopySelected(bool Cut)
{
  const QStringList IDs = SelectedIDs(false);
  if (IDs.isEmpty())
    return;
  // Sub-to-dos travel with their parents.
  const QString WithChildren = SelectionWithSubToDos(0);
  // Only what the user may change leaves on a cut; the read-only rows are copied all the same.
  const QString Editable = SelectionWithSubToDos(2);
  try
  {
    // A plain copy ends here with its rows untouched. A cut goes on only once the clipboard has
    // the to-dos, so a failed copy removes nothing.
    if (!TaskCopyToClipboard(FDB, WithChildren) || !Cut)
      return;
    ToDosVT->Model().Clear();
    // A cut moves the to-dos to the trash and does not delete them for good, so they can be had
    // back even if the paste never comes.
    if (!Editable.isEmpty())
      RemoveToDos(Editable, true);
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
  }
  UpdateToDos();
}

void TToDosForm::Paste()
{
  QByteArray Data;
  // Only the program's own to-do format is taken; with anything else on the clipboard, such as
  // plain text, the command does nothing.
  if (!LoadFromClipboard(Data, CF_TODO) || Data.isEmpty())
    return;
  const int32_t idList = ListForNew();
  if (idList == 0)
    return;
  TTaskList Events(FDB);
  TToDoList Pasted(FDB);
  try
  {
    // Reads into a list of its own, so data that breaks off half-way leaves the to-dos held by the
    // view as they were.
    ReadTaskClipboard(QByteArray(), Data, Events, Pasted);
  }
  catch (const EReadError& Error)
  {
    PromptMessageBox(FormatText(GetLangStr(BadClipboardText), {Error.Message()}), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
    return;
  }
  QStringList NewIDs;
  try
  {
    for (int I = 0; I < Pasted.Count(); ++I)
    {
      TToDo* ToDo = Pasted.Items(I);
      ToDo->SetidList(idList);
      NewIDs << QString::number(ToDo->GetidItem());
    }
    Pasted.Store(false);
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
  }
  // The pasted to-dos are read back and merged like a change made elsewhere, since Pasted is local
  // and goes away with this method. New ones make MergeToDos rebuild the rows at once, which is
  // why they can be selected right after it.
  TToDoList Read(FDB);
  Read.Load(NewIDs.join(u','));
  std::vector<TToDo*> Fresh;
  for (int I = 0; I < Read.Count(); ++I)
    Fresh.push_back(Read.Items(I));
  MergeToDos(Fresh, {});
  VTSelectNodes(*ToDosVT, NewIDs);
}

// Callers clear the tree beforehand, as its rows refer to these to-dos, and catch what is thrown
// here. The move to the trash is one transaction, so the to-dos go together or not at all; an id
// no longer held is skipped.
void TToDosForm::RemoveToDos(const QString& IDs, bool ToTrash)
{
  if (!ToTrash)
  {
    ToDos().DeleteItems(IDs, false, false);
    return;
  }
  TWriteTransaction Transaction(FDB, false);
  for (const QString& ID : IDs.split(u',', Qt::SkipEmptyParts))
    if (TZELKItem* ToDo = ToDos().FindItem(ID.toLongLong()))
      ToDos().MoveToTrash(ToDo, true);
  Transaction.Commit();
}

// --- Drops ---

void TToDosForm::DropToDos(const QList<int64_t>& IDs, TTreeNode* Target, TDropMode Mode)
{
  TToDo* TargetToDo = ToDoOf(Target);
  if (IDs.isEmpty() || !TargetToDo || Mode == dmNowhere)
    return;
  try
  {
    if (Mode == dmOnNode)
    {
      // Under the target: a to-do never goes under itself or its own sub-to-dos.
      for (int64_t ID : IDs)
      {
        auto* ToDo = static_cast<TToDo*>(ToDos().FindItem(ID));
        if (!ToDo || ToDo == TargetToDo)
          continue;
        bool Own = false;
        // Walks from the target up to the top. Dropping A on C in A over B over C meets C, B and
        // then A itself, so A is skipped; moving it would close a circle cut off from the top. The
        // other dragged to-dos still move.
        for (TZELKItem* Up = TargetToDo; Up && !Own; Up = Up->GetParent())
          Own = Up == ToDo;
        if (Own)
          continue;
        ToDo->SetidParent(TargetToDo->GetidItem());
      }
      // Opens the target, so that the rows dropped under it can be seen after the rebuild.
      FCollapsed.remove(TargetToDo->GetidItem());
    }
    else
    {
      // Beside the target: its siblings take the order of the rows with the moved ones in it,
      // and the manual order becomes the sort.
      const int64_t Parent = TargetToDo->FidParent;
      std::vector<TToDo*> Siblings;
      for (int I = 0; I < ToDos().Count(); ++I)
      {
        TToDo* ToDo = ToDos().Items(I);
        if (ToDo->GetidList() == TargetToDo->GetidList() && ToDo->FidParent == Parent &&
            !IDs.contains(ToDo->GetidItem()))
          Siblings.push_back(ToDo);
      }
      // The held order is not the manual one, so the siblings are sorted by index first. A stable
      // sort keeps those with equal indexes in the order they are held.
      std::stable_sort(Siblings.begin(), Siblings.end(), [](TToDo* A, TToDo* B) { return A->FIndex < B->FIndex; });
      // Above the target, insertion is at its place, below it one further. A target that is itself
      // being dragged is not among the siblings, so the moved ones go to the end.
      auto At = std::find(Siblings.begin(), Siblings.end(), TargetToDo);
      if (At != Siblings.end() && Mode == dmBelow)
        ++At;
      std::vector<TToDo*> Moved;
      for (int64_t ID : IDs)
        if (auto* ToDo = static_cast<TToDo*>(ToDos().FindItem(ID)))
        {
          if (ToDo->FidParent != Parent)
            ToDo->SetidParent(Parent);
          ToDo->SetidList(TargetToDo->GetidList());
          Moved.push_back(ToDo);
        }
      Siblings.insert(At, Moved.begin(), Moved.end());
      // Numbers the siblings from 0 without gaps and touches only those whose place changed. D
      // dropped below A in A 0, B 1, C 2 gives A 0, D 1, B 2, C 3, and A is left alone.
      for (size_t I = 0; I < Siblings.size(); ++I)
        if (Siblings[I]->FIndex != static_cast<int32_t>(I))
          Siblings[I]->SetIndex(static_cast<int32_t>(I));
      FView->SetSortField(0);
    }
    ToDos().Store(false);
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
  }
  LogAdd(QStringLiteral("To-dos dropped %1")
           .arg(Mode == dmOnNode ? QStringLiteral("under a to-do") : QStringLiteral("beside a to-do")));
  QStringList Selection;
  for (int64_t ID : IDs)
    Selection << QString::number(ID);
  // The rebuild waits for the event loop, because the caller is still in the middle of the drop
  // and Target is a node that the rebuild would destroy. The selection is kept as ids for the same
  // reason.
  QTimer::singleShot(0, this, [this, Selection] {
    UpdateToDos();
    VTSelectNodes(*ToDosVT, Selection);
  });
}

void TToDosForm::DropToList(const QList<int64_t>& IDs, int32_t idList)
{
  try
  {
    for (int64_t ID : IDs)
    {
      auto* ToDo = static_cast<TToDo*>(ToDos().FindItem(ID));
      // A to-do already in the list is left alone. This also keeps families together: when 5 and
      // its sub-to-do 6 are dragged in that order, 5 takes 6 along, and 6 is then skipped and
      // stays under 5.
      if (!ToDo || ToDo->GetidList() == idList)
        continue;
      // It leaves its parent, which stays in the old list; its sub-to-dos go with it.
      if (ToDo->FidParent != 0)
        ToDo->SetidParent(0);
      ToDo->SetidList(idList);
      std::vector<int64_t> Parents{ID};
      // Parents grows while it is walked, so deeper levels follow: 5 finds its child 6, and 6
      // finds 7. The search goes over the to-dos held, so sub-to-dos without a row change list as
      // well.
      for (size_t K = 0; K < Parents.size(); ++K)
        for (int I = 0; I < ToDos().Count(); ++I)
          if (ToDos().Items(I)->FidParent == Parents[K])
          {
            ToDos().Items(I)->SetidList(idList);
            Parents.push_back(ToDos().Items(I)->GetidItem());
          }
    }
    ToDos().Store(false);
  }
  catch (const Exception& Error)
  {
    ShowError(Error);
  }
  QTimer::singleShot(0, this, [this] { UpdateToDos(); });
}

// --- Changes made elsewhere ---

void TToDosForm::DBEvent(const QString& Name)
{
  // Any other name is taken as a change of the to-dos themselves.
  if (Name != QLatin1String("TODOLIST"))
  {
    RefreshInBackground();
    return;
  }
  // A list renamed, recoloured, added or deleted elsewhere: the few lists are read again, and
  // the rows name their lists anew.
  try
  {
    FLists->LoadAll();
  }
  catch (const Exception& Error)
  {
    LogAdd("To-do lists not loaded: " + Error.Message());
  }
  // The view keeps the names it has looked up. They must be dropped before the repaint, or the
  // list column would go on showing the old ones.
  FView->ForgetListNames();
  UpdateLists();
  ToDosVT->viewport()->update();
}

// Returns at once. The outcome arrives later as a SyncThreadEvent, which event() passes to
// TakeRefresh, so the merge happens on the form's own thread.
void TToDosForm::RefreshInBackground()
{
  if (!FDB.Connected())
    return;
  CreateSyncThread(ToDos(), this);
}

bool TToDosForm::event(QEvent* Event)
{
  if (Event->type() != SyncThreadEvent)
    return TSyncForm::event(Event);
  TakeRefresh();
  return true;
}

void TToDosForm::TakeRefresh()
{
  TZELKItemList* Items = nullptr;
  QStringList* Deleted = nullptr;
  if (!GetSyncResult(&ToDos(), Items, Deleted))
    return;
  std::vector<TToDo*> Fresh;
  // Items and Deleted may each be null when the refresh brought nothing of that kind; the merge
  // then gets an empty list.
  for (int I = 0; Items && I < Items->Count(); ++I)
    Fresh.push_back(static_cast<TToDo*>((*Items)[I]));
  MergeToDos(Fresh, Deleted ? *Deleted : QStringList());
  // Comes last, because Fresh points to to-dos that belong to the refresh, and they must live
  // until the merge has copied them.
  CancelSyncThread(&ToDos());
}

void TToDosForm::MergeToDos(const std::vector<TToDo*>& Fresh, const QStringList& Gone)
{
  FMergedRows = 0;
  // Structure says that rows appear, go or move, which needs a rebuild. A change of title alone
  // leaves it false and redraws just that row, so scroll position and selection are not disturbed.
  bool Structure = !Gone.isEmpty();
  for (TToDo* Item : Fresh)
  {
    auto* Old = static_cast<TToDo*>(ToDos().FindItem(Item->GetidItem()));
    if (!Old)
    {
      Old = ToDos().AddNew();
      Structure = true;
    }
    else if (Old->FidParent != Item->FidParent || Old->GetidList() != Item->GetidList() ||
             Old->FIndex != Item->FIndex || Old->FCompletion != Item->FCompletion)
      Structure = true;
    // The values are copied into the to-do already held and the object is not swapped, so rows
    // that refer to it stay valid and the caller keeps what is in Fresh.
    Old->Assign(*Item, true);
    // The values have just come from the database. Left marked as modified, the to-do would be
    // written back by the next Store of the whole list, as after a drop.
    Old->FModified = false;
    ++FMergedRows;
    // Once a rebuild is due, redrawing single rows would be wasted work.
    if (!Structure)
      if (TTreeNode* Node = ToDosVT->Model().FindNode(Old->GetidItem()))
        ToDosVT->Model().NodeChanged(Node);
  }
  if (!Gone.isEmpty())
  {
    // The rows go before the to-dos they refer to. Ids that are not held are passed over and not
    // counted: three fresh to-dos and two gone ones, one of them held, make FMergedRows 4.
    VTDeleteNodes(*ToDosVT, Gone);
    for (const QString& ID : Gone)
      if (const int Index = ToDos().IndexOfItem(ID.toLongLong()); Index >= 0)
      {
        ToDos().Delete(Index);
        ++FMergedRows;
      }
  }
  if (Structure)
    UpdateToDos();
  else
  {
    FOpenCountsStale = true;
    ListsVT->viewport()->update();
    UpdateStatusBar();
  }
}
