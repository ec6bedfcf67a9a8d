/*
 * Runs one dialog for three jobs, picked by FMode: categories kept in a database, locations and
 * mail headers, the last two as plain string lists. A row carries a category pointer or an index
 * into Strings(), and renames and colours go straight to that entry, while deletions, order and
 * the tick are read from the rows in OKBtnClick. The Edit functions at the end set the fields
 * before the dialog shows, since FormShow builds the rows from them, and copy the results out only
 * on OK. FLoading mutes the tree's handlers while code changes rows.
 */
#include "relations/dialogs/CategoryDialog.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Category.h"
#include "model/types/ItemCounts.h"
#include "model/types/TaskOperations.h"

namespace
{
constexpr int CategoriesCaptionText = /*lang*/ 2000;
constexpr int LocationsCaptionText = /*lang*/ 2013;
constexpr int DeleteUsedCategoryText = /*lang*/ 2014;
constexpr int MailHeadersCaptionText = /*lang*/ 6463;
constexpr int MoveUpText = /*lang*/ 43;
constexpr int MoveDownText = /*lang*/ 44;
constexpr int AddText = /*lang*/ 12;
constexpr int DeleteText = /*lang*/ 13;
constexpr int ColorText = /*lang*/ 2002;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int QuestionCaptionText = /*lang*/ 82;

constexpr int CheckColumn = 0;
constexpr int ColorColumn = 1;
constexpr int NameColumn = 2;
// A row's category (as a pointer) or its entry's index in the string list.
constexpr int RowDataRole = Qt::UserRole;

QPushButton* Button(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  return button;
}
}  // namespace

// Keeps ASCII letters, digits and hyphens, turns a space into a hyphen and drops the rest, so "X
// Spam: Flag" becomes "X-Spam-Flag".
QString CorrectString(const QString& text)
{
  QString result;
  for (QChar c : text)
  {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
      result += c;
    else if (u == ' ' || u == '-')
      result += u'-';
  }
  return result;
}

TCategoryDialog::TCategoryDialog(QWidget* owner, TMode mode, TDB* db) : TParentModalForm(owner), FMode(mode), FDB(db)
{
  setObjectName("CategoryDialog");
  CategoriesVT = new QTreeWidget(this);
  CategoriesVT->setObjectName("CategoriesVT");
  CategoriesVT->setColumnCount(3);
  CategoriesVT->setHeaderHidden(true);
  CategoriesVT->setRootIsDecorated(false);
  CategoriesVT->setItemsExpandable(false);
  CategoriesVT->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);

  MoveUpBtn = Button(this, "MoveUpBtn", MoveUpText);
  MoveDownBtn = Button(this, "MoveDownBtn", MoveDownText);
  AddBtn = Button(this, "AddBtn", AddText);
  DeleteBtn = Button(this, "DeleteBtn", DeleteText);
  ColorBtn = Button(this, "ColorBtn", ColorText);
  OKBtn = Button(this, "OKBtn", OKText);
  OKBtn->setDefault(true);
  CancelBtn = Button(this, "CancelBtn", CancelText);

  auto* side = new QVBoxLayout();
  for (QPushButton* button : {AddBtn, DeleteBtn, ColorBtn, MoveUpBtn, MoveDownBtn})
    side->addWidget(button);
  side->addStretch(1);
  side->addWidget(OKBtn);
  side->addWidget(CancelBtn);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(CategoriesVT, 1);
  layout->addLayout(side);
  resize(SPix(this, 360), SPix(this, 300));

  connect(AddBtn, &QPushButton::clicked, this, &TCategoryDialog::AddBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TCategoryDialog::DeleteBtnClick);
  connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(true); });
  connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(false); });
  connect(ColorBtn, &QPushButton::clicked, this, &TCategoryDialog::ColorBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TCategoryDialog::reject);
  connect(OKBtn, &QPushButton::clicked, this,
          [this]
          {
            OKBtnClick();
            done(IDOK);
          });
  connect(CategoriesVT, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* row, int column)
          {
            // itemChanged also fires for changes made by code, and storing a row's data in column
            // 0 would look like a tick, so such code sets FLoading first.
            if (FLoading)
              return;
            if (column == CheckColumn)
              CategoriesVTChecked(row);
            else if (column == NameColumn)
              CategoriesVTNewText(row, row->text(NameColumn));
          });
  connect(CategoriesVT, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* row) { CategoriesVTFocusChanged(row); });
  connect(CategoriesVT, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem*, int column)
          {
            if (column == ColorColumn && FMode == cmCategories)
              ColorBtnClick();
          });
}

