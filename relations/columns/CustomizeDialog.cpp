/*
 * Lets the user choose which fields of a list are shown and in what order, by moving rows between
 * a hidden and a shown list. Each row carries its field's id, and the buttons change rows only.
 * The field list itself stays untouched until OK runs WriteBack, so Cancel needs no undo. Reset
 * fills the rows from a second view loaded with the factory layout, and that view also supplies
 * the column widths on OK.
 */
#include "relations/columns/CustomizeDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/views/ContactView.h"
#include "model/views/Field.h"
#include "model/views/MessageView.h"
#include "model/views/PassEntryView.h"
#include "model/views/SearchView.h"
#include "model/views/TaskView.h"
#include "model/views/ToDoView.h"
#include "model/views/TrashView.h"

namespace
{
constexpr int CaptionText = /*lang*/ 350;
constexpr int HiddenLabelText = /*lang*/ 352;
constexpr int ShownLabelText = /*lang*/ 353;
constexpr int ResetText = /*lang*/ 57;

constexpr int IDRole = Qt::UserRole;

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

// A view of the same class on the same vault, for its factory layout; none for other classes.
std::unique_ptr<TView> DefaultsViewLike(TView& view)
{
  // The view returned is a separate object and not loaded yet. ResetToDefBtnClick loads the
  // factory layout into it, so the edited view keeps its own.
  TDB& db = view.GetDB();
  if (dynamic_cast<TTaskView*>(&view))
    return std::make_unique<TTaskView>(db);
  if (dynamic_cast<TContactView*>(&view))
    return std::make_unique<TContactView>(db, 0, false);
  if (dynamic_cast<TToDoView*>(&view))
    return std::make_unique<TToDoView>(db, 3);
  if (dynamic_cast<TTrashView*>(&view))
    return std::make_unique<TTrashView>(db, 4);
  if (dynamic_cast<TPassEntryView*>(&view))
    return std::make_unique<TPassEntryView>(db);
  if (dynamic_cast<TSearchView*>(&view))
    return std::make_unique<TSearchView>(db);
  if (dynamic_cast<TMessageView*>(&view))
    return std::make_unique<TMessageView>(db);
  return nullptr;
}
}  // namespace

