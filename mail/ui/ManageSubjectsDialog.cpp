/*
 * Keeps the subject lists for the whole run in one shared object, builds the compose window's
 * drop-down from them and lets the user edit them in a dialog. The dialog copies both lists into
 * rows when it is constructed and works on the rows alone until OK writes them back, so Cancel has
 * nothing to undo. A row's tick decides which list it belongs to. In-place editing is a state of
 * its own: RenameExecute enters it, EditorClosed leaves it, and code that deletes or stores rows
 * calls EndEditing first so that typed text reaches its row.
 */
#include "mail/ui/ManageSubjectsDialog.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// These numbers go to GetLangStr as they are and to SetTag negated. CaptionText serves twice, as
// the dialog's caption and as the drop-down entry that opens it.
constexpr int CaptionText = /*lang*/ 6233;
constexpr int DontRememberText = /*lang*/ 6234;
constexpr int DeleteHistoryText = /*lang*/ 6235;
constexpr int SavedColumnText = /*lang*/ 6236;
constexpr int DeleteHistoryCaptionText = /*lang*/ 6237;
constexpr int SubjectColumnText = /*lang*/ 1902;
constexpr int AddText = /*lang*/ 12;
constexpr int RenameText = /*lang*/ 421;
constexpr int DeleteText = /*lang*/ 13;

// Marks a row added by the user that has no subject yet.
constexpr int NewRole = Qt::UserRole;

// Tells the dialog which editor it opened, so that OK can end the editing also after the
// dialog was hidden.
class TSubjectDelegate : public QStyledItemDelegate
{
public:
  // Editor is the dialog's own pointer, held by reference, so the const createEditor can still set
  // it. The dialog must outlive the delegate's use of it.
  TSubjectDelegate(QObject* Parent, QPointer<QLineEdit>& Editor) : QStyledItemDelegate(Parent), FEditor(Editor) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
    // Becomes null if the editor is not a line edit; EndEditing then has nothing to commit.
    FEditor = qobject_cast<QLineEdit*>(Editor);
    return Editor;
  }

private:
  QPointer<QLineEdit>& FEditor;
};

bool Ticked(const QTreeWidgetItem* Item)
{
  return Item->checkState(0) == Qt::Checked;
}
}

TSubjectOptions& SubjectOptions()
{
  static TSubjectOptions Options;
  return Options;
}

QStringList SubjectDropDownEntries(const QString& Subject, int& Selected)
{
  TSubjectOptions& Options = SubjectOptions();
  // This shortens the shared history itself, not a copy. The newest subject comes first, so the
  // oldest ones are dropped.
  while (Options.RememberedSubjects.size() > MaxRememberedSubjects)
    Options.RememberedSubjects.removeLast();
  QStringList Entries = Options.SavedSubjects + Options.RememberedSubjects;
  Entries << GetLangStr(CaptionText) + QStringLiteral("...");
  // With A and B saved and C remembered, typing C gives C, A, B and the dialog entry; typing D
  // gives D, A, B, C and the dialog entry. Both set Selected to 0.
  Selected = -1;
  if (Subject.isEmpty())
    return Entries;
  const qsizetype Listed = Entries.indexOf(Subject);
  if (Listed >= 0)
    Entries.move(Listed, 0);
  else
    Entries.prepend(Subject);
  Selected = 0;
  return Entries;
}