TCategoryDialog::~TCategoryDialog() = default;

void TCategoryDialog::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  if (!FShown)
  {
    FShown = true;
    FormShow();
  }
}

// FormShow's own EditName does nothing while the window is inactive, so the editor opens here
// instead, once, and not before the rows exist.
void TCategoryDialog::changeEvent(QEvent* event)
{
  TParentModalForm::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || FActivated || !FShown)
    return;
  // The window manager can take the activation away and give it back while it places the
  // window: the editor opens at the first activation that still holds when its turn comes.
  QTimer::singleShot(0, this,
                     [this]
                     {
                       if (FActivated || !isActiveWindow())
                         return;
                       FActivated = true;
                       CategoriesVT->setFocus();
                       EditName(CategoriesVT->currentItem());
                     });
}

// Null for no row and in the string modes, where the role holds an index that must not be read as
// a pointer.
TCategory* TCategoryDialog::CategoryOf(const QTreeWidgetItem* row) const
{
  return row && FMode == cmCategories ? reinterpret_cast<TCategory*>(row->data(0, RowDataRole).value<quintptr>())
                                      : nullptr;
}

// A negative position appends. The flags and tick are set before the row joins the tree, so they
// raise no itemChanged.
QTreeWidgetItem* TCategoryDialog::AddRow(int position, bool tristate)
{
  auto* row = new QTreeWidgetItem();
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
  if (tristate)
    flags |= Qt::ItemIsUserTristate;
  row->setFlags(flags);
  row->setCheckState(CheckColumn, Qt::Unchecked);
  CategoriesVT->insertTopLevelItem(position < 0 ? CategoriesVT->topLevelItemCount() : position, row);
  return row;
}

void TCategoryDialog::ShowColor(QTreeWidgetItem* row)
{
  if (TCategory* category = CategoryOf(row))
    row->setData(ColorColumn, Qt::DecorationRole,
                 category->FColor == clNone ? QVariant() : QVariant(ColorToQColor(category->FColor)));
}

void TCategoryDialog::EditName(QTreeWidgetItem* row)
{
  // Before the window is active its activation would take the focus from the editor again.
  if (!row || !isVisible() || !isActiveWindow())
    return;
  CategoriesVT->setCurrentItem(row, NameColumn);
  CategoriesVT->editItem(row, NameColumn);
}

void TCategoryDialog::FormShow()
{
  SetLangStr(this);
  FLoading = true;
  CategoriesVT->header()->setStretchLastSection(true);
  CategoriesVT->setColumnWidth(CheckColumn, SPix(this, 22));
  CategoriesVT->setColumnHidden(ColorColumn, FMode != cmCategories);
  QTreeWidgetItem* focus = nullptr;
  if (FMode == cmCategories)
  {
    setWindowTitle(GetLangStr(CategoriesCaptionText));
    CategoriesVT->setColumnWidth(ColorColumn, SPix(this, 24));
    FCategories = std::make_unique<TCategoryList>(*FDB);
    FCategories->Load(CategoryTypeBit(ctCategory));
    // Two or more selected categories mean the tick is undecided: for "3,7" the rows with ids 3
    // and 7 start partly ticked, and OKBtnClick ignores a partial tick.
    const bool mixed = FSelCategories.size() >= 2;
    for (int i = 0; i < FCategories->Count(); ++i)
    {
      TCategory* category = FCategories->Items(i);
      QTreeWidgetItem* row = AddRow(-1, mixed);
      row->setData(0, RowDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(category)));
      row->setText(NameColumn, category->GetName());
      ShowColor(row);
      if (mixed)
        row->setCheckState(CheckColumn, FSelCategories.contains(QString::number(category->FidCategory))
                                          ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
      else if (category->FidCategory == FidCategory)
        row->setCheckState(CheckColumn, Qt::Checked);
      if (category->FidCategory == FidCategory)
        focus = row;
    }
  }
  else
  {
    ColorBtn->hide();
    if (FMode == cmMailHeaders)
    {
      setWindowTitle(GetLangStr(MailHeadersCaptionText));
      MoveUpBtn->hide();
      MoveDownBtn->hide();
    }
    else
      setWindowTitle(GetLangStr(LocationsCaptionText));
    for (int i = 0; i < Strings().size(); ++i)
    {
      QTreeWidgetItem* row = AddRow(-1, false);
      // The index stays valid while the dialog runs, because moving or deleting a row leaves
      // Strings() alone.
      row->setData(0, RowDataRole, i);
      row->setText(NameColumn, Strings().at(i));
      if (i == FidCategory)
      {
        row->setCheckState(CheckColumn, Qt::Checked);
        focus = row;
      }
    }
  }
  FLoading = false;
  if (FMode == cmMailHeaders && Strings().isEmpty())
    AddBtnClick();
  else
  {
    if (!focus)
      focus = CategoriesVT->topLevelItem(0);
    if (focus)
    {
      // Muted, since in the mail header mode a focus change ticks the row, and opening the dialog
      // must not alter the choice.
      FLoading = true;
      CategoriesVT->setCurrentItem(focus, NameColumn);
      FLoading = false;
      EditName(focus);
    }
  }
  UpdateBtn();
  // Last, because the tick of a row added above sets it to 0. From here -1 means no tick was
  // changed, unless OKBtnClick finds a ticked row.
  FidCategory = -1;
}

