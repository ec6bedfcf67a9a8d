/*
 * Shows the notes of one tree beside a page that edits the selected note. The notes belong to the
 * view's list and the tree nodes only point to them, so each full change runs in the same order:
 * the page lets its note go, ReadTree empties the nodes and then the list, FillTree builds the
 * nodes, and LoadSelectedNow gives the page its note again. Notes are remembered across such a
 * reading by id, not by pointer. Moving through the tree loads the page after a short delay, while
 * commands load it at once. Changes reported by the notifier are gathered and lead to one reading
 * of the tree.
 */
#include "app/notes/NotesForm.h"

#include "app/notes/InlinePdf.h"
#include "foundation/ui/TreeNodes.h"

#include "app/notes/NoteFind.h"
#include "app/notes/NotePrint.h"
#include "app/notes/NotePropDialog.h"
#include "app/notes/RichEditFrame.h"
#include "controls/SearchEdit.h"
#include "controls/VTEditors.h"
#include "platform/core/Exception.h"
#include "foundation/core/Notifier.h"
#include "foundation/db/DB.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeModel.h"
#include "model/items/ItemInfoList.h"
#include "model/items/UndoStack.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/TreeInfo.h"
#include "model/views/NoteView.h"
#include "foundation/text/SearchQuery.h"
#include "foundation/core/Prompt.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <map>
#include <utility>

namespace
{
constexpr int NotesMenuText = /*lang*/ 123;
constexpr int NewNoteText = /*lang*/ 5101;
constexpr int NewSubNoteText = /*lang*/ 5102;
constexpr int NewTreeText = /*lang*/ 5103;
constexpr int RenameText = /*lang*/ 5104;
constexpr int DeleteText = /*lang*/ 5105;
constexpr int DeleteNoteQuestionText = /*lang*/ 5107;
constexpr int DeleteAtOnceText = /*lang*/ 5108;
constexpr int UndoText = /*lang*/ 111;
constexpr int CopyLinkText = /*lang*/ 8576;
constexpr int NoteNotStoredText = /*lang*/ 5109;
constexpr int KeepTypingText = /*lang*/ 5110;
constexpr int TagsFullText = /*lang*/ 5121;
constexpr int FindPromptText = /*lang*/ 5122;
constexpr int OpenInWindowText = /*lang*/ 17244;
constexpr int PropertiesText = /*lang*/ 21;
constexpr int PrintText = /*lang*/ 17247;
constexpr int PrintPreviewText = /*lang*/ 17248;
constexpr int SavePdfText = /*lang*/ 17249;
// The module's items at the end of the File menu.
constexpr int NotesFileGroup = ((Params::mNotes + 1) << 8) | 0;
// The module's own top menu, after View and before Tools (MenuMerge.h).
constexpr int NotesMenuGroup = ((Params::mNotes + 1) << 8) | 3;
// The module's items at the end of the View menu.
constexpr int NotesViewGroup = ((Params::mNotes + 1) << 8) | 2;
constexpr int WordWrapText = /*lang*/ 5111;
constexpr int RulerText = /*lang*/ 5112;
constexpr int LineNumbersText = /*lang*/ 5114;
constexpr int ShowPDFText = /*lang*/ 8918;
// Each move of the focus starts this wait anew, so running through the tree with an arrow key does
// not load every note passed on the way.
constexpr int LoadDelayMs = 250;
constexpr int WordsText = /*lang*/ 518;
constexpr int SelectedWordsText = /*lang*/ 519;
}  // namespace