TManageSubjectsDialog::TManageSubjectsDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("ManageSubjectsDialog");
  SetTag(this, -CaptionText);
  setMinimumSize(SPix(300), SPix(300));
  SubjectsVT = new QTreeWidget(this);
  SubjectsVT->setObjectName("SubjectsVT");
  SubjectsVT->setColumnCount(2);
  SubjectsVT->setRootIsDecorated(false);
  SubjectsVT->setUniformRowHeights(true);
  SubjectsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With no edit triggers, editing starts only through RenameExecute, which records the row in
  // FEdited before the editor opens.
  SubjectsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SubjectsVT->setItemDelegate(new TSubjectDelegate(SubjectsVT, FEditor));
  SubjectsVT->setHeaderLabels({GetLangStr(SavedColumnText), GetLangStr(SubjectColumnText)});
  SubjectsVT->header()->resizeSection(0, QFontMetrics(SubjectsVT->header()->font()).horizontalAdvance(
                                             GetLangStr(SavedColumnText)) + SPix(10));
  SubjectsVT->header()->setStretchLastSection(true);

  AddBtn = new QPushButton(this);
  AddBtn->setObjectName("AddBtn");
  SetTag(AddBtn, -AddText);
  RenameBtn = new QPushButton(this);
  RenameBtn->setObjectName("RenameBtn");
  SetTag(RenameBtn, -RenameText);
  DeleteBtn = new QPushButton(this);
  DeleteBtn->setObjectName("DeleteBtn");
  SetTag(DeleteBtn, -DeleteText);
  DontSaveCB = new QCheckBox(this);
  DontSaveCB->setObjectName("DontSaveCB");
  SetTag(DontSaveCB, -DontRememberText);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  AddAction = new QAction(this);
  AddAction->setShortcut(Qt::Key_Insert);
  RenameAction = new QAction(this);
  RenameAction->setShortcut(Qt::Key_F2);
  DeleteAction = new QAction(this);
  DeleteAction->setShortcut(Qt::Key_Delete);
  for (QAction* Action : {AddAction, RenameAction, DeleteAction})
  {
    // The keys work wherever the focus is inside the dialog, and the buttons below trigger the
    // same actions, so both ways run one method.
    Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Action);
  }
  connect(AddAction, &QAction::triggered, this, [this] { AddExecute(); });
  connect(RenameAction, &QAction::triggered, this, [this] { RenameExecute(); });
  connect(DeleteAction, &QAction::triggered, this, [this] { DeleteExecute(); });
  connect(AddBtn, &QPushButton::clicked, AddAction, &QAction::trigger);
  connect(RenameBtn, &QPushButton::clicked, RenameAction, &QAction::trigger);
  connect(DeleteBtn, &QPushButton::clicked, DeleteAction, &QAction::trigger);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  // The clicked signal is not sent by setChecked, so loading the stored option further down asks
  // nothing.
  connect(DontSaveCB, &QCheckBox::clicked, this, [this] { DontSaveCBClick(); });
  // Column 0 reports ticks but also changes of the NewRole mark, hence the FUpdating test. The
  // first text typed into column 1 clears the mark, and from then on EditorClosed keeps the row.
  connect(SubjectsVT, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
    if (Column == 0 && !FUpdating)
      SubjectsVTChecked(Item);
    else if (Column == 1 && !Item->text(1).isEmpty() && Item->data(0, NewRole).toBool())
    {
      // The mark is no tick: the row stays where it was typed.
      FUpdating = true;
      Item->setData(0, NewRole, false);
      FUpdating = false;
    }
  });
  connect(SubjectsVT, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item, int Column) {
    if (Column == 1)
    {
      SubjectsVT->setCurrentItem(Item);
      RenameExecute();
    }
  });
  connect(SubjectsVT->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { EditorClosed(); });
  connect(SubjectsVT, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(SubjectsVT, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });

  auto* Buttons = new QVBoxLayout;
  Buttons->addWidget(AddBtn);
  Buttons->addWidget(RenameBtn);
  Buttons->addWidget(DeleteBtn);
  Buttons->addStretch();
  auto* Middle = new QHBoxLayout;
  Middle->addWidget(SubjectsVT, 1);
  Middle->addLayout(Buttons);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Middle, 1);
  Layout->addWidget(DontSaveCB);
  Layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  SetLangStr(this);

  const TSubjectOptions& Options = SubjectOptions();
  DontSaveCB->setChecked(Options.DontRememberSubjects);
  FUpdating = true;
  // Saved rows go in before the history, which sets up the order SubjectsVTChecked keeps from here
  // on.
  for (const QString& Subject : Options.SavedSubjects)
    AddRow(Subject, true, SubjectsVT->topLevelItemCount());
  for (const QString& Subject : Options.RememberedSubjects)
    AddRow(Subject, false, SubjectsVT->topLevelItemCount());
  FUpdating = false;
  UpdateActions();
}

