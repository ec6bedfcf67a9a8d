/*
 * Lets the user pick one character of a font from a grid, with the current cell magnified. The
 * block list gives the model its range through BlockChanged, and the font box sets the font of
 * grid and magnifier through FontChanged. SelectionChanged is the hub for the rest: it sets the
 * code label, the OK button and the magnifier's place, and runs again after a change of block,
 * cell, focus or grid size. ShowSymbolDialog chooses the starting font, runs the dialog and hands
 * back character and font on OK.
 */
#include "controls/InsertSymbolDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <algorithm>

namespace
{
constexpr int CaptionText = /*lang*/ 10477;
constexpr int FontText = /*lang*/ 3661;
constexpr int BlockText = /*lang*/ 3662;
constexpr int CodeText = /*lang*/ 3663;
constexpr int NoCharacterText = /*lang*/ 3664;
constexpr int AlwaysFontText = /*lang*/ 3665;
// Blocks[i] is named by text 3670 + i, so the texts 3670 to 3689 must keep the table's order.
constexpr int FirstBlockText = /*lang*/ 3670;
constexpr int InsertText = /*lang*/ 23;
constexpr int ChooseText = /*lang*/ 10;
}

// First and last code of each block, both included. Entry 0 is the whole range. The block list
// stores these indexes, so a new entry also needs its name text and a higher count in the
// constructor's loop.
const TfrmRVInsertSymbol::TBlock TfrmRVInsertSymbol::Blocks[20] = {
  {0x0020, 0xFFFF}, {0x0020, 0x007F}, {0x1D00, 0x1D7F}, {0x2000, 0x206F}, {0x2070, 0x209F},
  {0x20A0, 0x20CF}, {0x2100, 0x214F}, {0x2150, 0x218F}, {0x2190, 0x21FF}, {0x2200, 0x22FF},
  {0x2300, 0x23FF}, {0x2460, 0x24FF}, {0x2500, 0x257F}, {0x2580, 0x259F}, {0x25A0, 0x25FF},
  {0x2600, 0x26FF}, {0x2700, 0x27BF}, {0x2800, 0x28FF}, {0x2B00, 0x2BFF}, {0x2FF0, 0x2FFF},
};

// ---------------------------------------------------------------------------------------------
// The grid's characters

void TSymbolModel::SetRange(int offset, int endPos)
{
  beginResetModel();
  FOffset = offset;
  FEndPos = endPos;
  endResetModel();
}

int TSymbolModel::CodeAt(int row, int column) const
{
  // Codes run along the rows: with offset 0x20, row 0 column 3 is 0x23. Cells past the end of the
  // range give -1, as does an invalid index, whose row is -1.
  const int code = row * Columns + FOffset + column;
  return row < 0 || column < 0 || column >= Columns || code > FEndPos ? -1 : code;
}

bool TSymbolModel::IsChoosable(int code)
{
  // The -1 of CodeAt fails here too. 0xD800 to 0xDFFF are surrogates, halves of a pair that mean
  // nothing alone, and 0xFFFE and 0xFFFF are no characters.
  return code >= 0x20 && code <= 0xFFFF && !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
}

int TSymbolModel::rowCount(const QModelIndex& parent) const
{
  // Rounded up: one character more than a full row adds a row. Cells have no children, hence 0
  // below a valid parent.
  return parent.isValid() ? 0 : (FEndPos + 1 - FOffset + Columns - 1) / Columns;
}

int TSymbolModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : Columns;
}

QVariant TSymbolModel::data(const QModelIndex& index, int role) const
{
  const int code = CodeAt(index.row(), index.column());
  if (role == Qt::DisplayRole && IsChoosable(code))
    return QString(QChar(char16_t(code)));
  if (role == Qt::TextAlignmentRole)
    return int(Qt::AlignCenter);
  if (role == Qt::UserRole)
    return code;
  return {};
}

Qt::ItemFlags TSymbolModel::flags(const QModelIndex& index) const
{
  // A cell that cannot be chosen is not enabled, so a click does not make it current.
  return IsChoosable(CodeAt(index.row(), index.column())) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                          : Qt::ItemFlags(Qt::ItemIsSelectable);
}

// ---------------------------------------------------------------------------------------------
// The magnifier

TZoomPanel::TZoomPanel(QWidget* parent) : QWidget(parent)
{
  setObjectName("Panel");
  // The magnifier lies over the current cell and its neighbours; clicks and double clicks must
  // reach the grid below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void TZoomPanel::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.setBrush(palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont font(FontName);
  font.setPixelSize(std::max(1, height() - 10));
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::HighlightedText));
  // A character wider than the cell widens the panel to show it whole.
  const int wide = QFontMetrics(font).horizontalAdvance(TextW);
  // Resizing asks for another paint, where the width already fits and the test ends it. With
  // DefWidth 60, a character 75 wide makes the panel 75; SelectionChanged sets the normal width
  // again for the next one.
  if (wide > DefWidth && wide != width())
    resize(wide, height());
  painter.drawText(rect(), Qt::AlignCenter, TextW);
}