TCustomizeDialog::TCustomizeDialog(QWidget* owner, TFieldList& fields, TView* view, bool forLinks)
    : TParentModalForm(owner), FFields(fields), FView(view), FForLinks(forLinks)
{
  setObjectName("CustomizeDialog");
  // Captions are set as negated text ids in tags, 350 as -350, and not as text; buttons tagged
  // this way start with an empty caption.
  SetTag(this, -CaptionText);
  Label1 = NewLangLabel(this, HiddenLabelText);
  Label2 = NewLangLabel(this, ShownLabelText);
  DisabledFieldsLB = new QListWidget(this);
  DisabledFieldsLB->setObjectName("DisabledFieldsLB");
  EnabledFieldsLB = new QListWidget(this);
  EnabledFieldsLB->setObjectName("EnabledFieldsLB");
  for (QListWidget* list : {DisabledFieldsLB, EnabledFieldsLB})
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Label1->setBuddy(DisabledFieldsLB);
  Label2->setBuddy(EnabledFieldsLB);
  IncludeBtn = Button(this, "IncludeBtn", ">");
  IncAllBtn = Button(this, "IncAllBtn", ">>");
  ExcludeBtn = Button(this, "ExcludeBtn", "<");
  ExAllBtn = Button(this, "ExAllBtn", "<<");
  UpBtn = Button(this, "UpBtn", QStringLiteral("\u02C4"));
  DownBtn = Button(this, "DownBtn", QStringLiteral("\u02C5"));
  ResetToDefBtn = Button(this, "ResetToDefBtn", QString());
  SetTag(ResetToDefBtn, -ResetText);
  OKBtn = Button(this, "OKBtn", QString());
  SetTag(OKBtn, -10);
  OKBtn->setDefault(true);
  CancelBtn = DialogLayout::AddButton(this, "CancelBtn", -11, IDCANCEL);

  auto* middle = new QVBoxLayout();
  middle->addStretch(1);
  for (QPushButton* button : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
    middle->addWidget(button);
  middle->addStretch(1);
  auto* moves = new QHBoxLayout();
  moves->addWidget(UpBtn);
  moves->addWidget(DownBtn);
  moves->addStretch(1);
  auto* grid = new QGridLayout();
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 2);
  grid->addWidget(DisabledFieldsLB, 1, 0);
  grid->addLayout(middle, 1, 1);
  grid->addWidget(EnabledFieldsLB, 1, 2);
  grid->addLayout(moves, 2, 2);
  // The outer grid columns stretch equally, so both lists grow alike while the buttons between
  // them keep their width.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}, ResetToDefBtn));

  connect(IncludeBtn, &QPushButton::clicked, this, &TCustomizeDialog::IncludeBtnClick);
  connect(ExcludeBtn, &QPushButton::clicked, this, &TCustomizeDialog::ExcludeBtnClick);
  connect(IncAllBtn, &QPushButton::clicked, this, &TCustomizeDialog::IncAllBtnClick);
  connect(ExAllBtn, &QPushButton::clicked, this, &TCustomizeDialog::ExAllBtnClick);
  connect(UpBtn, &QPushButton::clicked, this, &TCustomizeDialog::UpBtnClick);
  connect(DownBtn, &QPushButton::clicked, this, &TCustomizeDialog::DownBtnClick);
  connect(ResetToDefBtn, &QPushButton::clicked, this, &TCustomizeDialog::ResetToDefBtnClick);
  // Only the shown list is watched, because the up and down buttons depend on its selection; the
  // other buttons depend on row counts, which change through the button handlers.
  connect(EnabledFieldsLB, &QListWidget::itemSelectionChanged, this, &TCustomizeDialog::UpdateButtons);
  // WriteBack runs before the dialog closes, so the fields already have their new state when
  // ShowParentModal returns.
  connect(OKBtn, &QPushButton::clicked, this,
          [this]
          {
            WriteBack();
            done(IDOK);
          });
  // This comes last because filling the lists updates the buttons, which must exist by then.
  FillLists();
}

TCustomizeDialog::~TCustomizeDialog() = default;

void TCustomizeDialog::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  SetLangStr(this);
  UpdateButtons();
}

void TCustomizeDialog::AddRow(QListWidget* list, int32_t idField, const QString& caption)
{
  // Giving the list to the constructor appends the row and makes the list its owner.
  auto* row = new QListWidgetItem(caption, list);
  row->setData(IDRole, idField);
}

// Works for the edited fields as well as for the factory view's. Only ids and captions go into the
// rows, so WriteBack can match them to FFields wherever they came from.
void TCustomizeDialog::FillFrom(TFieldList& fields)
{
  DisabledFieldsLB->clear();
  EnabledFieldsLB->clear();
  for (int i = 0; i < fields.Count(); ++i)
  {
    const TField* field = fields.Get(i);
    AddRow(field->GetVisible() ? EnabledFieldsLB : DisabledFieldsLB, field->FidField, field->GetName());
  }
  UpdateButtons();
}

void TCustomizeDialog::FillLists() { FillFrom(FFields); }

QList<int32_t> TCustomizeDialog::RowIDs(const QListWidget* list)
{
  QList<int32_t> ids;
  for (int i = 0; i < list->count(); ++i)
    ids << list->item(i)->data(IDRole).toInt();
  return ids;
}

void TCustomizeDialog::MoveSelected(QListWidget* source, QListWidget* dest)
{
  // Rows are taken from the bottom up, so a removal does not shift the ones still to be visited.
  // Each goes in at the same place, ahead of the one before, which keeps their order: with 3 rows
  // in dest and rows 1 and 4 selected, row 4 goes to place 3, then row 1 takes place 3 and pushes
  // it to 4.
  const int end = dest->count();
  for (int i = source->count() - 1; i >= 0; --i)
    if (source->item(i)->isSelected())
    {
      QListWidgetItem* row = source->takeItem(i);
      row->setSelected(false);
      dest->insertItem(end, row);
    }
}