TNotesForm::TNotesForm(TDB& DB, QWidget* parent)
  : TSyncForm(parent), FDB(DB), FTrees(std::make_unique<TNoteTreeInfoList>(DB)),
    FView(std::make_unique<TNoteView>(DB, false)), FUndoStack(std::make_unique<TUndoStack>(DB))
{
  // The list registered here is the one that DeleteSelected takes notes out of and that
  // UndoExecute reads again afterwards.
  FUndoStack->RegisterList(FView->GetNotes());
  setObjectName("NotesForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("NotesSplitter");
  layout->addWidget(splitter);

  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  TreesCB = new QComboBox(left);
  TreesCB->setObjectName("TreesCB");
  leftLayout->addWidget(TreesCB);
  FindEd = new TMySearchEdit(left);
  FindEd->setObjectName("FindEd");
  FindEd->SetGrayText(GetLangStr(FindPromptText));
  leftLayout->addWidget(FindEd);
  connect(FindEd, &QLineEdit::textChanged, this, [this](const QString& text) { SetFilter(text); });
  NotesVT = new TNodeTree(left);
  NotesVT->setObjectName("NotesVT");
  NotesVT->setHeaderHidden(true);
  NotesVT->setContextMenuPolicy(Qt::ActionsContextMenu);
  leftLayout->addWidget(NotesVT, 1);

  RichEdFrame = new TRichEditFrame(splitter);
  RichEdFrame->OnStoreError = [this](const QString& message) {
    MessageBox(this, GetLangStr(NoteNotStoredText) + "\n\n" + message, GetLangStr(ErrorCaptionText),
               MB_OK | MB_ICONERROR);
  };
  RichEdFrame->OnCounts = [this](int words, int selected) {
    // With a selection the text takes the selected words first and all words second; without one
    // it takes the total alone.
    if (OnStatusText)
      OnStatusText(1, selected > 0 ? GetLangStr(SelectedWordsText).arg(selected).arg(words)
                                   : GetLangStr(WordsText).arg(words));
  };
  RichEdFrame->OnInputTag = [this](const QString& tag) { AddInputTag(tag); };
  // A tab made a note of its own: the view lists the new note and shows it, once the command
  // that made it is over.
  RichEdFrame->OnNoteMade = [this](int64_t idNote) {
    QTimer::singleShot(0, this, [this, idNote] {
      UpdateData();
      SelectRecord(QString(), idNote);
    });
  };
  RichEdFrame->OnKeepTyping = [this](const TNoteTab&) {
    return MessageBox(this, GetLangStr(KeepTypingText), GetLangStr(WarningCaptionText), MB_YESNO) == IDYES;
  };
  splitter->addWidget(left);
  splitter->addWidget(RichEdFrame);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 600});

  TTreeModel& model = NotesVT->Model();
  model.SetColumns({QString()});
  model.OnGetText = [](const TTreeNode& Node, int) {
    TNote* note = NodeNote(&Node);
    return note ? note->FSubject : QString();
  };
  // Read-only notes are refused in three places: here by the model, below by the tree, and once
  // more when the editor is created.
  model.OnCanEdit = [](const TTreeNode& Node, int) { return Node.Item && !Node.Item->GetReadOnly(); };
  NotesVT->OnEditing = [](TTreeNode& Node, int) { return Node.Item && !Node.Item->GetReadOnly(); };
  NotesVT->setEditTriggers(QAbstractItemView::EditKeyPressed);
  FDelegate = new TVTEditDelegate(NotesVT);
  NotesVT->setItemDelegate(FDelegate);
  FDelegate->OnCreateEditor = [this](const QModelIndex& Index) -> std::shared_ptr<TVTCustomEditor> {
    TNote* note = NodeNote(NotesVT->Model().NodeOf(Index));
    if (!note || note->GetReadOnly())
      return nullptr;
    // The editor keeps the id and looks the note up when the title is committed. The tree may have
    // been read again while the editor was open, and a kept pointer would then lead to a note that
    // is gone.
    const int64_t id = note->GetidItem();
    return std::make_shared<TVTTextEdit>(note->FSubject, [this, id](QAbstractItemView*, const QVariant& Data) {
      TTreeNode* node = NodeOf(id);
      TNote* target = NodeNote(node);
      if (!target)
        return;
      try
      {
        target->SetTitle(Data.toString());
        target->Store(false);
      }
      catch (const Exception& error)
      {
        LogAdd("Note title not stored: " + error.Message());
      }
      NotesVT->Model().NodeChanged(node);
    });
  };
  // A new note's title ended with Enter: the user goes on typing its page.
  connect(FDelegate, &QAbstractItemDelegate::closeEditor, this, [this] {
    // Taken and cleared at the first closing of an editor, however it ends. A later rename closed
    // with Enter therefore leaves the focus in the tree.
    const int64_t fresh = FNewTitleNote;
    FNewTitleNote = 0;
    if (fresh == 0 || !FDelegate->EditDoneWithEnterKey)
      return;
    // The tree takes the focus back once the editor is closed: the page takes it after that.
    QTimer::singleShot(0, this, [this, fresh] {
      // Loads at once instead of waiting for the delay. The check after it covers the case that
      // the selection has moved on to another note in the meantime: the focus then stays where it
      // is.
      LoadSelectedNow();
      if (RichEdFrame->Note() && RichEdFrame->Note()->GetidItem() == fresh)
        RichEdFrame->Editor->setFocus();
    });
  });

  FLoadTimer = new QTimer(this);
  FLoadTimer->setSingleShot(true);
  FLoadTimer->setInterval(LoadDelayMs);
  connect(FLoadTimer, &QTimer::timeout, this, &TNotesForm::LoadSelectedNow);
  connect(NotesVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    FLoadTimer->start();
    UpdateActions();
  });
  connect(NotesVT, &QAbstractItemView::doubleClicked, this, [this] { OpenSelected(); });
  // activated comes only from the user's own choice, so the setCurrentIndex call in ShowTree does
  // not lead back here.
  connect(TreesCB, &QComboBox::activated, this, [this](int index) {
    if (index >= 0)
      ShowTree(TreesCB->itemData(index).toInt());
  });

  // Notes another writer added, brought back or removed (a sync run, a restore elsewhere) appear
  // in the open tree and leave it. This view's own writes find their nodes as they expect them
  // and cause no reading again, so typing in the page is never interrupted by its own stores.
  auto* Reread = new QTimer(this);
  Reread->setSingleShot(true);
  // Zero milliseconds means once the waiting events are handled: a sync run that reports fifty
  // notes in one go causes one reading, not fifty.
  Reread->setInterval(0);
  // A note another writer changed (its title, its page) is read again too, with what the user
  // typed stored first; the view's own stores leave the shown version the stored one.
  connect(Reread, &QTimer::timeout, this, [this] {
    // Both marks are taken and reset before any work starts, so that what SaveData itself reports
    // is kept for the next run and not wiped at the end of this one.
    const QSet<int64_t> Written = std::exchange(FWrittenNotes, {});
    const bool All = std::exchange(FReadAgain, false);
    if (FLoading || (!All && !ChangedElsewhere(Written)))
      return;
    // The page is stored before the reading, since UpdateData replaces the note objects the page
    // works on.
    SaveData();
    UpdateData();
  });
  connect(&Notifier(), &TNotifier::ItemChanged, Reread,
          [this, Reread](const QString& Vault, int64_t ID, TItemType Type, TItemChange Change) {
            if (Type != itNote || Vault != FDB.DatabaseName())
              return;
            const bool Shown = ID != 0 && NodeOf(ID) != nullptr;
            // A full reading is due when the tree and the change disagree: a deleted note that
            // still has a node, or an added or changed one that has none. A changed note with a
            // node is only noted for comparison, and a deleted one without a node needs nothing.
            // An ID of 0 names no single note, so everything is read.
            if (ID == 0 || (Change == icDeleted) == Shown)
              FReadAgain = true;
            else if (Change == icChanged)
              FWrittenNotes.insert(ID);
            else
              return;
            Reread->start();
          });

  new TNoteFind(*RichEdFrame, *this);
  CreateMenu();
  UpdateActions();
}