int TCategoryDialog::TickedCount() const
{
  int count = 0;
  for (int i = 0; i < CategoriesVT->topLevelItemCount(); ++i)
    count += CategoriesVT->topLevelItem(i)->checkState(CheckColumn) == Qt::Checked;
  return count;
}

// Makes the ticks exclusive: ticking one row clears full and partial ticks on the others. The 0
// tells an emptied choice from the untouched -1; for categories OKBtnClick replaces it with the
// ticked row's id, if there is one.
void TCategoryDialog::CategoriesVTChecked(QTreeWidgetItem* row)
{
  FidCategory = 0;
  if (row->checkState(CheckColumn) == Qt::Checked)
  {
    FLoading = true;
    for (int i = 0; i < CategoriesVT->topLevelItemCount(); ++i)
    {
      QTreeWidgetItem* other = CategoriesVT->topLevelItem(i);
      if (other != row && other->checkState(CheckColumn) != Qt::Unchecked)
        other->setCheckState(CheckColumn, Qt::Unchecked);
    }
    FLoading = false;
    EditName(row);
  }
  UpdateBtn();
}

void TCategoryDialog::CategoriesVTFocusChanged(QTreeWidgetItem* row)
{
  if (FLoading || !row)
    return;
  // In this mode the tick follows the focus; setting it runs CategoriesVTChecked, which clears the
  // previous one.
  if (FMode == cmMailHeaders && row->checkState(CheckColumn) != Qt::Checked)
    row->setCheckState(CheckColumn, Qt::Checked);
  UpdateBtn();
}

void TCategoryDialog::CategoriesVTNewText(QTreeWidgetItem* row, const QString& text)
{
  if (FMode == cmMailHeaders)
  {
    const QString corrected = CorrectString(text);
    if (corrected != text)
    {
      FLoading = true;
      row->setText(NameColumn, corrected);
      FLoading = false;
    }
    Strings()[row->data(0, RowDataRole).toInt()] = corrected;
    UpdateBtn();
  }
  else if (FMode == cmLocations)
    Strings()[row->data(0, RowDataRole).toInt()] = text;
  else if (TCategory* category = CategoryOf(row))
    category->SetName(text);
}

void TCategoryDialog::AddBtnClick()
{
  if (!AddBtn->isEnabled() && FShown)
    return;
  QTreeWidgetItem* row;
  FLoading = true;
  if (FMode == cmCategories)
  {
    TCategory* category = FCategories->AddNew();
    auto* random = QRandomGenerator::global();
    // Each of the three bytes is drawn from 128 to 255, which keeps the colour light: 200, 150 and
    // 255 from low to high give 0xFF96C8.
    category->SetColor(TColor(128 + random->bounded(128)) | TColor(128 + random->bounded(128)) << 8 |
                       TColor(128 + random->bounded(128)) << 16);
    row = AddRow(-1, false);
    row->setData(0, RowDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(category)));
    ShowColor(row);
    CategoriesVT->setCurrentItem(row, NameColumn);
    // FLoading ends before the tick, so CategoriesVTChecked runs and clears the other ticks.
    FLoading = false;
    if (FCheckAdded)
      row->setCheckState(CheckColumn, Qt::Checked);
  }
  else
  {
    // The entry goes to the end of Strings() though its row goes on top, so the indexes in older
    // rows stay right: after three entries the new row carries 3. OKBtnClick sorts out the order.
    Strings().append(QString());
    row = AddRow(0, false);
    row->setData(0, RowDataRole, int(Strings().size() - 1));
    CategoriesVT->setCurrentItem(row, NameColumn);
    FLoading = false;
    row->setCheckState(CheckColumn, Qt::Checked);
  }
  CategoriesVT->setFocus();
  EditName(row);
  UpdateBtn();
}