// ---------------------------------------------------------------------------------------------
// The dialog

TfrmRVInsertSymbol::TfrmRVInsertSymbol(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("frmRVInsertSymbol");
  SetTag(this, -CaptionText);
  cmbFont = new QFontComboBox(this);
  cmbFont->setObjectName("cmbFont");
  cmbFont->setMaxVisibleItems(20);
  AlwaysFontCB = NewLangCheckBox(this, "AlwaysFontCB", AlwaysFontText);
  cmbBlock = new QListWidget(this);
  cmbBlock->setObjectName("cmbBlock");
  lblBlock = NewLangLabel(this, BlockText, cmbBlock);
  // "All" first, then the blocks sorted by their translated names, each keeping its range.
  std::vector<std::pair<QString, int>> names;
  for (int index = 1; index < 20; ++index)
    names.emplace_back(GetLangStr(FirstBlockText + index), index);
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return QString::localeAwareCompare(a.first, b.first) < 0;
  });
  names.insert(names.begin(), {GetLangStr(FirstBlockText), 0});
  for (const auto& [name, index] : names)
  {
    auto* entry = new QListWidgetItem(name, cmbBlock);
    // Rows follow the language's sorting, so the index in Blocks has to travel with the entry.
    entry->setData(Qt::UserRole, index);
  }
  Model = new TSymbolModel(this);
  dg = new QTableView(this);
  dg->setObjectName("dg");
  dg->setModel(Model);
  dg->setSelectionMode(QAbstractItemView::SingleSelection);
  dg->setSelectionBehavior(QAbstractItemView::SelectItems);
  dg->horizontalHeader()->hide();
  dg->verticalHeader()->hide();
  dg->horizontalHeader()->setMinimumSectionSize(1);
  dg->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  dg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dg->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dg->installEventFilter(this);
  // The cells' font follows the grid's own size, which it gets after the dialog's.
  dg->viewport()->installEventFilter(this);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  // A child of the dialog and not of the grid, so it may reach over the grid's edge.
  Panel = new TZoomPanel(this);
  DialogLayout::AddOKCancel(this, btnOk, btnCancel);
  SetTag(btnOk, -InsertText);
  btnOk->setDefault(true);

  auto* layout = new QGridLayout(this);
  layout->addWidget(NewLangLabel(this, FontText, cmbFont), 0, 0);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(cmbFont, 1);
  fontRow->addWidget(AlwaysFontCB);
  layout->addLayout(fontRow, 0, 1);
  layout->addWidget(lblBlock, 1, 0);
  layout->addWidget(cmbBlock, 2, 0);
  layout->addWidget(dg, 1, 1, 2, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(2, 1);
  layout->addLayout(DialogLayout::ButtonRow({btnOk, btnCancel}, Label1), 3, 0, 1, 2);
  // As wide as its longest name.
  cmbBlock->setFixedWidth(cmbBlock->sizeHintForColumn(0) + 2 * cmbBlock->frameWidth() + SPix(this, 8));
  cmbBlock->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMinimumSize(SPix(this, 630), SPix(this, 300));
  // At a large scale on a small screen, no larger than the screen leaves room for.
  QSize size(SPix(this, 857), SPix(this, 457));
  if (const QScreen* shown = screen())
    size = size.boundedTo(shown->availableGeometry().size() * 4 / 5);
  resize(size);
  SetLangStr(this);

  connect(cmbFont, &QFontComboBox::currentFontChanged, this, [this] { FontChanged(); });
  connect(cmbBlock, &QListWidget::currentRowChanged, this, [this] { BlockChanged(); });
  connect(dg->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
  connect(dg, &QTableView::doubleClicked, this, [this] {
    if (btnOk->isEnabled())
      done(IDOK);
  });
  cmbBlock->setCurrentRow(0);
  BlockChanged();
}

void TfrmRVInsertSymbol::Init(const QString& fontName)
{
  // Held back so that FontChanged runs once, at the end, and also when the font found is already
  // the current one.
  const QSignalBlocker blocker(cmbFont);
  const int found = cmbFont->findText(fontName, Qt::MatchFixedString);
  cmbFont->setCurrentIndex(found >= 0 ? found : 0);
  dg->selectionModel()->clearSelection();
  FontChanged();
}

void TfrmRVInsertSymbol::FontChanged()
{
  FFontName = cmbFont->currentText();
  Panel->FontName = FFontName;
  UpdateFontHeight();
  dg->viewport()->update();
  Panel->update();
}

void TfrmRVInsertSymbol::SelectBlock(int tableIndex)
{
  for (int row = 0; row < cmbBlock->count(); ++row)
    if (cmbBlock->item(row)->data(Qt::UserRole).toInt() == tableIndex)
      cmbBlock->setCurrentRow(row);
}

void TfrmRVInsertSymbol::BlockChanged()
{
  const QListWidgetItem* entry = cmbBlock->currentItem();
  const TBlock block = Blocks[entry ? entry->data(Qt::UserRole).toInt() : 0];
  dg->selectionModel()->clear();
  Model->SetRange(block.First, block.Last);
  // Needed when nothing was current, as clear then signals no change.
  SelectionChanged();
}

int TfrmRVInsertSymbol::SelectedCode() const
{
  const QModelIndex current = dg->selectionModel()->currentIndex();
  // Both are asked: clearSelection in Init leaves the current cell in place, but it is no choice
  // then.
  if (!current.isValid() || !dg->selectionModel()->isSelected(current))
    return 0;
  const int code = Model->CodeAt(current.row(), current.column());
  // 0 can stand for none because choosable codes start at 0x20.
  return TSymbolModel::IsChoosable(code) ? code : 0;
}

void TfrmRVInsertSymbol::SelectionChanged()
{
  Label1->setText(GetLangStr(NoCharacterText));
  btnOk->setEnabled(false);
  const QModelIndex current = dg->selectionModel()->currentIndex();
  // FSelected is set once the grid first gets the focus; until then a current cell shows no
  // magnifier and OK stays off.
  const bool shown = current.isValid() && FSelected;
  Panel->setVisible(shown);
  if (!shown)
    return;
  const int code = Model->CodeAt(current.row(), current.column());
  if (TSymbolModel::IsChoosable(code))
  {
    btnOk->setEnabled(true);
    // Code 169 shows as 169 and 0x00A9: four hex digits at least, in capitals while the x stays
    // small.
    Label1->setText(GetLangStr(CodeText)
                      .arg(QString::number(code))
                      .arg(QStringLiteral("0x") + QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper()));
  }
  Panel->TextW = TSymbolModel::IsChoosable(code) ? QString(QChar(char16_t(code))) : QString();
  const QRect cell = dg->visualRect(current);
  const QRect onForm(dg->viewport()->mapTo(this, cell.topLeft()), cell.size());
  const int grow = SPix(this, 10);
  // The cell grows by 10 scaled pixels on each side: at scale 1, 40 by 30 becomes 60 by 50.
  Panel->setGeometry(onForm.adjusted(-grow, -grow, grow, grow));
  Panel->DefWidth = Panel->width();
  Panel->raise();
  Panel->update();
}

void TfrmRVInsertSymbol::UpdateFontHeight()
{
  // As large as a cell allows, and no wider than a cell for the widest letters.
  const int rowHeight = std::max(8, dg->viewport()->height() / 8);
  const int cellWidth = std::max(8, dg->viewport()->width() / TSymbolModel::Columns);
  // Eight rows fill the grid: a viewport 400 high gives rows of 50, and the search starts at 46.
  int height = rowHeight - 4;
  QFont font(FFontName);
  for (; height > 4; --height)
  {
    font.setPixelSize(height);
    const QFontMetrics metrics(font);
    const int widest = std::max({metrics.horizontalAdvance(u'@'), metrics.horizontalAdvance(u'R'),
                                 metrics.horizontalAdvance(u'W')});
    // The first size whose widest letter leaves more than 2 pixels of the cell free wins; with
    // none, height ends at 4.
    if (widest < cellWidth - 2)
      break;
  }
  FFontHeight = height;
  // When no size passed, the font still has the last one tried, 5, and must be set to 4.
  font.setPixelSize(FFontHeight);
  dg->setFont(font);
  dg->verticalHeader()->setDefaultSectionSize(rowHeight);
}

bool TfrmRVInsertSymbol::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == dg && event->type() == QEvent::FocusIn)
  {
    FSelected = true;
    SelectionChanged();
  }
  if (watched == dg->viewport() && event->type() == QEvent::Resize)
  {
    UpdateFontHeight();
    SelectionChanged();
  }
  return TParentModalForm::eventFilter(watched, event);
}


