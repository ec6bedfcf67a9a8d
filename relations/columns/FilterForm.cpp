/*
 * Builds and runs the filter pop-up over one column's values. The caller fills FVariants and the
 * flags, may pass an earlier result to SetPreviousFilter, and then calls Loaded, which builds the
 * check list or the date tree through UpdateVariants. FNotSelected carries the state: it can start
 * as the unticked values, and the check list turns it into the ticked ones, so ticks outlive the
 * rebuilds that a search causes. FFilling mutes the change handlers while code sets ticks. OK
 * reduces FNotSelected to the result lines, and both buttons end in closeEvent, which emits
 * Closed.
 */
#include "relations/columns/FilterForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSizeGrip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/LangControls.h"

namespace
{
constexpr int AllValuesText = /*lang*/ 1980;
constexpr int NoValueText = /*lang*/ 1981;
constexpr int SearchHintText = /*lang*/ 1982;
constexpr int AllFoundText = /*lang*/ 2025;
constexpr int LogicLabelText = /*lang*/ 2026;
constexpr int LogicEntriesText = /*lang*/ 2027;

constexpr int DataRole = Qt::UserRole;
constexpr int MinWidth = 201;
constexpr int MinHeight = 290;
}  // namespace

TFilterForm::TFilterForm(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
  setObjectName("FilterForm");
  // The form outlives its closing, so whoever handles Closed can still read FNotSelected.
  setAttribute(Qt::WA_DeleteOnClose, false);
  SearchEd = new QLineEdit(this);
  SearchEd->setObjectName("SearchEd");
  SearchEd->setClearButtonEnabled(true);
  Label1 = NewLangLabel(this, LogicLabelText);
  LogicCB = new QComboBox(this);
  LogicCB->setObjectName("LogicCB");
  VariantsLB = new QListWidget(this);
  VariantsLB->setObjectName("VariantsLB");
  VariantsVT = new QTreeWidget(this);
  VariantsVT->setObjectName("VariantsVT");
  VariantsVT->setHeaderHidden(true);
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  SetTag(OKBtn, -10);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  SetTag(CancelBtn, -11);

  auto* logic = new QHBoxLayout();
  logic->addWidget(Label1);
  logic->addWidget(LogicCB, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 2, 2);
  layout->addWidget(SearchEd);
  layout->addLayout(logic);
  layout->addWidget(VariantsLB, 1);
  layout->addWidget(VariantsVT, 1);
  layout->addLayout(buttons);

  setMinimumSize(MinWidth, MinHeight);
  resize(std::max(MinWidth, Params::MainForm.FilterWindowWidth), std::max(MinHeight, Params::MainForm.FilterWindowHeight));
  SetLangStr(this);
  SearchEd->setPlaceholderText(GetLangStr(SearchHintText));
  LogicCB->addItems(GetLangStr(LogicEntriesText).split(QRegularExpression("[\r\n|]")));
  // Adding entries to an empty combo box selects the first; -1 marks the choice as open, so Loaded
  // can tell it from one that SetPreviousFilter made.
  LogicCB->setCurrentIndex(-1);

  connect(OKBtn, &QPushButton::clicked, this, &TFilterForm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TFilterForm::CancelBtnClick);
  connect(SearchEd, &QLineEdit::textChanged, this, &TFilterForm::SetSearchText);
  connect(VariantsLB, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* row)
          {
            if (!FFilling)
              VariantsLBClickCheck(VariantsLB->row(row));
          });
  connect(VariantsVT, &QTreeWidget::itemChanged, this,
          [this]
          {
            if (!FFilling)
              VariantsVTChecked();
          });
}

TFilterForm::~TFilterForm()
{
  Params::MainForm.FilterWindowWidth = width();
  Params::MainForm.FilterWindowHeight = height();
}

// Must run before Loaded, which reads the mode and the any/all choice. The control lines may stand
// anywhere, since they only set flags; without IncludeLine the remaining lines count as values to
// leave unticked.
void TFilterForm::SetPreviousFilter(const QStringList& lines)
{
  FNotSelected.clear();
  for (const QString& line : lines)
    if (line == IncludeLine)
      FSelectedMode = true;
    else if (line == AndLine)
      LogicCB->setCurrentIndex(1);
    else
      AddNotSelected(line);
}

void TFilterForm::AddNotSelected(const QString& text)
{
  // The binary search relies on the list being sorted, and inserting at its result keeps it so,
  // without duplicates.
  const auto at = std::lower_bound(FNotSelected.begin(), FNotSelected.end(), text);
  if (at == FNotSelected.end() || *at != text)
    FNotSelected.insert(at, text);
}