// The page is a child widget and is destroyed only after this form's own members. Its callbacks
// hold this form, so they are cut before Done, which may otherwise still call them.
TNotesForm::~TNotesForm()
{
  // Leaving the program stores what the page holds; a window going away asks nothing (the
  // failure is in the log).
  RichEdFrame->OnStoreError = nullptr;
  RichEdFrame->OnKeepTyping = nullptr;
  RichEdFrame->OnCounts = nullptr;
  RichEdFrame->OnInputTag = nullptr;
  RichEdFrame->OnNoteMade = nullptr;
  RichEdFrame->Done();
}

// Gives null for a null node and for one without an item, such as the root, so callers can pass on
// whatever a lookup returned. The cast to TNote holds because only notes are ever added to this
// tree.
TNote* TNotesForm::NodeNote(const TTreeNode* Node)
{
  return Node && Node->Item ? static_cast<TNote*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

// Tells a foreign change from the form's own store by the time of the last change: after an own
// store the note in memory and the stored one agree. Notes without a node are passed over. When
// the database cannot be read the answer is no, and the tree stays as it is.
bool TNotesForm::ChangedElsewhere(const QSet<int64_t>& Notes) const
{
  if (Notes.isEmpty())
    return false;
  QStringList IDs;
  for (const int64_t ID : Notes)
    IDs << QString::number(ID);
  TZELKItemInfoList Stored;
  try
  {
    // One query for all of them: the notes 4 and 9 give "idNote in (4,9)". The caller's set must
    // not be empty, hence the early return above.
    Stored.Load(FDB, itNote, false, QStringLiteral("idNote in (%1)").arg(IDs.join(u',')));
  }
  catch (const Exception& Error)
  {
    LogAdd("Notes not compared: " + Error.Message());
    return false;
  }
  for (int I = 0; I < Stored.Count(); ++I)
    if (const TNote* Note = NodeNote(NodeOf(Stored[I]->idItem)); Note && Note->GetLastChanged().Value() != Stored[I]->LastChanged)
      return true;
  return false;
}

TTreeNode* TNotesForm::NodeOf(int64_t idNote) const
{
  return idNote != 0 ? NotesVT->Model().FindNode(idNote) : nullptr;
}

// The bar itself stays hidden. It only holds the menus, whose group indexes say where their items
// belong when they are merged into the program's menu.
void TNotesForm::CreateMenu()
{
  NotesMenuBar = new QMenuBar(this);
  NotesMenuBar->setObjectName("NotesMenuBar");
  NotesMenuBar->hide();
  QMenu* menu = NotesMenuBar->addMenu(QString());
  menu->setObjectName("NotesMI");
  SetLangTag(menu->menuAction(), NotesMenuText);
  SetActionGroupIndex(menu->menuAction(), NotesMenuGroup);
  // The action goes into the menu and onto the tree. The tree shows its own actions as its context
  // menu, so both offer the same commands in the same order.
  const auto add = [this, menu](const char* name, int text, const QKeySequence& key, auto slot) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    SetLangTag(action, text);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, slot);
    menu->addAction(action);
    NotesVT->addAction(action);
    return action;
  };
  OpenMI = add("OpenMI", OpenInWindowText, QKeySequence(Qt::Key_Return), [this] { OpenSelected(); });
  // Return opens a note only while the tree itself has the focus. With a wider context the key
  // would also be taken from the title editor and the page.
  OpenMI->setShortcutContext(Qt::WidgetShortcut);
  NewNoteMI = add("NewNoteMI", NewNoteText, QKeySequence(Qt::Key_Insert), [this] { NewNote(nullptr, true); });
  NewSubNoteMI = add("NewSubNoteMI", NewSubNoteText, QKeySequence(), [this] { NewNote(GetSelected(), true); });
  NewTreeMI = add("NewTreeMI", NewTreeText, QKeySequence(), [this] { NewTree(); });
  menu->addSeparator();
  RenameMI = add("RenameMI", RenameText, QKeySequence(Qt::Key_F2), [this] { RenameSelected(); });
  DeleteMI = add("DeleteMI", DeleteText, QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(false); });
  DeleteAtOnceMI = add("DeleteAtOnceMI", DeleteAtOnceText, QKeySequence(Qt::SHIFT | Qt::Key_Delete),
                       [this] { DeleteSelected(true); });
  UndoMI = add("UndoMI", UndoText, QKeySequence::Undo, [this] { UndoExecute(); });
  PropertiesMI = add("PropertiesMI", PropertiesText, QKeySequence(Qt::ALT | Qt::Key_Return), [this] { PropertiesSelected(); });
  // The selected notes as links, for a note's page or an entry's notes to paste.
  CopyLinkMI = add("CopyLinkMI", CopyLinkText, QKeySequence(), [this] { VTCopySelectedLinkToClipboard(*NotesVT, true); });
  // The note on paper or in a PDF file, at the end of the File menu.
  QMenu* file = NotesMenuBar->addMenu(QString());
  file->setObjectName("NotesFileMI");
  SetActionGroupIndex(file->menuAction(), NotesFileGroup);
  SetActionGroupIndex(file->addSeparator(), NotesFileGroup);
  // The selected note, its page stored first, to paper or a PDF file.
  const auto print = [this, file](const char* name, int text, const QKeySequence& key,
                                  const std::function<void(TNote&)>& command) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    SetLangTag(action, text);
    action->setShortcut(key);
    SetActionGroupIndex(action, NotesFileGroup);
    connect(action, &QAction::triggered, this, [this, command] {
      if (TNote* note = GetSelected())
      {
        RichEdFrame->Store();
        command(*note);
      }
    });
    file->addAction(action);
    return action;
  };
  PrintMI = print("PrintMI", PrintText, QKeySequence::Print, [this](TNote& note) {
    // The tab shown on the page goes along with the note; 0 stands for no tab.
    PrintNote(this, note, RichEdFrame->CurrentTab() ? RichEdFrame->CurrentTab()->GetidItem() : 0);
  });
  PrintPreviewMI = print("PrintPreviewMI", PrintPreviewText, QKeySequence(), [this](TNote& note) { PreviewNote(this, note); });
  SavePdfMI = print("SavePdfMI", SavePdfText, QKeySequence(), [this](TNote& note) { SaveNotePdf(this, note); });
  QMenu* view = NotesMenuBar->addMenu(QString());
  view->setObjectName("NotesViewMI");
  SetActionGroupIndex(view->menuAction(), NotesViewGroup);
  SetActionGroupIndex(view->addSeparator(), NotesViewGroup);
  // The page's modes, for the run: ticked while on.
  const auto mode = [this, view](const char* name, int text, bool on) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    SetLangTag(action, text);
    action->setCheckable(true);
    action->setChecked(on);
    SetActionGroupIndex(action, NotesViewGroup);
    view->addAction(action);
    return action;
  };
  WordWrapMI = mode("WordWrapMI", WordWrapText, TRichEditFrame::WordWrap());
  connect(WordWrapMI, &QAction::toggled, this, [](bool wrap) { TRichEditFrame::SetWordWrap(wrap); });
  RulerMI = mode("RulerMI", RulerText, TRichEditFrame::Rulers());
  // The click has already changed the tick, but the mode is shared by all pages and may have been
  // switched elsewhere. The tick is therefore set from the mode after the switch. Listening to
  // triggered and not toggled keeps setChecked from calling this again.
  connect(RulerMI, &QAction::triggered, this, [this] {
    TRichEditFrame::RulerExecute();
    RulerMI->setChecked(TRichEditFrame::Rulers());
  });
  LineNumbersMI = mode("LineNumbersMI", LineNumbersText, TRichEditFrame::LineNumbers());
  LineNumbersMI->setShortcut(ShortCutToKeySequence(Params::GetShortCut(510, false)));
  connect(LineNumbersMI, &QAction::triggered, this, [this] {
    TRichEditFrame::LineNumbersExecute();
    LineNumbersMI->setChecked(TRichEditFrame::LineNumbers());
  });
  // Only a program with a PDF viewer offers it.
  ShowPDFMI = mode("ShowPDFMI", ShowPDFText, NoteShowPDF);
  ShowPDFMI->setVisible(PdfViewerInstalled());
  connect(ShowPDFMI, &QAction::triggered, this, [this] {
    TRichEditFrame::ShowPDFExecute();
    ShowPDFMI->setChecked(NoteShowPDF);
  });
  // Del, F2 and Ctrl+Z belong to the page while the user types there.
  for (QAction* action : {RenameMI, DeleteMI, DeleteAtOnceMI, UndoMI})
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  for (QAction* action : {RenameMI, DeleteMI, DeleteAtOnceMI, UndoMI})
    addAction(action);
  for (QAction* action : {RenameMI, DeleteMI, DeleteAtOnceMI, UndoMI})
    NotesVT->addAction(action);
}