// The item is filled before it joins the tree, so its tick and text raise no itemChanged. The tree
// owns it afterwards. Index runs from 0 to the row count, the latter appending.
QTreeWidgetItem* TManageSubjectsDialog::AddRow(const QString& Subject, bool IsTicked, int Index)
{
  auto* Item = new QTreeWidgetItem;
  Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
  Item->setCheckState(0, IsTicked ? Qt::Checked : Qt::Unchecked);
  Item->setText(1, Subject);
  SubjectsVT->insertTopLevelItem(Index, Item);
  return Item;
}

bool TManageSubjectsDialog::Editing() const
{
  return FEdited != nullptr;
}

void TManageSubjectsDialog::AddExecute()
{
  if (Editing())
    return;
  FUpdating = true;
  // A new row is ticked, so it goes to the top, where it cannot split the block of ticked rows.
  QTreeWidgetItem* Item = AddRow(QString(), true, 0);
  Item->setData(0, NewRole, true);
  FUpdating = false;
  // RenameExecute edits the current row, so the new one must be made current first.
  SubjectsVT->setCurrentItem(Item);
  RenameExecute();
}

void TManageSubjectsDialog::RenameExecute()
{
  QTreeWidgetItem* Item = SubjectsVT->currentItem();
  if (Editing() || !Item)
    return;
  // Renaming concerns the current row alone; a wider selection is reduced to it.
  SubjectsVT->clearSelection();
  Item->setSelected(true);
  FEdited = Item;
  SubjectsVT->editItem(Item, 1);
  UpdateActions();
}

// Runs after the editor's text has been committed, whether Qt or EndEditing closes the editor.
// FEdited is cleared first because deleting or selecting a row below triggers UpdateActions, which
// must no longer see an edit in progress. An older row renamed to nothing has no NewRole mark and
// stays in the list; OKBtnClick leaves it out.
void TManageSubjectsDialog::EditorClosed()
{
  QTreeWidgetItem* Item = FEdited;
  FEdited = nullptr;
  FEditor = nullptr;
  // A row added and left without a subject goes again, whether the editing was cancelled or
  // ended empty.
  if (Item && Item->data(0, NewRole).toBool() && Item->text(1).isEmpty())
  {
    delete Item;
    if (QTreeWidgetItem* First = SubjectsVT->topLevelItem(0))
    {
      SubjectsVT->setCurrentItem(First);
      First->setSelected(true);
    }
  }
  UpdateActions();
}

void TManageSubjectsDialog::EndEditing()
{
  if (!Editing())
    return;
  if (QLineEdit* Editor = FEditor)
  {
    QAbstractItemDelegate* Delegate = SubjectsVT->itemDelegate();
    // Commit comes before close: closing first would let EditorClosed find a new row still empty
    // and delete it with the text just typed.
    emit Delegate->commitData(Editor);
    emit Delegate->closeEditor(Editor, QAbstractItemDelegate::NoHint);
  }
  // Needed when the editor is already gone, since EditorClosed did not run then.
  FEdited = nullptr;
}

// Moves a row whose tick changed to the border between ticked and unticked rows, so a newly ticked
// row becomes the last saved subject and an unticked one the first of the history.
void TManageSubjectsDialog::SubjectsVTChecked(QTreeWidgetItem* Item)
{
  SubjectsVT->clearSelection();
  int LastTicked = -1;
  for (int Row = SubjectsVT->topLevelItemCount() - 1; Row >= 0 && LastTicked < 0; --Row)
    if (SubjectsVT->topLevelItem(Row) != Item && Ticked(SubjectsVT->topLevelItem(Row)))
      LastTicked = Row;
  const int Row = SubjectsVT->indexOfTopLevelItem(Item);
  int Target = -1;
  // Taking the row out shifts those below it up by one. With rows 0 and 1 ticked, ticking row 4
  // moves it to 2. With rows 0 to 2 ticked, unticking row 0 gives target 2, because the other two
  // then fill 0 and 1. With no other ticked row, a ticked one goes to 0 and an unticked one stays.
  if (LastTicked >= 0)
    Target = LastTicked < Row ? LastTicked + 1 : LastTicked;
  else if (Ticked(Item))
    Target = 0;
  if (Target >= 0 && Target != Row)
  {
    FUpdating = true;
    SubjectsVT->takeTopLevelItem(Row);
    SubjectsVT->insertTopLevelItem(Target, Item);
    FUpdating = false;
  }
  SubjectsVT->setCurrentItem(Item);
  Item->setSelected(true);
  SubjectsVT->scrollToItem(Item);
}