void TFilterForm::Loaded()
{
  Label1->setVisible(AndVisible);
  LogicCB->setVisible(AndVisible);
  if (LogicCB->currentIndex() < 0)
    LogicCB->setCurrentIndex(0);
  SearchEd->setEnabled(true);
  OKBtn->setEnabled(true);
  OKBtn->setFocus();
  UpdateVariants();
  if (Dates)
    VariantsVTChecked();
  else
    UpdateButtons();
}

// Text that gives no date falls back to 0, the number DayNode files under the no-value node.
int TFilterForm::DayNumberOf(const QString& value)
{
  return int(std::lround(ZELKStrToDateDef(value, TDateTime(0)).Value()));
}

QTreeWidgetItem* TFilterForm::RootNode() const { return VariantsVT->topLevelItem(0); }

// Finds the child by its number, not its text, which DayNode sets afterwards. A new node goes to
// the end, so dates must arrive in order, unless first puts it on top.
QTreeWidgetItem* TFilterForm::ChildWithData(QTreeWidgetItem* parent, int data, bool first)
{
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->data(0, DataRole).toInt() == data)
      return parent->child(i);
  auto* node = new QTreeWidgetItem();
  node->setData(0, DataRole, data);
  // Auto-tristate makes a year or month show the sum of its days and passes a click on it down to
  // them.
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
  node->setCheckState(0, Qt::Unchecked);
  if (first)
    parent->insertChild(0, node);
  else
    parent->addChild(node);
  return node;
}