void TNotesForm::OpenSelected()
{
  TNote* note = GetSelected();
  if (!note || !OnOpenNote)
    return;
  // The window reads the note afresh: what the page holds is stored first.
  RichEdFrame->Store();
  // The receiver gets the id and not the note, which stays this view's own.
  OnOpenNote(note->GetidItem());
}

void TNotesForm::PropertiesSelected()
{
  TNote* note = GetSelected();
  if (!note)
    return;
  RichEdFrame->Store();
  // Kept apart from the note, because UpdateData empties the list it belongs to.
  const int64_t id = note->GetidItem();
  if (EditNoteProp(*note, nullptr, FUndoStack.get(), false, this))
  {
    // The note may have gone to another tree: the view reads its notes again.
    UpdateData();
    // Does nothing when the note has gone to another tree, as it has no node here any more; the
    // focus then stays where UpdateData put it.
    SelectRecord(QString(), id);
  }
}

void TNotesForm::UpdateActions()
{
  TNote* note = GetSelected();
  OpenMI->setEnabled(note != nullptr);
  PropertiesMI->setEnabled(note != nullptr);
  for (QAction* action : {PrintMI, PrintPreviewMI, SavePdfMI})
    action->setEnabled(note != nullptr);
  // Renaming and deleting need a note that may be written; a sub-note needs only a parent, which
  // may be read-only. Undo is not switched here, as UndoExecute asks the stack itself.
  const bool writable = note && !note->GetReadOnly();
  RenameMI->setEnabled(writable);
  DeleteMI->setEnabled(writable);
  DeleteAtOnceMI->setEnabled(writable);
  NewSubNoteMI->setEnabled(note != nullptr);
}