// Takes away the row only. The category stays in FCategories, or the text in Strings(), until
// OKBtnClick works out what no longer has a row, so Cancel undoes it.
void TCategoryDialog::DeleteBtnClick()
{
  QTreeWidgetItem* row = CategoriesVT->currentItem();
  if (!row)
    return;
  if (TCategory* category = CategoryOf(row); category && GetCategoryItemCount(*FDB, category->FidCategory) > 0)
  {
    const int answer = PromptMessageBox(GetLangStr(DeleteUsedCategoryText), GetLangStr(QuestionCaptionText),
                                        MB_YESNOCANCEL | MB_ICONQUESTION);
    // Yes puts the category on the list of those whose items are deleted too, No removes it
    // without that, and any other answer keeps the row.
    if (answer != IDYES && answer != IDNO)
      return;
    if (answer == IDYES)
      FDeleteWithItemsList.append(category->FidCategory);
  }
  const int index = CategoriesVT->indexOfTopLevelItem(row);
  FLoading = true;
  delete CategoriesVT->takeTopLevelItem(index);
  // The row that moved up takes the focus, or the new last one: deleting index 4 of five rows
  // selects 3. With no rows left the index is -1, the item null, and EditName returns at once.
  QTreeWidgetItem* next = CategoriesVT->topLevelItem(std::min(index, CategoriesVT->topLevelItemCount() - 1));
  CategoriesVT->setCurrentItem(next, NameColumn);
  FLoading = false;
  CategoriesVT->setFocus();
  EditName(next);
  UpdateBtn();
}

void TCategoryDialog::MoveBtnClick(bool up)
{
  QTreeWidgetItem* row = CategoriesVT->currentItem();
  if (!row)
    return;
  const int index = CategoriesVT->indexOfTopLevelItem(row);
  const int target = up ? index - 1 : index + 1;
  if (target < 0 || target >= CategoriesVT->topLevelItemCount())
    return;
  FLoading = true;
  // takeTopLevelItem hands the row over undeleted, so its data, tick and text move along. The tree
  // shifts its current row meanwhile, which FLoading keeps from ticking a neighbour.
  CategoriesVT->takeTopLevelItem(index);
  CategoriesVT->insertTopLevelItem(target, row);
  CategoriesVT->setCurrentItem(row, NameColumn);
  FLoading = false;
  CategoriesVT->setFocus();
  EditName(row);
  UpdateBtn();
}

void TCategoryDialog::ColorBtnClick()
{
  QTreeWidgetItem* row = CategoriesVT->currentItem();
  TCategory* category = CategoryOf(row);
  if (!category)
    return;
  // The picker needs a plain colour to start from, so none, default and system colours are
  // replaced by the grey 0xC0C0C0.
  TColor color = category->FColor == clNone || category->FColor == clDefault || IsSystemColor(category->FColor)
                   ? TColor(0xC0C0C0)
                   : category->FColor;
  // PickColor, when set, takes the place of the Qt dialog; it has to put its choice into color and
  // report whether there was one. An invalid QColor means the dialog was cancelled.
  const bool chosen = PickColor ? PickColor(this, color)
                                : [&]
                                  {
                                    const QColor picked = QColorDialog::getColor(ColorToQColor(color), this);
                                    if (picked.isValid())
                                      color = QColorToColor(picked);
                                    return picked.isValid();
                                  }();
  if (!chosen)
    return;
  category->SetColor(color);
  ShowColor(row);
}

void TCategoryDialog::UpdateBtn()
{
  QTreeWidgetItem* row = CategoriesVT->currentItem();
  const int index = row ? CategoriesVT->indexOfTopLevelItem(row) : -1;
  AddBtn->setEnabled(FMode != cmLocations || CategoriesVT->topLevelItemCount() < MaxLocations);
  MoveUpBtn->setEnabled(index > 0);
  MoveDownBtn->setEnabled(row && index < CategoriesVT->topLevelItemCount() - 1);
  DeleteBtn->setEnabled(row);
  ColorBtn->setEnabled(row);
  // Mail headers need exactly one ticked row with a name, or no rows at all, which clears the
  // list. named comes from the last ticked row, so it counts only together with a tick count of 1.
  if (FMode == cmMailHeaders)
  {
    bool named = false;
    for (int i = 0; i < CategoriesVT->topLevelItemCount(); ++i)
      if (QTreeWidgetItem* r = CategoriesVT->topLevelItem(i); r->checkState(CheckColumn) == Qt::Checked)
        named = !r->text(NameColumn).isEmpty();
    OKBtn->setEnabled((TickedCount() == 1 && named) || CategoriesVT->topLevelItemCount() == 0);
  }
}