QTreeWidgetItem* TFilterForm::DayNode(int dayNumber)
{
  QTreeWidgetItem* root = RootNode();
  if (dayNumber == 0)
  {
    QTreeWidgetItem* node = ChildWithData(root, 0, true);
    node->setText(0, GetLangStr(NoValueText));
    return node;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(TDateTime(dayNumber), year, month, day);
  QTreeWidgetItem* yearNode = ChildWithData(root, year, false);
  yearNode->setText(0, QString::number(year));
  QTreeWidgetItem* monthNode = ChildWithData(yearNode, month, false);
  monthNode->setText(0, QLocale().standaloneMonthName(month, QLocale::LongFormat));
  QTreeWidgetItem* dayNode = ChildWithData(monthNode, day, false);
  dayNode->setText(0, QString::asprintf("%.2d", day));
  return dayNode;
}

void TFilterForm::UpdateVariants()
{
  FFilling = true;
  if (Dates)
  {
    VariantsLB->hide();
    SearchEd->hide();
    VariantsVT->show();
    // ChildWithData appends, so the values must come in ascending day order for the years, months
    // and days to stand sorted.
    std::stable_sort(FVariants.begin(), FVariants.end(),
                     [](const QString& a, const QString& b) { return DayNumberOf(a) < DayNumberOf(b); });
    VariantsVT->clear();
    auto* root = new QTreeWidgetItem(VariantsVT);
    root->setText(0, GetLangStr(AllValuesText));
    root->setData(0, DataRole, -1);
    root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    root->setCheckState(0, Qt::Checked);
    for (const QString& value : FVariants)
    {
      const bool listed = FNotSelected.contains(value);
      // Ticked when listed in selected mode or unlisted otherwise. FNotSelected and the mode stay
      // as they are here, because OKBtnClick rebuilds the list from the tree.
      DayNode(DayNumberOf(value))->setCheckState(0, listed == FSelectedMode ? Qt::Checked : Qt::Unchecked);
    }
    root->setExpanded(true);
    FFilling = false;
    return;
  }
  VariantsVT->hide();
  FVariants.sort();
  FVariants.removeDuplicates();
  VariantsLB->clear();
  QStringList shown;
  const bool searching = !FSearchText.isEmpty();
  for (const QString& value : FVariants)
    if (!searching || value.toUpper().contains(FSearchText.toUpper()))
      shown << (value.isEmpty() ? GetLangStr(NoValueText) : value);
  // The empty value sorts first; its row is moved to the end. A search drops it, as empty text
  // contains no search text.
  if (!searching && !FVariants.isEmpty() && FVariants.first().isEmpty())
    shown.append(shown.takeFirst());
  if (!shown.isEmpty())
  {
    // Row 0 stands for all rows below it, which is why loops over the values start at 1.
    // UpdateButtons gives it its tick.
    auto* all = new QListWidgetItem(GetLangStr(searching ? AllFoundText : AllValuesText), VariantsLB);
    all->setData(DataRole, searching ? -3 : -2);
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  }
  for (const QString& text : shown)
  {
    auto* row = new QListWidgetItem(text, VariantsLB);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    const bool listed = FNotSelected.contains(text);
    const bool checked = FSelectedMode ? listed : !listed;
    row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // On the first fill the list still names the unticked values, so it is inverted row by row:
    // with A, B, C and B listed, A and C get ticked and added, B removed.
    if (!FSelectedMode)
    {
      if (checked)
        AddNotSelected(text);
      else
        FNotSelected.removeAll(text);
    }
  }
  // From now on FNotSelected holds the ticked texts; a second inversion would swap the user's
  // ticks at the next search.
  FSelectedMode = true;
  SearchEd->show();
  VariantsLB->show();
  FFilling = false;
  UpdateButtons();
}

void TFilterForm::Check(QListWidgetItem* row)
{
  if (row->checkState() == Qt::Checked)
    AddNotSelected(row->text());
  else
    FNotSelected.removeAll(row->text());
}

void TFilterForm::VariantsLBClickCheck(int row)
{
  if (row < 0 || row >= VariantsLB->count())
    return;
  FFilling = true;
  if (row == 0)
  {
    const Qt::CheckState state = VariantsLB->item(0)->checkState() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    for (int i = 1; i < VariantsLB->count(); ++i)
    {
      VariantsLB->item(i)->setCheckState(state);
      Check(VariantsLB->item(i));
    }
  }
  else
    Check(VariantsLB->item(row));
  FFilling = false;
  UpdateButtons();
}

// Row 0 follows from the others: of three values, three ticked give a tick, one or two a partial
// tick, none an empty box. The method ends with FFilling off, so callers must have finished their
// own filling.
void TFilterForm::UpdateButtons()
{
  if (VariantsLB->count() > 0)
  {
    int checked = 0;
    for (int i = 1; i < VariantsLB->count(); ++i)
      checked += VariantsLB->item(i)->checkState() == Qt::Checked;
    const int values = VariantsLB->count() - 1;
    FFilling = true;
    VariantsLB->item(0)->setCheckState(checked == values ? Qt::Checked : checked > 0 ? Qt::PartiallyChecked
                                                                                     : Qt::Unchecked);
    FFilling = false;
  }
  OKBtn->setEnabled(!FNotSelected.isEmpty());
}

void TFilterForm::VariantsVTChecked()
{
  QTreeWidgetItem* root = RootNode();
  OKBtn->setEnabled(root && root->childCount() > 0 && root->checkState(0) != Qt::Unchecked);
}

void TFilterForm::SetSearchText(const QString& text)
{
  FSearchText = text;
  UpdateVariants();
  UpdateButtons();
}

void TFilterForm::OKBtnClick()
{
  if (Dates)
  {
    FNotSelected.clear();
    for (const QString& value : FVariants)
      if (DayNode(DayNumberOf(value))->checkState(0) == Qt::Checked)
        AddNotSelected(value);
  }
  else
  {
    // Ticks that have no row now are dropped: values a search hides and old filter values the
    // column no longer has.
    QStringList rows;
    for (int i = 1; i < VariantsLB->count(); ++i)
      rows << VariantsLB->item(i)->text();
    FNotSelected.erase(std::remove_if(FNotSelected.begin(), FNotSelected.end(),
                                      [&](const QString& text) { return !rows.contains(text); }),
                       FNotSelected.end());
  }
  // Compared before the control lines go in, which would spoil the count. Five of five ticked
  // leaves no lines, thus no filter; three of five gives those three plus IncludeLine.
  if (FNotSelected.size() == FVariants.size())
    FNotSelected.clear();
  else
  {
    AddNotSelected(IncludeLine);
    if (AndVisible && LogicCB->currentIndex() == 1)
      AddNotSelected(AndLine);
  }
  // Set before close, because closeEvent turns a missing result into mrCancel.
  FModalResult = mrOK;
  close();
}

void TFilterForm::CancelBtnClick()
{
  FModalResult = mrCancel;
  close();
}

void TFilterForm::closeEvent(QCloseEvent* event)
{
  // A click elsewhere closes the pop-up without a result.
  if (FModalResult == mrNone)
    FModalResult = mrCancel;
  QWidget::closeEvent(event);
  emit Closed(FModalResult);
}