void TNotesForm::LoadTrees()
{
  GetDefaultNoteTree(FDB, 0, false);
  FTrees->Load();
  const QSignalBlocker blocker(TreesCB);
  TreesCB->clear();
  // Each entry carries its tree's id as data. UpdateData and ShowTree find their entry by that id,
  // so names may repeat and the order may change.
  for (int i = 0; i < FTrees->Count(); ++i)
    TreesCB->addItem(FTrees->Items(i)->GetName(), int(FTrees->Items(i)->GetidItem()));
}

void TNotesForm::LanguageChanged()
{
  TSyncForm::LanguageChanged();
  RichEdFrame->LanguageChanged();
}

// Reads trees and notes again and tries to keep both the tree and the note in focus. An error is
// logged, not passed on, and FLoading keeps the delayed rereading from starting inside this one.
void TNotesForm::UpdateData()
{
  FLoading = true;
  try
  {
    LoadTrees();
    int32_t tree = FidTree;
    // The open tree may have been removed: the first one takes its place, or 0 when there is none.
    if (TreesCB->findData(tree) < 0)
      tree = TreesCB->count() > 0 ? TreesCB->itemData(0).toInt() : 0;
    const int64_t focused = GetSelected() ? GetSelected()->GetidItem() : 0;
    // ShowTree returns at once for the tree already open. With 0 here the same tree counts as a
    // new one and is really read.
    FidTree = 0;
    ShowTree(tree);
    // ShowTree has put the focus on the note stored with the tree; the one that was in focus
    // before goes first if it is still there.
    if (focused != 0 && NodeOf(focused))
      SelectRecord(QString(), focused);
  }
  catch (const Exception& error)
  {
    LogAdd("Notes not read: " + error.Message());
  }
  FLoading = false;
}