void TCategoryDialog::OKBtnClick()
{
  // An editor still open holds text the list has not seen yet.
  if (QWidget* editor = CategoriesVT->focusWidget(); editor && editor != CategoriesVT)
    CategoriesVT->setFocus();
  if (FMode != cmCategories)
  {
    // The result follows the order of the rows. Empty texts are dropped and the index counts kept
    // entries: rows A, empty and a ticked B give A, B and index 1. Without a tick, or with the
    // tick on an empty text, it stays -1.
    FidCategory = -1;
    QStringList kept;
    for (int i = 0; i < CategoriesVT->topLevelItemCount(); ++i)
    {
      QTreeWidgetItem* row = CategoriesVT->topLevelItem(i);
      const QString text = Strings().at(row->data(0, RowDataRole).toInt());
      if (text.isEmpty())
        continue;
      if (row->checkState(CheckColumn) == Qt::Checked)
        FidCategory = int32_t(kept.size());
      kept << text;
    }
    Strings() = kept;
    return;
  }
  // A category in FCategories without a row was deleted by the user. The ids are collected before
  // any deletion, so the walk doesn't depend on what DeleteCategory does to the list.
  QList<int32_t> shown;
  for (int i = 0; i < CategoriesVT->topLevelItemCount(); ++i)
    shown << CategoryOf(CategoriesVT->topLevelItem(i))->FidCategory;
  QList<int32_t> deleted;
  for (int i = 0; i < FCategories->Count(); ++i)
    if (!shown.contains(FCategories->Items(i)->FidCategory))
      deleted << FCategories->Items(i)->FidCategory;
  // The items go first, through their lists' own delete, each in its own write.
  for (int32_t id : deleted)
    if (FDeleteWithItemsList.contains(id))
      DeleteItemsOfCategory(*FDB, id);
  // Deletions, positions and edited categories are written under this one transaction, which
  // Commit completes.
  TWriteTransaction transaction(*FDB, false);
  for (int32_t id : deleted)
    FCategories->DeleteCategory(id, true);
  for (int i = 0; i < CategoriesVT->topLevelItemCount(); ++i)
  {
    QTreeWidgetItem* row = CategoriesVT->topLevelItem(i);
    TCategory* category = CategoryOf(row);
    if (category->FIndex != i)
      category->SetIndex(i);
    // A partial tick isn't taken, so with mixed categories left alone the -1 from FormShow is
    // returned.
    if (row->checkState(CheckColumn) == Qt::Checked)
      FidCategory = category->FidCategory;
  }
  FCategories->Store(true);
  transaction.Commit();
}

// On OK idCategory gets the ticked category's id, 0 when a tick was changed and none is left, or
// -1 when no tick was set or changed. On Cancel it keeps its value. selCategories lists ids
// separated by commas.
bool EditCategory(QWidget* owner, TDB& db, int32_t& idCategory, const QString& selCategories, bool checkAdded)
{
  TCategoryDialog dialog(owner, TCategoryDialog::cmCategories, &db);
  dialog.FidCategory = idCategory;
  dialog.FSelCategories = selCategories.split(u',', Qt::SkipEmptyParts);
  dialog.FCheckAdded = checkAdded;
  if (dialog.ShowParentModal() != IDOK)
    return false;
  idCategory = dialog.FidCategory;
  return true;
}

namespace
{
// Works on a copy, so Cancel leaves the caller's list and index alone. No database is passed, as
// the string modes don't use one.
bool EditStrings(QWidget* owner, TCategoryDialog::TMode mode, QStringList& list, int& index)
{
  TCategoryDialog dialog(owner, mode);
  (mode == TCategoryDialog::cmLocations ? dialog.FLocations : dialog.FMailHeaders) = list;
  dialog.FidCategory = index;
  if (dialog.ShowParentModal() != IDOK)
    return false;
  list = mode == TCategoryDialog::cmLocations ? dialog.FLocations : dialog.FMailHeaders;
  index = dialog.FidCategory;
  return true;
}
}  // namespace

bool EditLocation(QWidget* owner, QStringList& locations, int& index)
{
  return EditStrings(owner, TCategoryDialog::cmLocations, locations, index);
}

bool EditMailHeaders(QWidget* owner, QStringList& headers, int& index)
{
  return EditStrings(owner, TCategoryDialog::cmMailHeaders, headers, index);
}