int TCustomizeDialog::GetFirstSelection(const QListWidget* list)
{
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected())
      return i;
  return -1;
}

void TCustomizeDialog::SetItem(QListWidget* list, int index)
{
  list->setFocus();
  if (list->count() > 0)
  {
    // Clamping lets callers pass an index that no longer exists. -1, when nothing was selected,
    // becomes the first row, and an index past the end becomes the last.
    index = std::clamp(index, 0, list->count() - 1);
    list->item(index)->setSelected(true);
    // NoUpdate moves the current row without touching the selection, so several selected rows stay
    // selected. The row above is added to the selection, which is why callers wanting a single row
    // clear it first.
    list->setCurrentItem(list->item(index), QItemSelectionModel::NoUpdate);
  }
  UpdateButtons();
}

void TCustomizeDialog::UpdateButtons()
{
  IncludeBtn->setEnabled(DisabledFieldsLB->count() > 0);
  IncAllBtn->setEnabled(DisabledFieldsLB->count() > 0);
  ExcludeBtn->setEnabled(EnabledFieldsLB->count() > 0);
  ExAllBtn->setEnabled(EnabledFieldsLB->count() > 0);
  const auto selected = EnabledFieldsLB->selectedItems();
  const int count = EnabledFieldsLB->count();
  const bool first = count > 0 && EnabledFieldsLB->item(0)->isSelected();
  const bool last = count > 0 && EnabledFieldsLB->item(count - 1)->isSelected();
  // One selected row that is already at the top cannot go up. With several selected the button
  // stays on, since the rows below the top one may still have room to move; the down button
  // mirrors this.
  UpBtn->setEnabled(!selected.isEmpty() && !(selected.size() <= 1 && first));
  DownBtn->setEnabled(!selected.isEmpty() && !(selected.size() <= 1 && last));
  // OK follows the exclude button, so at least one column has to remain shown.
  OKBtn->setEnabled(ExcludeBtn->isEnabled());
}

void TCustomizeDialog::IncludeBtnClick()
{
  // The count before the move is the place the first moved row will get: with 3 rows shown, the
  // new ones start at row 3.
  const int shown = EnabledFieldsLB->count();
  const int first = GetFirstSelection(DisabledFieldsLB);
  MoveSelected(DisabledFieldsLB, EnabledFieldsLB);
  // The row that moved up into the first free place is selected, so repeated clicks walk through
  // the list. The shown list is handled last and therefore ends up with the focus.
  SetItem(DisabledFieldsLB, first);
  EnabledFieldsLB->clearSelection();
  SetItem(EnabledFieldsLB, shown);
}

void TCustomizeDialog::ExcludeBtnClick()
{
  const int hidden = DisabledFieldsLB->count();
  // The index must be read before the move, because the selected rows are then gone from this
  // list.
  const int first = GetFirstSelection(EnabledFieldsLB);
  MoveSelected(EnabledFieldsLB, DisabledFieldsLB);
  SetItem(EnabledFieldsLB, first);
  DisabledFieldsLB->clearSelection();
  SetItem(DisabledFieldsLB, hidden);
}

void TCustomizeDialog::IncAllBtnClick()
{
  const int shown = EnabledFieldsLB->count();
  DisabledFieldsLB->selectAll();
  MoveSelected(DisabledFieldsLB, EnabledFieldsLB);
  // The list is empty by now, so this only sets the focus and updates the buttons.
  SetItem(DisabledFieldsLB, 0);
  EnabledFieldsLB->clearSelection();
  SetItem(EnabledFieldsLB, shown);
}

void TCustomizeDialog::ExAllBtnClick()
{
  const int hidden = DisabledFieldsLB->count();
  EnabledFieldsLB->selectAll();
  MoveSelected(EnabledFieldsLB, DisabledFieldsLB);
  SetItem(EnabledFieldsLB, 0);
  DisabledFieldsLB->clearSelection();
  SetItem(DisabledFieldsLB, hidden);
}