void TNotesForm::ShowTree(int32_t idTree)
{
  if (idTree == FidTree && idTree != 0)
    return;
  // The order matters: a pending load must not fire in between, and the page has to let its note
  // go before ReadTree destroys it.
  FLoadTimer->stop();
  RichEdFrame->Done();
  FidTree = idTree;
  TreesCB->setCurrentIndex(TreesCB->findData(idTree));
  ReadTree();
  // Each tree remembers the note last shown in it. With 0, or a note no longer there, FillTree
  // takes the first one.
  int64_t focused = 0;
  for (int i = 0; i < FTrees->Count(); ++i)
    if (FTrees->Items(i)->GetidItem() == idTree)
      focused = FTrees->Items(i)->GetSelectedItem();
  FillTree(focused);
  LoadSelectedNow();
}

void TNotesForm::ReadTree()
{
  TNoteList& notes = FView->GetNotes();
  // Nodes first, notes second: the nodes point into the list and must not outlive its notes.
  NotesVT->Model().Clear();
  notes.Clear();
  notes.SetDefaultidTree(FidTree);
  notes.LoadTree(FidTree);
}

// Builds the nodes from the list already in memory, without reading the database, which is why the
// find box can call it at every change of its text. It sets the focus but does not load the page;
// callers follow it with LoadSelectedNow.
void TNotesForm::FillTree(int64_t focusedId)
{
  TTreeModel& model = NotesVT->Model();
  model.Clear();
  TNoteList& notes = FView->GetNotes();
  FView->Sort();
  // Parents before children: a note whose parent is not in the tree stands at the top.
  std::map<int64_t, TTreeNode*> nodes;
  std::vector<TNote*> pending;
  for (int i = 0; i < notes.Count(); ++i)
    if (Shown(notes.Items(i)->GetidItem()))
      pending.push_back(notes.Items(i));
  bool added = true;
  // Each pass adds the notes whose parent already has a node. Sorted as 7 (under 5), 5 (under 3),
  // 3: the first pass adds 3, the second 5, the third 7. A pass that adds nothing ends the loop,
  // so notes that are each other's parents are left out instead of being tried forever.
  while (!pending.empty() && added)
  {
    added = false;
    std::vector<TNote*> later;
    for (TNote* note : pending)
    {
      const int64_t parent = note->GetidParent();
      // A parent hidden by the find box counts as not listed, so a found note stands at the top
      // even when its parent does not match.
      const bool parentListed = parent != 0 && notes.FindItem(parent) != nullptr && Shown(parent);
      if (parentListed && !nodes.count(parent))
      {
        later.push_back(note);
        continue;
      }
      TTreeNode* under = parentListed ? nodes[parent] : &model.Root();
      nodes[note->GetidItem()] = model.AddNode(under, note);
      added = true;
    }
    pending.swap(later);
  }
  for (const auto& [id, node] : nodes)
    if (NodeNote(node)->GetExpanded())
      NotesVT->expand(model.IndexOf(node));
  TTreeNode* focus = NodeOf(focusedId);
  if (!focus && !model.Root().Children.empty())
    focus = model.Root().Children.front().get();
  // This starts the load delay through currentChanged; the LoadSelectedNow that follows in the
  // callers stops it again.
  if (focus)
    NotesVT->setCurrentIndex(model.IndexOf(focus));
  UpdateActions();
}

TNote* TNotesForm::GetSelected() const
{
  return NodeNote(NotesVT->FocusedNode());
}

// Loads the focused note into the page at once and drops a load still waiting. Without a note the
// page is emptied through a null Load, and the tree's remembered note stays as it was.
void TNotesForm::LoadSelectedNow()
{
  FLoadTimer->stop();
  TNote* note = GetSelected();
  RichEdFrame->Load(note);
  if (!note)
    return;
  // A note found by the find box shows where the words stand.
  RichEdFrame->SetTextToFind(FFilter);
  RichEdFrame->MarkText();
  // Writes the tree only when its remembered note is another one, so loading the same note again
  // costs no store. A failure is only logged, since the page is already shown.
  for (int i = 0; i < FTrees->Count(); ++i)
    if (FTrees->Items(i)->GetidItem() == FidTree && FTrees->Items(i)->GetSelectedItem() != note->GetidItem())
    {
      FTrees->Items(i)->SetSelectedItem(note->GetidItem());
      try
      {
        FTrees->Items(i)->Store(false);
      }
      catch (const Exception& error)
      {
        LogAdd("Selected note not stored: " + error.Message());
      }
    }
}

void TNotesForm::SaveData()
{
  RichEdFrame->Store();
}