void TManageSubjectsDialog::DeleteSelected()
{
  // Before is the row above the first selected one, or -1 if that is row 0. Deleting rows 1 and 3
  // of five gives 0, so row 1, formerly row 2, is selected next. If nothing is left below, the
  // first row is taken, and an emptied list selects none.
  int Before = -1;
  for (int Row = 0; Row < SubjectsVT->topLevelItemCount(); ++Row)
    if (SubjectsVT->topLevelItem(Row)->isSelected())
    {
      Before = Row - 1;
      break;
    }
  qDeleteAll(SubjectsVT->selectedItems());
  QTreeWidgetItem* Next = SubjectsVT->topLevelItem(Before + 1);
  if (!Next)
    Next = SubjectsVT->topLevelItem(0);
  if (Next)
  {
    SubjectsVT->setCurrentItem(Next);
    Next->setSelected(true);
  }
  SubjectsVT->setFocus();
  UpdateActions();
}

void TManageSubjectsDialog::DeleteExecute()
{
  EndEditing();
  if (!SubjectsVT->selectedItems().isEmpty())
    DeleteSelected();
}

void TManageSubjectsDialog::DontSaveCBClick()
{
  // Only ticking the box asks. Answering No keeps the rows and leaves the box ticked.
  if (!DontSaveCB->isChecked())
    return;
  QList<QTreeWidgetItem*> History;
  for (int Row = 0; Row < SubjectsVT->topLevelItemCount(); ++Row)
    if (!Ticked(SubjectsVT->topLevelItem(Row)))
      History << SubjectsVT->topLevelItem(Row);
  if (History.isEmpty() || PromptMessageBox(GetLangStr(DeleteHistoryText), GetLangStr(DeleteHistoryCaptionText),
                                            MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  EndEditing();
  // DeleteSelected removes whatever is selected, so the user's selection is dropped first;
  // otherwise ticked rows in it would be deleted with the history.
  SubjectsVT->clearSelection();
  for (QTreeWidgetItem* Item : History)
    Item->setSelected(true);
  DeleteSelected();
}

// All three commands are off during an edit, so Delete acts on the text in the editor and not on
// the row. The selection and current-row signals also lead here.
void TManageSubjectsDialog::UpdateActions()
{
  AddAction->setEnabled(!Editing());
  RenameAction->setEnabled(!Editing() && SubjectsVT->currentItem());
  DeleteAction->setEnabled(!Editing() && !SubjectsVT->selectedItems().isEmpty());
  AddBtn->setEnabled(AddAction->isEnabled());
  RenameBtn->setEnabled(RenameAction->isEnabled());
  DeleteBtn->setEnabled(DeleteAction->isEnabled());
}

void TManageSubjectsDialog::OKBtnClick()
{
  // Without this, a subject still being typed when OK is pressed would be lost.
  EndEditing();
  TSubjectOptions& Options = SubjectOptions();
  Options.DontRememberSubjects = DontSaveCB->isChecked();
  Options.SavedSubjects.clear();
  Options.RememberedSubjects.clear();
  // The history is stored at full length here; SubjectDropDownEntries cuts it the next time the
  // list drops down. With 12 unticked rows, the last two go then.
  for (int Row = 0; Row < SubjectsVT->topLevelItemCount(); ++Row)
  {
    const QTreeWidgetItem* Item = SubjectsVT->topLevelItem(Row);
    if (Item->text(1).isEmpty())
      continue;
    (Ticked(Item) ? Options.SavedSubjects : Options.RememberedSubjects) << Item->text(1);
  }
}

bool ManageSubjects(QWidget* Owner)
{
  TManageSubjectsDialog Dialog(Owner);
  return Dialog.ShowParentModal() == IDOK;
}