void TCustomizeDialog::MoveRows(int step)
{
  // Only the rows move: the field list takes the order on OK.
  const int current = EnabledFieldsLB->currentRow();
  const int count = EnabledFieldsLB->count();
  auto exchange = [this](int row, int other)
  {
    QListWidgetItem* moved = EnabledFieldsLB->takeItem(row);
    EnabledFieldsLB->insertItem(other, moved);
    // A row taken out of the list loses its selection, so it is selected again to let the next
    // click move the same rows.
    moved->setSelected(true);
  };
  if (step < 0)
  {
    // Going up, rows are visited from the top, so a selected block moves as one. With B and C
    // selected in A B C, B passes A to give B A C, then C passes A to give B C A. A block already
    // at the top stays put, because a selected row never passes another selected one. Going down
    // works from the bottom for the same reason.
    for (int r = 1; r < count; ++r)
      if (EnabledFieldsLB->item(r)->isSelected() && !EnabledFieldsLB->item(r - 1)->isSelected())
        exchange(r, r - 1);
  }
  else
    for (int r = count - 2; r >= 0; --r)
      if (EnabledFieldsLB->item(r)->isSelected() && !EnabledFieldsLB->item(r + 1)->isSelected())
        exchange(r, r + 1);
  // The current row was read before the exchanges, since taking rows out can change it. The clamp
  // in SetItem covers a step past either end.
  SetItem(EnabledFieldsLB, current + step);
}

void TCustomizeDialog::UpBtnClick() { MoveRows(-1); }

void TCustomizeDialog::DownBtnClick() { MoveRows(1); }

void TCustomizeDialog::ResetToDefBtnClick()
{
  // Without a view there is no class to take defaults from, so the reset is left to the FOnReset
  // callback, if one is set.
  if (!FView)
  {
    if (FOnReset)
      FOnReset(*this);
    return;
  }
  // The defaults view is made once and kept. Its existence also tells WriteBack that a reset took
  // place.
  if (!FTView)
    FTView = DefaultsViewLike(*FView);
  if (!FTView)
    return;
  FTView->Load(FForLinks ? TView::FactoryLinksLayoutParent : TView::FactoryLayoutParent);
  // Only the rows change here; the edited fields take the factory layout on OK, with whatever the
  // user moved afterwards.
  FillFrom(FTView->GetFields());
}

void TCustomizeDialog::WriteBack()
{
  const QList<int32_t> shown = RowIDs(EnabledFieldsLB);
  // k is the place for the next shown field, with those already placed in 0 to k - 1. For fields A
  // B C D and shown rows C, A, field C moves from 2 to 0, giving C A B D; A is then already at 1,
  // and k ends at 2.
  int k = 0;
  for (int32_t id : shown)
  {
    const int index = FFields.IndexOfField(id);
    // An id the edited list does not have is skipped without using up a place.
    if (index < 0)
      continue;
    FFields.Get(index)->SetVisible(true);
    if (index != k)
      FFields.Insert(k, FFields.Extract(index));
    ++k;
  }
  // The fields from k on were not among the shown rows. They are hidden and keep their relative
  // order; the order of rows in the hidden list is not used.
  for (int i = k; i < FFields.Count(); ++i)
    FFields.Get(i)->SetVisible(false);
  for (int i = 0; i < FFields.Count(); ++i)
  {
    TField* field = FFields.Get(i);
    field->FModified = true;
    // The stored index has to follow the new place in the list, for hidden fields too.
    field->SetIndex(i);
    // Widths change only after a reset, matched by field id; a field the defaults do not know
    // keeps its width.
    if (FTView)
      if (const TField* byDefault = FTView->GetFields().FindField(field->FidField))
        field->SetWidth(byDefault->GetWidth());
  }
  // Without a view the changes stay in the caller's field list, and storing them is up to the
  // caller.
  if (FView)
    FView->Store();
}

bool CustomizeFields(QWidget* owner, TFieldList& fields, TView* view, bool forLinks)
{
  TCustomizeDialog dialog(owner, fields, view, forLinks);
  // Any result other than OK gives false, and the fields are then as they were before the call.
  return dialog.ShowParentModal() == IDOK;
}
