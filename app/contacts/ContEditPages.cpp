#include "app/contacts/ContEditDialog.h"

#include "app/contacts/ContTagBar.h"
#include "app/contacts/ContactEditing.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/ui/Scaling.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/dialogs/FieldsGrid.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// The editor's pages: the buttons that choose them, the tool bar fitted to its width, and the
// tool bar, tag bar and notes that exist once and go to the field page that shows.

namespace
{
// The notes' height under the grid, kept for the run.
int KeptNotesAllHeight = 0;
// What the all-fields page keeps below the grid when the window gets lower.
constexpr int RoomBelowGrid = 140;
constexpr int TagsBottomMargin = 12;

// Takes Widget out of the layout it is in and puts it at Index of To.
void MoveInto(QWidget* Widget, QBoxLayout& To, int Index)
{
  if (QWidget* From = Widget->parentWidget(); From && From->layout())
    From->layout()->removeWidget(Widget);
  To.insertWidget(Index, Widget);
}
}  // namespace

int SnapNotesHeight(int Room, int Proposed, int RowStep)
{
  if (RowStep <= 0)
    return Proposed;
  const int Rows = static_cast<int>(std::lround(static_cast<double>(Room - Proposed) / RowStep));
  return std::clamp(Room - Rows * RowStep + 1, 0, Room);
}

void TContEditDialog::CreateAllFieldsPage()
{
  auto* Page = new QVBoxLayout(AllFieldsTS);
  Page->setContentsMargins(0, 0, 0, 0);
  Page->setSpacing(0);
  QWidget* Panel2 = nullptr;
  Splitter1 = MakeGridSplitter(*AllFieldsTS, Panel2, PersonalSG);
  NotesAllPan = new QWidget(Splitter1);
  NotesAllPan->setObjectName("NotesAllPan");
  auto* NotesLayout = new QVBoxLayout(NotesAllPan);
  NotesLayout->setContentsMargins(0, 0, 0, 0);
  Splitter1->addWidget(NotesAllPan);
  Splitter1->setStretchFactor(0, 1);
  Page->addWidget(Splitter1, 1);
  // Moved by the user, the notes snap so that the grid shows whole rows.
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    QList<int> Sizes = Splitter1->sizes();
    if (Sizes.size() != 2)
      return;
    const int Room = Sizes[0] + Sizes[1];
    const int Notes = SnapNotesHeight(Room, Sizes[1], PersonalSG->DefaultRowHeight() + 1);
    if (Notes == Sizes[1])
      return;
    const QSignalBlocker Blocker(Splitter1);
    Splitter1->setSizes({Room - Notes, Notes});
  });
  NotesMem->RichViewEdit->installEventFilter(this);
  PersonalSG->MembershAllBtn->installEventFilter(this);
}

bool TContEditDialog::PageKey(QObject* Watched, QKeyEvent& Key)
{
  if (!AllFieldsShown())
    return false;
  // On the all-fields page the notes follow the grid: Tab leaves the membership button for
  // them and Shift+Tab in them goes back to the grid's last row.
  if (Watched == PersonalSG->MembershAllBtn && Key.key() == Qt::Key_Tab && Key.modifiers() == Qt::NoModifier)
  {
    NotesMem->RichViewEdit->setFocus(Qt::TabFocusReason);
    return true;
  }
  if (Watched == NotesMem->RichViewEdit && Key.key() == Qt::Key_Backtab)
  {
    PersonalSG->setFocus(Qt::BacktabFocusReason);
    PersonalSG->setCurrentCell(PersonalSG->FieldRowCount() - 1, 1);
    return true;
  }
  return false;
}

void TContEditDialog::ShowPage(TZELKTabSheet* Page)
{
  PageControl1->SetActivePage(Page);
  UpdateTabButtons();
}

void TContEditDialog::UpdateTabButtons()
{
  UpdatePageButtons(*PageControl1, {{MainTabBtn, MainTS},
                                    {SecondTabBtn, AllFieldsTS},
                                    {AttachmTabBtn, AttachmTS},
                                    {ReferencesTabBtn, ReferencesTS}});
}

void TContEditDialog::FitToolBar()
{
  if (TagToolBar && EditFields)
    FitFieldToolBar(*TagToolBar, FToolBarWidth, *AddField, *EditFields, *StatusCB->parentWidget());
}

void TContEditDialog::SetTagsBottomMargin(int Margin)
{
  if (QLayoutItem* Bar = ForTagsPan->layout()->itemAt(0); Bar && Bar->layout())
  {
    QMargins Margins = Bar->layout()->contentsMargins();
    Margins.setBottom(Margin);
    Bar->layout()->setContentsMargins(Margins);
  }
}

bool TContEditDialog::MoveSharedControls(QWidget& Page, QWidget& NotesHolder)
{
  if (TagToolBar->parentWidget() == &Page)
    return false;
  auto& Layout = static_cast<QBoxLayout&>(*Page.layout());
  MoveInto(TagToolBar, Layout, 0);
  MoveInto(ForTagsPan, Layout, 1);
  MoveInto(NotesMem, static_cast<QBoxLayout&>(*NotesHolder.layout()), 0);
  for (QWidget* Moved : std::initializer_list<QWidget*>{TagToolBar, ForTagsPan, NotesMem})
    Moved->show();
  // The strip goes to the page's foot, hidden still while the list shows the attachments.
  MoveInto(AttachmFilesFrame1, Layout, -1);
  return true;
}

void TContEditDialog::PersonalTSShow()
{
  setUpdatesEnabled(false);
  MoveSharedControls(*MainTS, *NotesPan);
  SetTagsBottomMargin(0);
  TagsLine->hide();
  setUpdatesEnabled(true);
  FShowed = true;
}

void TContEditDialog::AllFieldsTSShow()
{
  setUpdatesEnabled(false);
  if (MoveSharedControls(*AllFieldsTS, *NotesAllPan) && KeptNotesAllHeight > 0)
    Splitter1->setSizes({std::max(1, Splitter1->height() - KeptNotesAllHeight), KeptNotesAllHeight});
  FAllFieldsShowed = true;
  SetTagsBottomMargin(SPix(this, TagsBottomMargin));
  TagsLine->setVisible(TagsPnl->isVisibleTo(ForTagsPan));
  setUpdatesEnabled(true);
  // The grid takes the focus on its current cell, which places the row's editor.
  PersonalSG->setFocus();
  const int Row = std::max(0, PersonalSG->currentRow());
  PersonalSG->setCurrentCell(Row, 1);
}

void TContEditDialog::KeepRoomBelowGrid()
{
  QList<int> Sizes = Splitter1->sizes();
  if (Sizes.size() != 2)
    return;
  const int Most = AllFieldsTS->height() - SPix(this, RoomBelowGrid) - Splitter1->y();
  if (Most > 0 && Sizes[0] > Most)
  {
    Sizes[1] += Sizes[0] - Most;
    Sizes[0] = Most;
    Splitter1->setSizes(Sizes);
  }
}

void TContEditDialog::KeepNotesAllHeight()
{
  if (FAllFieldsShowed && Splitter1->sizes().size() == 2 && Splitter1->sizes()[1] > 0)
    KeptNotesAllHeight = Splitter1->sizes()[1];
}