// A note without a node, from another tree or hidden by the find box, is silently passed over.
// With params "12/3" tab 12 is shown at anchor 3; "12" alone gives anchor 0, and empty params
// leave the tab as the load chose it.
void TNotesForm::SelectRecord(const QString& params, int64_t idItem)
{
  if (TTreeNode* node = NodeOf(idItem))
  {
    // The note alone: the rows selected before are let go.
    NotesVT->selectionModel()->setCurrentIndex(NotesVT->Model().IndexOf(node),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    LoadSelectedNow();
    // A link to a tab or an anchor shows that tab, the caret at the anchor: "tab/anchor".
    if (const int64_t idTab = params.section(u'/', 0, 0).toLongLong(); idTab != 0)
      RichEdFrame->GoToAnchor(idTab, static_cast<int32_t>(params.section(u'/', 1, 1).toLongLong()));
  }
}

QString TNotesForm::GetSelection(bool)
{
  TNote* note = GetSelected();
  return note ? QString::number(note->GetidItem()) : QString();
}

TNote* TNotesForm::NewNote(TNote* Parent, bool edit)
{
  if (FidTree == 0)
    return nullptr;
  // What was typed is stored before the page turns to the new note.
  RichEdFrame->Store();
  TNoteList& notes = FView->GetNotes();
  TNote* note = notes.AddNew();
  note->SetidTree(FidTree);
  if (Parent)
    note->SetidParent(Parent->GetidItem());
  // The note and its first tab are stored together or not at all, so that no note without a tab is
  // left in the database.
  FDB.StartTransaction(1);
  try
  {
    note->Store(true);
    note->GetTabs().AddNew()->Store(true);
    FDB.CommitTransaction(1);
  }
  catch (const Exception& error)
  {
    // The failure may have come after the transaction was already closed; only an open one can be
    // rolled back.
    if (FDB.InTransaction(1))
      FDB.RollbackTransaction(1);
    LogAdd("Note not added: " + error.Message());
    ReadTree();
    FillTree(Parent ? Parent->GetidItem() : 0);
    return nullptr;
  }
  // The node is added directly and not through FillTree, so the new note is visible even if the
  // find box would hide it. If its parent has no node, it stands at the top.
  TTreeNode* under = Parent ? NodeOf(Parent->GetidItem()) : nullptr;
  TTreeNode* node = NotesVT->Model().AddNode(under ? under : &NotesVT->Model().Root(), note);
  if (under)
    NotesVT->expand(NotesVT->Model().IndexOf(under));
  const QModelIndex index = NotesVT->Model().IndexOf(node);
  NotesVT->setCurrentIndex(index);
  LoadSelectedNow();
  if (edit)
  {
    // Set before the editor opens: the closeEditor handler compares it with the loaded note and
    // moves the focus on to the page after Enter.
    FNewTitleNote = note->GetidItem();
    NotesVT->setFocus();
    NotesVT->edit(index);
  }
  return note;
}

void TNotesForm::NewTree()
{
  TTreeInfo* tree = FTrees->AddNew();
  try
  {
    tree->Store(false);
  }
  catch (const Exception& error)
  {
    LogAdd("Note tree not added: " + error.Message());
    return;
  }
  // The id is taken first, as LoadTrees loads the list again. ShowTree has to come after that,
  // because it looks for the new tree's entry in the box.
  const int32_t id = int32_t(tree->GetidItem());
  LoadTrees();
  ShowTree(id);
}

void TNotesForm::RenameSelected()
{
  if (TTreeNode* node = NotesVT->FocusedNode(); node && NodeNote(node) && !NodeNote(node)->GetReadOnly())
  {
    // The command can come from the menu while the focus is elsewhere. The new title is stored by
    // the editor's callback set in the constructor, not here.
    NotesVT->setFocus();
    NotesVT->edit(NotesVT->Model().IndexOf(node));
  }
}

void TNotesForm::DropToTrash()
{
  DeleteSelected(false);
}

TUndoStack* TNotesForm::GetUndoStack()
{
  return FUndoStack.get();
}

void TNotesForm::UndoExecute()
{
  if (!FUndoStack->CanUndo())
    return;
  const TNote* focused = GetSelected();
  const int64_t focusedId = focused ? focused->GetidItem() : 0;
  // The page lets its note go first: the note may be the one written back.
  RichEdFrame->Done();
  try
  {
    FUndoStack->Undo();
  }
  catch (const Exception& error)
  {
    LogAdd("Notes change not undone: " + error.Message());
    MessageBox(this, error.Message(), GetLangStr(ErrorCaptionText), MB_OK);
  }
  // Done after a failed undo as well, so that the tree shows what the database holds and not a
  // half-changed list.
  ReadTree();
  FillTree(focusedId);
  LoadSelectedNow();
}

void TNotesForm::DeleteSelected(bool atOnce)
{
  TNote* note = GetSelected();
  if (!note || note->GetReadOnly())
    return;
  // What the page holds counts as the note's text too.
  RichEdFrame->Store();
  // Spaces and line breaks alone do not count as text. The question is asked only for the trash
  // and only when a tab holds text; deleting at once never asks.
  bool holdsText = false;
  for (int i = 0; i < note->GetTabs().Count(); ++i)
    holdsText = holdsText || !note->GetTabs().Items(i)->GetText().trimmed().isEmpty();
  if (!atOnce && holdsText)
  {
    const QString question = GetLangStr(DeleteNoteQuestionText);
    // A set OnConfirm takes the place of the message box and decides alone.
    const bool yes = OnConfirm ? OnConfirm(question)
                               : MessageBox(this, question, GetLangStr(WarningCaptionText), MB_YESNO) == IDYES;
    if (!yes)
      return;
  }
  // The page must not hold the note while it is being removed from the list.
  RichEdFrame->Done();
  // The note below takes the focus, else the one above, else the parent.
  const QModelIndex index = NotesVT->currentIndex();
  // Of rows 0 to 2, deleting row 1 picks row 2, and deleting row 2 picks row 1. An only child
  // leads to its parent. An only note at the top leads to none: nextId is 0 and FillTree finds
  // nothing to focus.
  QModelIndex next = index.sibling(index.row() + 1, 0);
  if (!next.isValid())
    next = index.sibling(index.row() - 1, 0);
  if (!next.isValid())
    next = index.parent();
  const TNote* nextNote = NodeNote(NotesVT->Model().NodeOf(next));
  const int64_t nextId = nextNote ? nextNote->GetidItem() : 0;
  try
  {
    if (atOnce)
      FView->GetNotes().DeleteItem(note, false, nullptr, false);
    else
      FView->GetNotes().MoveToTrash(note, false);
  }
  catch (const Exception& error)
  {
    LogAdd("Note not deleted: " + error.Message());
  }
  // Also after a failed deletion: the note is then read back and keeps its place in the tree.
  ReadTree();
  FillTree(nextId);
  LoadSelectedNow();
}

bool TNotesForm::Shown(int64_t idNote) const
{
  // A box holding only spaces counts as empty, the same test SetFilter uses before it fills
  // FFound.
  return FFilter.trimmed().isEmpty() || FFound.contains(idNote);
}

void TNotesForm::SetFilter(const QString& query)
{
  if (query == FFilter)
    return;
  const int64_t focused = GetSelected() ? GetSelected()->GetidItem() : 0;
  FLoadTimer->stop();
  // The page is stored and let go before its note's tabs are read again.
  RichEdFrame->Done();
  FFilter = query;
  FFound.clear();
  // The texts are kept only while the box holds something. The next search after emptying it reads
  // the tabs anew and so finds what was typed in between.
  if (query.trimmed().isEmpty())
    FNoteTexts.clear();
  else
  {
    // Each note's title and the plain text of every tab, read once while the box holds text.
    const TFindQuery find(PrepareFindText(query));
    TNoteList& notes = FView->GetNotes();
    for (int i = 0; i < notes.Count(); ++i)
    {
      TNote* note = notes.Items(i);
      auto text = FNoteTexts.find(note->GetidItem());
      // The first letter typed reads the tabs of every note; further letters only search the texts
      // already gathered.
      if (text == FNoteTexts.end())
      {
        try
        {
          note->LoadTabs(false);
        }
        catch (const Exception& error)
        {
          LogAdd("Note tabs not read: " + error.Message());
        }
        // The line break keeps title and text apart: "ab" followed by "cd" does not match "abcd".
        // The text is in upper case and contains() minds the case, so the terms must be in upper
        // case as well.
        text = FNoteTexts.insert(note->GetidItem(),
                                 (note->FSubject + QLatin1String("\r\n") + note->AllTabsText()).toUpper());
      }
      if (find.Matches([&](const QString& term) { return text->contains(term); }))
        FFound.insert(note->GetidItem());
    }
  }
  // If the focused note is no longer among the found ones, the first at the top takes the focus.
  FillTree(focused);
  LoadSelectedNow();
}

// Works on the note in the page, not on the one focused in the tree: during the load delay the two
// can differ, and the tag was typed in the page.
void TNotesForm::AddInputTag(const QString& tag)
{
  TNote* note = RichEdFrame->Note();
  if (!note || tag.trimmed().isEmpty() || note->HasTag(tag) || note->GetReadOnly())
    return;
  if (!note->TagFits(tag))
  {
    // The note's tags are full: a store with this one would fail, and the page with it.
    if (!FToldTagsFull.contains(note->GetidItem()))
    {
      // Remembered for as long as the form lives, so each note brings the message once and not at
      // every further tag typed.
      FToldTagsFull.insert(note->GetidItem());
      const QString message = GetLangStr(TagsFullText).arg(tag);
      if (OnInform)
        OnInform(message);
      else
        MessageBox(this, message, GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
    }
    return;
  }
  try
  {
    note->AddTag(tag);
    // Stored at once and apart from the page's text. A failure is logged without a message, so
    // that typing is not interrupted.
    note->Store(false);
  }
  catch (const Exception& error)
  {
    LogAdd("Note tag not stored: " + error.Message());
  }
}