void TfrmRVInsertSymbol::showEvent(QShowEvent* event)
{
  // Never narrower than its translated texts need.
  if (layout())
    setMinimumSize(minimumSize().expandedTo(layout()->minimumSize()));
  TParentModalForm::showEvent(event);
}

QString& SymbolFontName()
{
  // Lasts for the run: the font ticked to be used each time, empty for none.
  static QString name;
  return name;
}

bool ShowSymbolDialog(QWidget* owner, QString& fontName, int& character, bool chooseOnly)
{
  TfrmRVInsertSymbol dialog(owner);
  QString startFont = fontName;
  if (!SymbolFontName().isEmpty())
  {
    startFont = SymbolFontName();
    dialog.AlwaysFontCB->setChecked(true);
  }
  dialog.Init(startFont);
  if (chooseOnly)
    dialog.btnOk->setText(GetLangStr(ChooseText));
  // OK without a choosable character counts as Cancel.
  const bool ok = dialog.ShowParentModal() == IDOK && dialog.SelectedCode() != 0;
  // Stored on Cancel too; unticking the box forgets the font.
  SymbolFontName() = dialog.AlwaysFontCB->isChecked() ? dialog.cmbFont->currentText() : QString();
  if (!ok)
    return false;
  character = dialog.SelectedCode();
  fontName = dialog.FontName();
  return true;
}
