/*
 * Shows an item's fields as a two-column table of names and values, where each row's kind decides
 * how it is edited. FRows runs parallel to the table rows, so both have to be inserted, swapped
 * and removed together. Qt cells hold the current text, while widgets laid over the viewport edit
 * it and PlaceControls puts them back in position after a change. A change of current row goes
 * through OnCurrentChanged, which opens that row's editor; typed text goes into the cell and out
 * as a signal. FSetting is raised while code writes cells, so that those writes are not reported
 * as the user's edits.
 */
#include "relations/dialogs/FieldsGrid.h"

#include "controls/CheckListDialog.h"
#include "controls/ComboItemDelegate.h"
#include "controls/DateFieldFrame.h"
#include "controls/TagEditFrame.h"
#include "foundation/text/StringUtils.h"
#include "foundation/core/Clipboard.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/DrawText.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ItemText.h"
#include "model/items/ItemURL.h"
#include "model/types/ContactDate.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

namespace
{
// Both ids go to GetLangStr for the last line of a link's tool tip: this one when the URL is found
// in the database, the next one for other links.
constexpr int LinkItemText = /*lang*/ 587;
constexpr int LinkText = /*lang*/ 416;
// Where the in-place editor's text starts in a value cell.
constexpr int EditorOffset = 10;
// Unscaled indents of the text in the two columns; they pass through SPix where used. Painting and
// the hit test in GetLinkURL share ValueIndent, so changing only one of them would move links away
// from their text.
constexpr int NameIndent = 18;
constexpr int ValueIndent = 12;
// The flags of a one-line cell: vertically centred, no prefix characters.
constexpr uint32_t OneLine = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// Control characters typed or pasted into a cell become blanks.
QString BlankControls(QString Text)
{
  // The replacement is one for one, so the length and cursor positions stay the same: "a", line
  // feed, "b" becomes "a b", and a carriage return with a line feed becomes two blanks.
  for (QChar& C : Text)
    if (C.unicode() < 32)
      C = u' ';
  return Text;
}

// Rows of these kinds are painted as tag text and edited in a TTagEditFrame overlay. RowKind also
// answers ftText for a row out of range, so callers that open an editor test RowField as well.
bool IsTextKind(TFieldType Kind)
{
  return Kind == ftText || Kind == ftInternet;
}

// Position 0 of the value texts means no and position 1 means yes. A list too short for either
// gives an empty text instead of reading past its end.
QString YesText(const QStringList& Texts)
{
  return Texts.size() > 1 ? Texts[1] : QString();
}
QString NoText(const QStringList& Texts)
{
  return Texts.isEmpty() ? QString() : Texts[0];
}
}

// Paints the cells and makes the in-place editor of date and phone rows.
class TFieldsGridDelegate : public QStyledItemDelegate
{
public:
  explicit TFieldsGridDelegate(TFieldsGrid& Grid) : QStyledItemDelegate(&Grid), FGrid(Grid) {}

  // Draws the whole cell without the base class, so no selection or focus look comes from the
  // style. After the background and border, the first match ends the work: a placeholder, then the
  // name column, then the value by its kind.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    const int Row = Index.row();
    const bool Current = Row == FGrid.currentRow();
    const QPalette& Colours = FGrid.palette();
    Painter->save();
    Painter->fillRect(Option.rect, Colours.color(QPalette::Base));
    Painter->setPen(Current && Index.column() == 0 ? Colours.color(QPalette::Highlight) : Colours.color(QPalette::Window));
    // A one-pixel outline drawn by drawRect reaches one pixel beyond the rectangle's size, so the
    // right and bottom edges are pulled in to stay inside the cell.
    Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
    const QString Text = FGrid.item(Row, Index.column()) ? FGrid.item(Row, Index.column())->text() : QString();
    QRect Area = Option.rect;
    if (const QString Hint = FGrid.Placeholder(Row, Index.column()); !Hint.isEmpty())
    {
      Area.setLeft(Area.left() + SPix(&FGrid, Index.column() == 0 ? NameIndent : ValueIndent));
      Painter->setPen(Colours.color(QPalette::PlaceholderText));
      Painter->drawText(Area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Hint);
      Painter->restore();
      return;
    }
    if (Index.column() == 0)
    {
      Area.setLeft(Area.left() + SPix(&FGrid, NameIndent));
      Painter->setPen(Colours.color(Current ? QPalette::Text : QPalette::PlaceholderText));
      Painter->drawText(Area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Text);
      Painter->restore();
      return;
    }
    Area.setLeft(Area.left() + SPix(&FGrid, ValueIndent));
    // The groups row shares its cell with a button; the text area ends 8 pixels before it so that
    // long lists of names do not run underneath.
    if (Row == FGrid.GroupsRow() && FGrid.MembershAllBtn->isVisible())
      Area.setRight(FGrid.MembershAllBtn->geometry().left() - 8);
    const TFieldType Kind = FGrid.RowKind(Row);
    // The link test needs the text without tags and outer blanks, while DrawTagText below still
    // gets the raw text with its tags.
    const QString Plain = TagTextToText(Text).trimmed();
    const bool Link = IsEmail(Plain) || IsAddress(Plain, false);
    Painter->setPen(Colours.color(Link ? QPalette::Link : QPalette::Text));
    if (Kind == ftAddress || Kind == ftCheckBox)
      ;  // The parts' grid covers the cell; a check box shows no text.
    else if (IsTextKind(Kind) && Row != FGrid.GroupsRow())
      DrawTagText(*Painter, Text, Area, 1, false, OneLine);
    else
      Painter->drawText(Area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Text);
    Painter->restore();
  }

  // Qt calls this only for cells with the editable flag, which BuildRow gives to date and phone
  // rows. The editor and its row are recorded in the grid, where CellEdited, SetValue,
  // PlaceControls and the event filter look for them.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const override
  {
    auto* Edit = new QLineEdit(Parent);
    Edit->setFrame(false);
    const int Row = Index.row();
    // Phone rows take free text. In a date's mask the character after the semicolon is what
    // QLineEdit shows at positions not yet filled, here an underscore.
    if (FGrid.RowKind(Row) == ftDate)
    {
      // The date's digits in the short date format's order, its separators fixed.
      Edit->setInputMask(DateEditMask() + QStringLiteral(";_"));
    }
    Edit->installEventFilter(&FGrid);
    // textEdited comes from the user's typing and not from setText, so the text CellEdited writes
    // back does not loop. The row test drops keys from an editor that is no longer the recorded
    // one.
    QObject::connect(Edit, &QLineEdit::textEdited, &FGrid, [this, Row](const QString& Text) {
      if (FGrid.FEditorRow == Row)
        FGrid.CellEdited(Row, Text);
    });
    FGrid.FEditor = Edit;
    FGrid.FEditorRow = Row;
    return Edit;
  }

  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override
  {
    auto* Edit = static_cast<QLineEdit*>(Editor);
    // The cell changes with every key typed into the editor: the editor keeps its own cursor then.
    const QString Text = FGrid.item(Index.row(), 1)->text();
    // A fresh editor is not yet modified, so its first call fills and selects the text even when
    // the cell is empty. After typing "5" the cell already holds "5" and the editor is modified,
    // so the return keeps the cursor where it is.
    if (Edit->text() == Text && Edit->isModified())
      return;
    Edit->setText(Text);
    Edit->selectAll();
  }

  // Typing has normally brought the cell up to date through CellEdited. The comparison keeps Qt's
  // commit on closing from reporting the same value a second time.
  void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const override
  {
    const QString Text = static_cast<QLineEdit*>(Editor)->text();
    if (FGrid.item(Index.row(), 1)->text() != Text)
      FGrid.CellEdited(Index.row(), Text);
  }

  // The editor ends before whatever stands to its right: the date frame if the row shows one,
  // otherwise the row buttons. A visible dial button can only shorten it further, hence the
  // minimum. The one-pixel insets leave the painted cell border visible.
  void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    QRect Rect = Option.rect.adjusted(SPix(&FGrid, EditorOffset), 1, -1, -1);
    if (TDateFieldFrame* Frame = FGrid.DateFrame(Index.row()); Frame && Frame->isVisible())
      Rect.setRight(Frame->geometry().left() - 2);
    else if (FGrid.FieldsBtnPan->isVisible())
      Rect.setRight(FGrid.FieldsBtnPan->geometry().left() - 1);
    if (QPushButton* Dial = FGrid.DialButton(Index.row()); Dial && Dial->isVisible())
      Rect.setRight(std::min(Rect.right(), Dial->geometry().left() - 2));
    Editor->setGeometry(Rect);
  }

private:
  TFieldsGrid& FGrid;
};

TFieldsGrid::TFieldsGrid(QWidget* parent) : QTableWidget(0, 2, parent)
{
  setObjectName("PersonalSG");
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setShowGrid(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the bar always shown the viewport keeps its width as rows come and go, so the column
  // widths from SetWidths stay right.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The triggers alone open nothing: the item flags set in BuildRow decide which cells Qt may
  // edit.
  setEditTriggers(QAbstractItemView::AllEditTriggers);
  // Tab is handled in event and TabKey, which step by row and not by cell.
  setTabKeyNavigation(false);
  // Without tracking, moves with no button held would not arrive, and mouseMoveEvent could show
  // neither the link cursor nor the hints.
  setMouseTracking(true);
  setItemDelegate(new TFieldsGridDelegate(*this));
  verticalHeader()->setDefaultSectionSize(DefaultRowHeight());

  // The row buttons and row controls are children of the viewport, so the rectangles from
  // visualRect can be used for them without conversion.
  FieldsBtnPan = new QWidget(viewport());
  FieldsBtnPan->setObjectName("FieldsBtnPan");
  auto* Buttons = new QHBoxLayout(FieldsBtnPan);
  Buttons->setContentsMargins(0, 0, 0, 0);
  Buttons->setSpacing(0);
  auto MakeButton = [this, Buttons](const char* Name, QChar Glyph) {
    auto* Button = new QToolButton(FieldsBtnPan);
    Button->setObjectName(Name);
    Button->setText(Glyph);
    Button->setAutoRaise(true);
    // A button that takes no focus leaves it with the row's editor when clicked.
    Button->setFocusPolicy(Qt::NoFocus);
    Buttons->addWidget(Button);
    return Button;
  };
  MoveUpBtn = MakeButton("MoveUpBtn", QChar(0x25B2));
  MoveDownBtn = MakeButton("MoveDownBtn", QChar(0x25BC));
  DelFieldBtn = MakeButton("DelFieldBtn", QChar(0x2715));
  FieldsBtnPan->hide();
  MembershAllBtn = new QPushButton(QStringLiteral("..."), viewport());
  MembershAllBtn->setObjectName("MembershAllBtn");
  MembershAllBtn->hide();

  connect(MoveUpBtn, &QToolButton::clicked, this, [this] { MoveRow(currentRow(), -1); });
  connect(MoveDownBtn, &QToolButton::clicked, this, [this] { MoveRow(currentRow(), 1); });
  // The row is not removed here. The signal only passes on the request, and the row stays until
  // RemoveFieldRow is called.
  connect(DelFieldBtn, &QToolButton::clicked, this, [this] {
    if (const int Row = currentRow(); RowField(Row) != 0)
      emit DeleteFieldClicked(Row, RowField(Row));
  });
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int Row, int, int Previous, int) { OnCurrentChanged(Row, Previous); });
}

// Overlays parked by FlushTEFs have no parent, so Qt's deletion of child widgets would miss them;
// they have to be freed by hand.
TFieldsGrid::~TFieldsGrid()
{
  for (TRow& Row : FRows)
    FreeControls(Row);
}

// The common height of a one-line row. With a font 16 pixels high and SPix returning 10, it is 26.
// UpdateRowHeight, MakeParts and PlaceControls all build on it, so they have to change together.
int TFieldsGrid::DefaultRowHeight() const
{
  return fontMetrics().height() + SPix(this, 10);
}

// Only stores the values. Date frames and overlays take the database when they are made, and
// controls are locked then, so call this before adding rows; rows already built are not updated.
void TFieldsGrid::SetItem(TDB* DB, int64_t idItem, bool ItemReadOnly)
{
  FDB = DB;
  FidItem = idItem;
  FItemReadOnly = ItemReadOnly;
}

// Applies the lock to the rows already there; controls made later read FReadOnly themselves. Dial
// and map buttons stay enabled because they do not change a value. An open in-place editor is
// closed, since its line edit has no lock of its own here.
void TFieldsGrid::SetReadOnly(bool Value)
{
  FReadOnly = Value;
  for (int Row = 0; Row < int(FRows.size()); ++Row)
  {
    // The choices, boxes, calendars and check lists change values too: locked as typing is.
    if (QWidget* Control = FRows[size_t(Row)].Control;
        Control && (Combo(Row) || CheckBox(Row) || DateFrame(Row) || CheckListButton(Row)))
      Control->setEnabled(!Value && !FItemReadOnly);
    if (QTableWidget* Nested = Parts(Row))
      Nested->setEditTriggers(Value ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
    if (FRows[Row].Overlay)
      FRows[Row].Overlay->RichViewEdit->setReadOnly(Value);
  }
  if (Value)
    CloseEditor();
  UpdateAllFieldsButtons();
  PlaceControls();
}

// ---------------------------------------------------------------------------------------------
// Rows

int TFieldsGrid::FieldRowCount() const
{
  // The groups row is the last table row when there is one, so field rows take the positions 0 to
  // this count less one. Five table rows with a groups row give 4.
  return rowCount() - (FGroupsRow ? 1 : 0);
}

// Callers read 0 as "no field here", which is also the answer for a row out of range, so the
// result of currentRow can be passed in unchecked.
int32_t TFieldsGrid::RowField(int Row) const
{
  return Row >= 0 && Row < int(FRows.size()) ? FRows[size_t(Row)].idField : 0;
}

TFieldType TFieldsGrid::RowKind(int Row) const
{
  return Row >= 0 && Row < int(FRows.size()) ? FRows[size_t(Row)].Kind : ftText;
}

// Signal handlers remember a field id and ask here for its row when they run, because rows may
// have moved since. Id 0 finds nothing, even if some row holds it.
int TFieldsGrid::RowOfField(int32_t idField) const
{
  for (int Row = 0; Row < int(FRows.size()); ++Row)
    if (FRows[size_t(Row)].idField == idField && idField != 0)
      return Row;
  return -1;
}

// Part ids sit in the UserRole of the nested cells, so this searches each address block. It gives
// the main grid's row of the block, not the position within it.
int TFieldsGrid::RowOfPart(int32_t idPart) const
{
  for (int Row = 0; Row < int(FRows.size()); ++Row)
    if (QTableWidget* Nested = Parts(Row))
      for (int Part = 0; Part < Nested->rowCount(); ++Part)
        if (Nested->item(Part, 0)->data(Qt::UserRole).toInt() == idPart)
          return Row;
  return -1;
}

// A position out of range means after the last field but still above the groups row. With 3 fields
// and a groups row, -1 inserts at 3 and the groups row moves to 4. The position really used is
// returned.
int TFieldsGrid::InsertFieldRow(int At, int32_t idField, const QString& Name, TFieldType Kind,
                                const QStringList& ValueTexts, const QString& Value)
{
  if (At < 0 || At > FieldRowCount())
    At = FieldRowCount();
  insertRow(At);
  // The table row and its FRows entry have to exist before BuildRow, which indexes FRows without a
  // check.
  FRows.insert(FRows.begin() + At, TRow{});
  BuildRow(At, idField, Name, Kind, ValueTexts, Value, nullptr);
  return At;
}

int TFieldsGrid::InsertAddressRow(int At, int32_t idBlock, const QString& BlockName, const std::vector<TPart>& Parts)
{
  if (At < 0 || At > FieldRowCount())
    At = FieldRowCount();
  insertRow(At);
  FRows.insert(FRows.begin() + At, TRow{});
  BuildRow(At, idBlock, BlockName, ftAddress, {}, QString(), &Parts);
  return At;
}

// Rebuilds the row in place. Its old control and overlay are deleted, so text to be kept must be
// passed in as Value. The row has to exist, since BuildRow does not test the range.
void TFieldsGrid::SetFieldRow(int Row, int32_t idField, const QString& Name, TFieldType Kind,
                              const QStringList& ValueTexts, const QString& Value)
{
  BuildRow(Row, idField, Name, Kind, ValueTexts, Value, nullptr);
}

void TFieldsGrid::SetAddressRow(int Row, int32_t idBlock, const QString& BlockName, const std::vector<TPart>& Parts)
{
  BuildRow(Row, idBlock, BlockName, ftAddress, {}, QString(), &Parts);
}

// The first call appends the row and later calls only replace its two texts; setItem deletes the
// earlier items. The row gets neither a field id nor a control, and its cells are not editable.
void TFieldsGrid::SetGroupsRow(const QString& Title, const QString& Names)
{
  if (!FGroupsRow)
  {
    FGroupsRow = true;
    insertRow(rowCount());
    FRows.push_back(TRow{});
  }
  const int Row = rowCount() - 1;
  FSetting = true;
  auto* Name = new QTableWidgetItem(Title);
  Name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  auto* Value = new QTableWidgetItem(Names);
  Value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  setItem(Row, 0, Name);
  setItem(Row, 1, Value);
  FSetting = false;
  setRowHeight(Row, DefaultRowHeight());
}

void TFieldsGrid::BuildRow(int Row, int32_t idField, const QString& Name, TFieldType Kind,
                           const QStringList& ValueTexts, const QString& Value, const std::vector<TPart>* Parts)
{
  // An editor left open would go on writing into a cell that now belongs to another field, so it
  // goes before anything is replaced.
  if (FEditorRow == Row)
    CloseEditor();
  TRow& Info = FRows[size_t(Row)];
  FreeControls(Info);
  Info.idField = idField;
  Info.Kind = Kind;
  Info.ValueTexts = ValueTexts;
  // For a yes/no row an empty value or the no text shows as no, and everything else as yes. With
  // the texts "No" and "Yes", a value of "1" shows "Yes" and an empty one shows "No".
  QString Shown = Value;
  if (Kind == ftYesNo)
    Shown = !Value.isEmpty() && Value != NoText(ValueTexts) ? YesText(ValueTexts) : NoText(ValueTexts);
  else if (Kind == ftCheckBox)
    Shown = QString();
  FSetting = true;
  auto* NameItem = new QTableWidgetItem(Name);
  NameItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  auto* ValueItem = new QTableWidgetItem(Shown);
  // The value as passed in is kept beside the shown text, since the two can differ in yes/no and
  // check-box rows.
  ValueItem->setData(Qt::UserRole, Value);
  // Only dates and phones use Qt's in-place editor. The other kinds are edited in an overlay, in
  // their own control or by SwitchRow, so their cells must not open one.
  ValueItem->setFlags(Kind == ftDate || Kind == ftPhone ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  setItem(Row, 0, NameItem);
  setItem(Row, 1, ValueItem);
  FSetting = false;
  Info.Control = MakeControl(Row, Info, Value, Parts);
  // This has to follow MakeControl, because the height of an address row comes from the number of
  // rows in its nested grid.
  UpdateRowHeight(Row);
  // Placement waits for the event loop, when the new row's height has been laid out. With the grid
  // as context, the call is dropped if the grid is destroyed first.
  QTimer::singleShot(0, this, [this] { PlaceControls(); });
}

void TFieldsGrid::FreeControls(TRow& Row)
{
  delete Row.MapBtn.data();
  delete Row.Control.data();
  delete Row.Overlay.data();
}

// Makes the widget that stays on the row, or returns null for kinds without one, such as text and
// yes/no. The handlers capture the field id or the frame and not the row number, which MoveRow and
// inserted rows would make wrong.
QWidget* TFieldsGrid::MakeControl(int Row, TRow& Info, const QString& Value, const std::vector<TPart>* PartsOf)
{
  const int32_t id = Info.idField;
  switch (Info.Kind)
  {
  case ftDate:
  {
    auto* Frame = new TDateFieldFrame(viewport());
    Frame->setObjectName(QStringLiteral("AllDateFrame%1").arg(id));
    if (FDB)
      Frame->Load(*FDB, id, StrToContactDate(Value), FidItem);
    else
      Frame->Load(id, StrToContactDate(Value));
    Frame->setEnabled(!FItemReadOnly && !FReadOnly);
    // SetValue reports nothing by itself, so DatePicked is what tells listeners about the picked
    // date. The row is looked up first because the frame may have moved with its row.
    connect(Frame, &TDateFieldFrame::DateChanged, this, [this, Frame](const QDate& Date) {
      const int At = RowOfField(Frame->FieldId());
      if (At < 0)
        return;
      SetValue(At, FormatContactDate(TDateTime::FromQDate(Date)));
      emit DatePicked(At, Frame->FieldId());
      SelectRow(At);
    });
    connect(Frame, &TDateFieldFrame::ReminderChanged, this, [this, Frame] {
      if (const int At = RowOfField(Frame->FieldId()); At >= 0)
        emit ReminderChanged(At, Frame->FieldId());
    });
    return Frame;
  }
  case ftComboBox:
  {
    auto* List = new QComboBox(viewport());
    List->setObjectName(QStringLiteral("AllCombo%1").arg(id));
    List->addItems(Info.ValueTexts);
    DrawLikeStatusCombo(*List, QFontMetrics(List->font()).boundingRect(QStringLiteral("0")).height());
    // A value missing from the list gives index -1, so the box shows no choice while the cell
    // keeps the value. The handler is connected afterwards, so this first choice is not reported
    // as a change.
    List->setCurrentIndex(List->findText(Value));
    List->setEnabled(!FItemReadOnly && !FReadOnly);
    connect(List, &QComboBox::currentIndexChanged, this, [this, id] {
      if (const int At = RowOfField(id); At >= 0 && !FSetting)
      {
        item(At, 1)->setData(Qt::UserRole, Combo(At)->currentText());
        item(At, 1)->setText(Combo(At)->currentText());
        emit ControlChanged(At, id);
      }
    });
    return List;
  }
  case ftCheckBox:
  {
    auto* Check = new QCheckBox(viewport());
    Check->setObjectName(QStringLiteral("AllCheck%1").arg(id));
    // Any non-empty value ticks the box, but Value gives back "1" or an empty text, so a stored
    // "x" reads as "1".
    Check->setChecked(!Value.isEmpty());
    Check->setEnabled(!FItemReadOnly && !FReadOnly);
    connect(Check, &QCheckBox::toggled, this, [this, id] {
      if (const int At = RowOfField(id); At >= 0 && !FSetting)
        emit ControlChanged(At, id);
    });
    return Check;
  }
  case ftPhone:
  {
    QPushButton* Dial = RowButton(QStringLiteral("AllDialBtn%1").arg(id), QChar(0x260E), id);
    connect(Dial, &QPushButton::clicked, this, [this, id] { emit DialClicked(RowOfField(id), id); });
    return Dial;
  }
  case ftAddress:
  {
    // An address row has two widgets: the nested grid becomes the row's Control, and the map
    // button is kept apart in MapBtn.
    QTableWidget* Nested = MakeParts(Info, PartsOf ? *PartsOf : std::vector<TPart>{});
    QPushButton* Map = RowButton(QStringLiteral("AllMapBtn%1").arg(id), QChar(0x2691), id);
    connect(Map, &QPushButton::clicked, this, [this, id] { emit MapClicked(RowOfField(id), id); });
    Info.MapBtn = Map;
    return Nested;
  }
  case ftCheckList:
  {
    auto* Button = new QPushButton(QStringLiteral("..."), viewport());
    // The event filter recognises the button by this object name; with another name its arrow,
    // Enter and Tab keys would no longer move between rows.
    Button->setObjectName(QStringLiteral("CheckListBtn"));
    SetTag(Button, id);
    // The row's keys that move on reach the grid from the button.
    Button->installEventFilter(this);
    Button->setEnabled(!FItemReadOnly && !FReadOnly);
    connect(Button, &QPushButton::clicked, this, [this, id] { emit CheckListClicked(RowOfField(id), id); });
    return Button;
  }
  default:
    Q_UNUSED(Row);
    return nullptr;
  }
}

QPushButton* TFieldsGrid::RowButton(const QString& Name, QChar Glyph, int32_t idField)
{
  // A flat button over the cell that takes no focus: Tab goes from row to row.
  auto* Button = new QPushButton(QString(Glyph), viewport());
  Button->setObjectName(Name);
  Button->setFlat(true);
  Button->setFocusPolicy(Qt::NoFocus);
  SetTag(Button, idField);
  return Button;
}

// Builds a one-column grid with a row for each part of the address. Each cell carries the part's
// id in UserRole and its name in the role after that; searches use the first and the delegate
// paints the second while the cell is empty.
QTableWidget* TFieldsGrid::MakeParts(TRow& Info, const std::vector<TPart>& PartsOf)
{
  auto* Nested = new QTableWidget(int(PartsOf.size()), 1, viewport());
  Nested->setObjectName(QStringLiteral("AllAddress%1").arg(Info.idField));
  Nested->horizontalHeader()->hide();
  Nested->verticalHeader()->hide();
  Nested->setFrameShape(QFrame::NoFrame);
  Nested->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Nested->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Nested->setTabKeyNavigation(false);
  // The extra pixel for each part is matched in UpdateRowHeight. If only one of them changed, the
  // parts would no longer fill the main row exactly.
  Nested->verticalHeader()->setDefaultSectionSize(DefaultRowHeight() + 1);
  Nested->setEditTriggers(FReadOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
  // Empty parts show their own name greyed as placeholder.
  class TPartsDelegate : public QStyledItemDelegate
  {
  public:
    TPartsDelegate(QTableWidget* Parts, TFieldsGrid& Owner) : QStyledItemDelegate(Parts), FOwner(Owner) {}
    // The editor of a part starts where its text does and ends before the row buttons and, on
    // the first part, before the map button.
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const override
    {
      auto* Grid = static_cast<QTableWidget*>(parent());
      QRect Rect = Option.rect.adjusted(SPix(Grid, EditorOffset), 1, -1, -1);
      // The buttons lie in the main viewport but the editor's rectangle is in the nested one, so
      // their x has to be shifted. With the buttons at 300 and an offset of 120, the editor's
      // right edge is at most 179.
      const int Offset = Grid->viewport()->mapTo(FOwner.viewport(), QPoint(0, 0)).x();
      if (FOwner.FieldsBtnPan->isVisible() && FOwner.FieldsBtnPan->geometry().intersects(Grid->geometry()))
        Rect.setRight(std::min(Rect.right(), FOwner.FieldsBtnPan->geometry().left() - Offset - 1));
      if (QPushButton* Map = FOwner.MapButton(FOwner.RowOfPart(Index.data(Qt::UserRole).toInt()));
          Index.row() == 0 && Map && Map->isVisible())
        Rect.setRight(std::min(Rect.right(), Map->geometry().left() - Offset - 1));
      Editor->setGeometry(Rect);
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
      auto* Grid = static_cast<QTableWidget*>(parent());
      Painter->save();
      Painter->fillRect(Option.rect, Grid->palette().color(QPalette::Base));
      QRect Area = Option.rect.adjusted(SPix(Grid, ValueIndent), 0, 0, 0);
      const QString Text = Index.data(Qt::DisplayRole).toString();
      if (Text.isEmpty())
      {
        Painter->setPen(QColor(190, 190, 190));
        Painter->drawText(Area, Qt::AlignVCenter | Qt::TextSingleLine, Index.data(Qt::UserRole + 1).toString());
      }
      else
      {
        Painter->setPen(Grid->palette().color(QPalette::Text));
        Painter->drawText(Area, Qt::AlignVCenter | Qt::TextSingleLine, Text);
      }
      Painter->restore();
    }

  private:
    TFieldsGrid& FOwner;
  };
  Nested->setItemDelegate(new TPartsDelegate(Nested, *this));
  for (int Part = 0; Part < int(PartsOf.size()); ++Part)
  {
    auto* Item = new QTableWidgetItem(PartsOf[size_t(Part)].Value);
    Item->setData(Qt::UserRole, PartsOf[size_t(Part)].idField);
    Item->setData(Qt::UserRole + 1, PartsOf[size_t(Part)].Name);
    Nested->setItem(Part, 0, Item);
  }
  // Key and focus events arrive at the nested grid itself, wheel events at its viewport, so both
  // need the filter.
  Nested->installEventFilter(this);
  Nested->viewport()->installEventFilter(this);
  // Cleaned text is written back with FSetting raised, otherwise setText would run this handler
  // again. Controls are placed afterwards because the map button shows only while some part has
  // text.
  connect(Nested, &QTableWidget::itemChanged, this, [this, Nested](QTableWidgetItem* Item) {
    if (FSetting)
      return;
    const QString Clean = BlankControls(Item->text());
    if (Clean != Item->text())
    {
      FSetting = true;
      Item->setText(Clean);
      FSetting = false;
    }
    if (const int Owner = PartsOwner(Nested); Owner >= 0)
    {
      emit PartEdited(Owner, Item->data(Qt::UserRole).toInt(), Clean);
      PlaceControls();
    }
  });
  connect(Nested, &QTableWidget::currentCellChanged, this, [this, Nested](int Part) {
    // The part's editor ends before the row buttons, on the first part also before the map
    // button; typing starts at once.
    if (Part >= 0 && !FReadOnly && Nested->hasFocus())
      Nested->edit(Nested->currentIndex());
  });
  return Nested;
}

int TFieldsGrid::PartsOwner(const QObject* Nested) const
{
  for (int Row = 0; Row < int(FRows.size()); ++Row)
    if (FRows[size_t(Row)].Control == Nested)
      return Row;
  return -1;
}

// The groups row and rows out of range are left alone. No signal is sent, so the caller has to
// update its own data.
void TFieldsGrid::RemoveFieldRow(int Row)
{
  if (Row < 0 || Row >= FieldRowCount())
    return;
  if (FEditorRow == Row)
    CloseEditor();
  FreeControls(FRows[size_t(Row)]);
  FRows.erase(FRows.begin() + Row);
  removeRow(Row);
  PlaceControls();
}

// The groups row goes as well; SetGroupsRow has to be called again after the fields are filled in.
void TFieldsGrid::ClearRows()
{
  CloseEditor();
  for (TRow& Row : FRows)
    FreeControls(Row);
  FRows.clear();
  FGroupsRow = false;
  setRowCount(0);
}

// The widget that holds the newest state is asked first: the check box, then an attached overlay,
// then the cell. A parked overlay, one without a parent, is passed over because the cell has its
// text already.
QString TFieldsGrid::Value(int Row) const
{
  if (Row < 0 || Row >= rowCount())
    return QString();
  if (RowKind(Row) == ftCheckBox && CheckBox(Row))
    return CheckBox(Row)->isChecked() ? QStringLiteral("1") : QString();
  if (FRows[size_t(Row)].Overlay && FRows[size_t(Row)].Overlay->parent())
    return FRows[size_t(Row)].Overlay->GetText();
  return item(Row, 1)->text();
}

// Writes the value to each place that shows it: the control, the cell, the overlay, the date frame
// and the open editor. Editors are touched only when their text differs, so the cursor does not
// jump. ValueEdited is not emitted.
void TFieldsGrid::SetValue(int Row, const QString& Value)
{
  if (Row < 0 || Row >= FieldRowCount())
    return;
  FSetting = true;
  TRow& Info = FRows[size_t(Row)];
  if (Info.Kind == ftCheckBox && CheckBox(Row))
    CheckBox(Row)->setChecked(!Value.isEmpty());
  else if (Info.Kind == ftComboBox && Combo(Row))
    Combo(Row)->setCurrentIndex(Combo(Row)->findText(Value));
  if (Info.Kind != ftCheckBox)
    item(Row, 1)->setText(Value);
  item(Row, 1)->setData(Qt::UserRole, Value);
  if (Info.Overlay && Info.Overlay->GetText() != Value)
    Info.Overlay->SetText(Value);
  if (TDateFieldFrame* Frame = DateFrame(Row))
    Frame->SetTextDate(Value);
  if (FEditor && FEditorRow == Row && FEditor->text() != Value)
    FEditor->setText(Value);
  FSetting = false;
  PlaceControls();
  viewport()->update();
}

// An unknown part gives an empty text, just as an empty part does. RowOfPart may answer -1 here,
// which Parts turns into null.
QString TFieldsGrid::PartValue(int32_t idPart) const
{
  if (QTableWidget* Nested = Parts(RowOfPart(idPart)))
    for (int Part = 0; Part < Nested->rowCount(); ++Part)
      if (Nested->item(Part, 0)->data(Qt::UserRole).toInt() == idPart)
        return Nested->item(Part, 0)->text();
  return QString();
}

// Writes only a text that differs and keeps PartEdited from being sent. The controls are placed
// again so that the map button appears or goes with the address.
void TFieldsGrid::SetPartValue(int32_t idPart, const QString& Value)
{
  if (QTableWidget* Nested = Parts(RowOfPart(idPart)))
    for (int Part = 0; Part < Nested->rowCount(); ++Part)
      if (Nested->item(Part, 0)->data(Qt::UserRole).toInt() == idPart && Nested->item(Part, 0)->text() != Value)
      {
        FSetting = true;
        Nested->item(Part, 0)->setText(Value);
        FSetting = false;
      }
  PlaceControls();
}

void TFieldsGrid::SetRowName(int Row, const QString& Name)
{
  if (Row >= 0 && Row < rowCount())
    item(Row, 0)->setText(Name);
}

TDateFieldFrame* TFieldsGrid::DateFrame(int Row) const
{
  return Row >= 0 && Row < int(FRows.size()) ? qobject_cast<TDateFieldFrame*>(FRows[size_t(Row)].Control) : nullptr;
}

QComboBox* TFieldsGrid::Combo(int Row) const
{
  return Row >= 0 && Row < int(FRows.size()) ? qobject_cast<QComboBox*>(FRows[size_t(Row)].Control) : nullptr;
}

QCheckBox* TFieldsGrid::CheckBox(int Row) const
{
  return Row >= 0 && Row < int(FRows.size()) ? qobject_cast<QCheckBox*>(FRows[size_t(Row)].Control) : nullptr;
}

// Phone and check-list rows both hold a QPushButton, so the cast alone could not tell them apart;
// the kind has to be tested first.
QPushButton* TFieldsGrid::DialButton(int Row) const
{
  return RowKind(Row) == ftPhone ? qobject_cast<QPushButton*>(FRows[size_t(Row)].Control) : nullptr;
}

QPushButton* TFieldsGrid::CheckListButton(int Row) const
{
  return RowKind(Row) == ftCheckList ? qobject_cast<QPushButton*>(FRows[size_t(Row)].Control) : nullptr;
}

QTableWidget* TFieldsGrid::Parts(int Row) const
{
  return Row >= 0 && Row < int(FRows.size()) ? qobject_cast<QTableWidget*>(FRows[size_t(Row)].Control) : nullptr;
}

QPushButton* TFieldsGrid::MapButton(int Row) const
{
  return Row >= 0 && Row < int(FRows.size()) ? FRows[size_t(Row)].MapBtn.data() : nullptr;
}

// The overlay returned may be a parked one without a parent, so test its visibility or parent
// before treating it as the active editor.
TTagEditFrame* TFieldsGrid::Overlay(int Row) const
{
  return Row >= 0 && Row < int(FRows.size()) ? FRows[size_t(Row)].Overlay.data() : nullptr;
}

QLineEdit* TFieldsGrid::InplaceEditor() const
{
  return FEditor;
}

// ---------------------------------------------------------------------------------------------
// Sizes and places

void TFieldsGrid::UpdateRowHeight(int Row)
{
  // With a default height of 26, three parts give 3 * 27 - 1 = 80. A block without parts counts as
  // one and gets 26, as a plain row does.
  if (QTableWidget* Nested = Parts(Row))
    setRowHeight(Row, std::max(1, Nested->rowCount()) * (DefaultRowHeight() + 1) - 1);
  else
    setRowHeight(Row, DefaultRowHeight());
}

// The name column fits the widest name and its indent plus 40 pixels, and the value column takes
// the rest, at least 40. With a viewport of 500 and a widest name of 100 including the indent, the
// columns are 140 and 359.
void TFieldsGrid::SetWidths()
{
  int Widest = 6;
  for (int Row = 0; Row < rowCount(); ++Row)
    Widest = std::max(Widest, fontMetrics().horizontalAdvance(item(Row, 0) ? item(Row, 0)->text() : QString()) +
                                SPix(this, NameIndent));
  setColumnWidth(0, Widest + 40);
  setColumnWidth(1, std::max(40, viewport()->width() - Widest - 40 - 1));
  PlaceControls();
}

// Moving down stops at the last field row, which keeps fields above the groups row. A row without
// a field has all three buttons disabled.
void TFieldsGrid::UpdateAllFieldsButtons()
{
  const int Row = currentRow();
  const int32_t id = RowField(Row);
  DelFieldBtn->setEnabled(id != 0 && !Undeletable(id));
  MoveUpBtn->setEnabled(id != 0 && Row > 0);
  MoveDownBtn->setEnabled(id != 0 && Row < FieldRowCount() - 1);
}

// A row that is only partly visible counts as in view; one of zero height does not.
bool TFieldsGrid::RowInView(int Row) const
{
  if (Row < 0 || Row >= rowCount())
    return false;
  const QRect Cell = visualRect(model()->index(Row, 1));
  return Cell.isValid() && Cell.height() > 0 && Cell.bottom() >= 0 && Cell.top() < viewport()->height();
}

// Works out the place and visibility of each control from scratch, so it can be called at any time
// and repeated. It has to follow whatever moves cells, changes the current row, or fills or
// empties a phone or address.
void TFieldsGrid::PlaceControls()
{
  const int Current = currentRow();
  const int Height = DefaultRowHeight();
  // The row buttons at the right of the current field row.
  int ButtonsWidth = 0;
  if (!FReadOnly && Current >= 0 && Current != GroupsRow() && RowInView(Current))
  {
    // The buttons are one default row high and stay at the top of taller rows: for an address 80
    // pixels high and a default of 26, the offset is (26 - 26) / 2 = 0.
    const QRect Cell = visualRect(model()->index(Current, 1));
    const int Width = FieldsBtnPan->sizeHint().width();
    FieldsBtnPan->setGeometry(Cell.right() - Width, Cell.top() + (std::min(Cell.height(), Height) - Height) / 2, Width,
                              Height);
    FieldsBtnPan->show();
    FieldsBtnPan->raise();
    ButtonsWidth = Width;
  }
  else
    FieldsBtnPan->hide();
  for (int Row = 0; Row < int(FRows.size()); ++Row)
  {
    TRow& Info = FRows[size_t(Row)];
    const QRect Cell = visualRect(model()->index(Row, 1));
    const bool InView = RowInView(Row);
    // Only the current row gives up room for the row buttons; in other rows the controls reach the
    // cell's right edge.
    const int Right = Cell.right() - (Row == Current ? ButtonsWidth : 0);
    if (Info.Overlay && Info.Overlay->parent())
    {
      const bool Shows = InView && (Row == Current);
      Info.Overlay->setGeometry(Cell.left() + 8, Cell.top() + 2, Right - 9 - Cell.left() - 8, Height - 2);
      Info.Overlay->setVisible(Shows);
    }
    QWidget* Control = Info.Control;
    if (!Control)
      continue;
    switch (Info.Kind)
    {
    case ftDate:
    {
      // The frame starts after the width of a sample date with a two-digit day and month, so that
      // the date painted or typed in the cell stays visible to its left.
      const int Left = Cell.left() + fontMetrics().horizontalAdvance(FormatContactDate(TDateTime::FromQDate(QDate(2000, 12, 28)))) +
                       SPix(this, 4 + 14 + EditorOffset);
      Control->setGeometry(Left, Cell.top() + (Cell.height() - Control->sizeHint().height()) / 2,
                           std::max(0, Right - Left), Control->sizeHint().height());
      break;
    }
    case ftCheckBox:
      Control->setGeometry(Cell.left() + SPix(this, EditorOffset) + 2, Cell.top(), Cell.height(), Cell.height());
      break;
    case ftComboBox:
    {
      // The box is as wide as its longest entry plus 36, but no wider than the room left. A
      // longest entry of 120 gives 156, or 140 if only 140 pixels are free.
      int Widest = 0;
      auto* List = static_cast<QComboBox*>(Control);
      for (int i = 0; i < List->count(); ++i)
        Widest = std::max(Widest, fontMetrics().horizontalAdvance(List->itemText(i)));
      const int ComboHeight = std::min(Cell.height(), List->sizeHint().height());
      Control->setGeometry(Cell.left(), Cell.top() + (Cell.height() - ComboHeight) / 2,
                           std::min(Widest + 36, std::max(0, Right - Cell.left())), ComboHeight);
      break;
    }
    case ftCheckList:
      Control->setGeometry(Right - Cell.height() + 1, Cell.top(), Cell.height(), Cell.height());
      break;
    case ftPhone:
    {
      // The dial button also hides while the number is empty, so this case skips the shared
      // setVisible below, which looks only at whether the row is in view.
      const int Side = Cell.height() - 4;
      Control->setGeometry(Cell.right() - ButtonsWidth - Side, Cell.top() + 2, Side, Side);
      Control->setVisible(InView && !item(Row, 1)->text().isEmpty());
      continue;
    }
    case ftAddress:
    {
      auto* Nested = static_cast<QTableWidget*>(Control);
      Control->setGeometry(Cell.left(), Cell.top(), Cell.width(), Cell.height());
      Nested->setColumnWidth(0, Cell.width());
      // The nested grid covers the whole cell, so the map button has to be raised above it. It
      // shows once at least one part holds more than blanks.
      if (QPushButton* Map = Info.MapBtn)
      {
        QStringList Parts;
        for (int Part = 0; Part < Nested->rowCount(); ++Part)
          Parts << Nested->item(Part, 0)->text();
        const int Side = Height;
        Map->setGeometry(Cell.right() - Side - (Row == Current && !FReadOnly ? ButtonsWidth : 0), Cell.top(), Side, Side);
        Map->setVisible(InView && !Parts.join(QString()).trimmed().isEmpty());
        Map->raise();
      }
      break;
    }
    default:
      break;
    }
    Control->setVisible(InView);
  }
  if (FGroupsRow && RowInView(GroupsRow()))
  {
    const QRect Cell = visualRect(model()->index(GroupsRow(), 1));
    const int Side = Cell.height() - 4;
    MembershAllBtn->setGeometry(Cell.right() - Side - 2, Cell.top() + 2, Side, Side);
    MembershAllBtn->show();
  }
  else
    MembershAllBtn->hide();
  // An editor whose row scrolls out of view is hidden, not closed, so editing goes on when the row
  // comes back.
  if (FEditor)
    FEditor->setVisible(RowInView(FEditorRow));
}

// OnCurrentChanged stops early while the grid is hidden, so the current row's editor is opened
// here. Passing the same row twice skips the steps meant for a real change of row. The timer lets
// the showing finish first.
void TFieldsGrid::showEvent(QShowEvent* event)
{
  QTableWidget::showEvent(event);
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && currentRow() >= 0)
      OnCurrentChanged(currentRow(), currentRow());
  });
}

void TFieldsGrid::resizeEvent(QResizeEvent* event)
{
  QTableWidget::resizeEvent(event);
  SetWidths();
}

void TFieldsGrid::scrollContentsBy(int dx, int dy)
{
  QTableWidget::scrollContentsBy(dx, dy);
  PlaceControls();
}

// ---------------------------------------------------------------------------------------------
// Selecting and editing

bool TFieldsGrid::IsEditingRow(int Row) const
{
  // Tells whether the row may have an in-place editor, not whether one is open now.
  return !FReadOnly && (RowKind(Row) == ftDate || RowKind(Row) == ftPhone) && RowField(Row) != 0;
}

void TFieldsGrid::CloseEditor()
{
  // The fields are cleared before closeEditor, so that whatever closing sets off finds no open
  // editor.
  QLineEdit* Editor = FEditor;
  FEditor = nullptr;
  FEditorRow = -1;
  if (!Editor)
    return;
  // What was typed is in the cell already; the editor only goes.
  closeEditor(Editor, QAbstractItemDelegate::NoHint);
}

void TFieldsGrid::StartEditing()
{
  const int Row = currentRow();
  if (!IsEditingRow(Row))
    return;
  // An editor already open on the row is closed and made again, which fills it from the cell and
  // selects the whole text.
  if (FEditorRow == Row)
    CloseEditor();
  setCurrentCell(Row, 1);
  edit(model()->index(Row, 1));
}

void TFieldsGrid::SelectRow(int Row)
{
  if (Row >= 0 && Row < rowCount())
    setCurrentCell(Row, 1);
}

// Ends the work on the row left behind and opens the editor that fits the new one. It is reached
// from currentCellChanged and, with both arguments equal, from showEvent, so steps for a real
// change compare the two rows.
void TFieldsGrid::OnCurrentChanged(int Row, int Previous)
{
  if (Previous != Row)
    CloseEditor();
  // The other address blocks stop opening part editors while they are not current; the block being
  // entered gets its triggers back further down.
  if (Row != Previous)
    for (int Other = 0; Other < int(FRows.size()); ++Other)
      if (QTableWidget* Nested = Parts(Other); Nested && Other != Row)
        Nested->setEditTriggers(QAbstractItemView::NoEditTriggers);
  if (Row < 0)
    return;
  // The name cell passes the selection on to the value. setCurrentCell emits the signal again at
  // once, so this method runs a second time, with Row equal to Previous, before the call returns.
  if (currentColumn() == 0 && Row != Previous)
    setCurrentCell(Row, 1);
  // A grid on a page not shown takes no focus; its row's editor comes when it shows.
  if (!isVisible())
  {
    UpdateAllFieldsButtons();
    return;
  }
  const TFieldType Kind = RowKind(Row);
  if (QTableWidget* Nested = Parts(Row))
  {
    Nested->setEditTriggers(FReadOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
    // Coming from below, the last part; else the first; its text selected.
    const int Part = Previous > Row ? Nested->rowCount() - 1 : 0;
    Nested->setFocus();
    Nested->setCurrentCell(Part, 0);
    if (!FReadOnly)
      Nested->edit(Nested->currentIndex());
  }
  else if (IsTextKind(Kind) && RowField(Row) != 0)
  {
    // Other rows' overlays are retired before this one opens and takes the focus.
    FlushTEFs(Row);
    CreateTEFForRow(Row);
  }
  else if (QPushButton* List = CheckListButton(Row); List && List->isEnabled())
  {
    // Space on the focused button opens the list, as a click does.
    List->setFocus();
  }
  else if (IsEditingRow(Row))
    QTimer::singleShot(0, this, [this, Row] {
      // By the time the timer runs, the user may have moved on or an editor may be open already.
      if (currentRow() == Row && !FEditor)
        StartEditing();
    });
  UpdateAllFieldsButtons();
  PlaceControls();
  viewport()->update();
}

// The way in for text typed in the in-place editor and for yes/no switching. It cleans the text,
// brings the cell, date frame and editor into line under FSetting, then emits ValueEdited once.
// Address and check-list rows are refused because they report changes by other signals.
void TFieldsGrid::CellEdited(int Row, const QString& Text)
{
  if (FSetting || Row < 0 || Row >= FieldRowCount() || RowKind(Row) == ftAddress || RowKind(Row) == ftCheckList)
    return;
  const QString Clean = BlankControls(Text);
  FSetting = true;
  item(Row, 1)->setText(Clean);
  item(Row, 1)->setData(Qt::UserRole, Clean);
  if (TDateFieldFrame* Frame = DateFrame(Row))
    Frame->SetTextDate(Clean);
  if (FEditor && FEditorRow == Row && FEditor->text() != Clean)
    FEditor->setText(Clean);
  FSetting = false;
  emit ValueEdited(Row, RowField(Row), Clean);
  UpdateAllFieldsButtons();
  PlaceControls();
  viewport()->update();
}

// An overlay may be missing, parked without a parent, or still attached. A parked one is attached
// again with its text, which SetValue kept up to date meanwhile; a missing one is made from the
// cell's text. The row has to be valid.
void TFieldsGrid::CreateTEFForRow(int Row)
{
  TRow& Info = FRows[size_t(Row)];
  if (Info.Overlay)
  {
    if (!Info.Overlay->parent())
      Info.Overlay->setParent(viewport());
  }
  else
  {
    auto* Editor = new TTagEditFrame(viewport());
    Editor->setObjectName(QStringLiteral("AllTEF%1").arg(Info.idField));
    Editor->setFrameShape(QFrame::NoFrame);
    Editor->SetDB(FDB);
    Editor->SetWantTabs(true);
    Editor->SetText(item(Row, 1)->text());
    const int32_t id = Info.idField;
    Editor->OnKeyDown = [this, id](QObject*, int& Key, Qt::KeyboardModifiers Shift) {
      OverlayKey(RowOfField(id), Key, Shift);
    };
    // A one-line editor hands Tab to the window's focus chain before its key handler sees it.
    Editor->RichViewEdit->installEventFilter(this);
    // A document also reports formatting changes, so the text is compared with the cell and only a
    // real difference is sent on. The connection follows SetText, so the first fill is not
    // reported.
    connect(Editor->RichViewEdit->document(), &QTextDocument::contentsChanged, this, [this, id] {
      const int At = RowOfField(id);
      TTagEditFrame* Own = Overlay(At);
      if (FSetting || !Own)
        return;
      const QString Text = Own->GetText();
      if (Text == item(At, 1)->text())
        return;
      item(At, 1)->setText(Text);
      item(At, 1)->setData(Qt::UserRole, Text);
      emit ValueEdited(At, id, Text);
    });
    connect(Editor, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& Tag) { emit TagTyped(Tag); });
    Info.Overlay = Editor;
  }
  Info.Overlay->RichViewEdit->setReadOnly(FReadOnly);
  PlaceControls();
  Info.Overlay->show();
  Info.Overlay->raise();
  Info.Overlay->RichViewEdit->setFocus();
  Info.Overlay->RichViewEdit->selectAll();
}

// Overlays are retired in two steps: one pass hides and detaches, the next deletes. Going from row
// 1 to 2 to 3 over text rows parks the overlay of 1 on entering 2, then deletes it and parks that
// of 2 on entering 3.
void TFieldsGrid::FlushTEFs(int KeepRow)
{
  for (int Row = 0; Row < int(FRows.size()); ++Row)
  {
    TRow& Info = FRows[size_t(Row)];
    if (Row == KeepRow || !Info.Overlay)
      continue;
    if (Info.Overlay->parent())
    {
      // The grid takes the focus first: a focused editor leaving its parent would pass the
      // focus on along the window's chain.
      if (Info.Overlay->isAncestorOf(QApplication::focusWidget()))
        setFocus();
      // Kept for a moment: the key or click that moved on may still be on its way to it.
      Info.Overlay->hide();
      Info.Overlay->setParent(nullptr);
    }
    else
    {
      delete Info.Overlay.data();
      Info.Overlay = nullptr;
    }
  }
}

// Swaps a field row with the one Step away and keeps it selected. The FRows entries are swapped
// too, so controls and overlays travel with their field. A target outside the field rows is
// ignored, which holds the groups row last.
void TFieldsGrid::MoveRow(int Row, int Step)
{
  const int Other = Row + Step;
  if (RowField(Row) == 0 || Other < 0 || Other >= FieldRowCount())
    return;
  CloseEditor();
  FSetting = true;
  for (int Column = 0; Column < 2; ++Column)
  {
    // takeItem hands the cell over to the caller. Without it, setItem would delete the item
    // already in that place.
    QTableWidgetItem* A = takeItem(Row, Column);
    QTableWidgetItem* B = takeItem(Other, Column);
    setItem(Row, Column, B);
    setItem(Other, Column, A);
  }
  std::swap(FRows[size_t(Row)], FRows[size_t(Other)]);
  FSetting = false;
  // An address block can be taller than its neighbour, so both heights are worked out again for
  // their new places.
  UpdateRowHeight(Row);
  UpdateRowHeight(Other);
  SelectRow(Other);
  emit RowsMoved(Row, Other);
  UpdateAllFieldsButtons();
  PlaceControls();
}

void TFieldsGrid::SetPlaceholders(const QString& Name, const QString& Value)
{
  FNamePlaceholder = Name;
  FValuePlaceholder = Value;
  viewport()->update();
}

// Gives a hint only for an empty cell of a field row. It is left out where a control or visible
// overlay covers the value, and in the focused current cell.
QString TFieldsGrid::Placeholder(int Row, int Column) const
{
  if (Row < 0 || Row >= FieldRowCount() || RowField(Row) == 0 || !item(Row, Column))
    return QString();
  const TFieldType Kind = RowKind(Row);
  if (Column == 1 && (Kind == ftCheckList || Kind == ftCheckBox || Kind == ftAddress || Combo(Row) ||
                      (Overlay(Row) && Overlay(Row)->isVisible())))
    return QString();
  if (!item(Row, Column)->text().isEmpty() || (hasFocus() && Row == currentRow() && Column == currentColumn()))
    return QString();
  return Column == 0 ? FNamePlaceholder : FValuePlaceholder;
}

// Returns true only if the list was edited and the value really changed. SetValue emits nothing,
// so the caller has to act on the result.
bool TFieldsGrid::EditCheckListRow(int Row, const QString& Name, const QStringList& Items)
{
  QString Values = Value(Row);
  if (FReadOnly || !EditCheckList(this, Name, WriteCommaList(Items, QStringLiteral(",")), Values) ||
      Values == Value(Row))
    return false;
  SetValue(Row, Values);
  return true;
}

// A yes/no row goes to yes only from exactly the no text; any other text goes to no. It is
// reported through CellEdited, a check box through its toggled signal.
void TFieldsGrid::SwitchRow(int Row)
{
  if (FReadOnly || Row < 0 || Row >= FieldRowCount())
    return;
  const TRow& Info = FRows[size_t(Row)];
  if (Info.Kind == ftYesNo)
  {
    const QString Now = item(Row, 1)->text();
    const QString Next = Now == NoText(Info.ValueTexts) ? YesText(Info.ValueTexts) : NoText(Info.ValueTexts);
    CellEdited(Row, Next);
  }
  else if (Info.Kind == ftCheckBox && CheckBox(Row) && CheckBox(Row)->isEnabled())
    CheckBox(Row)->toggle();
}

QString TFieldsGrid::DateHint()
{
  return DefaultFormatSettings().ShortDateFormat;
}

// ---------------------------------------------------------------------------------------------
// Keys

void TFieldsGrid::LeaveForRow(int Row)
{
  if (Row < 0 || Row >= rowCount())
    return;
  // The grid takes the focus before the selection moves, so that an editor being hidden does not
  // pass it on along the window's chain.
  setFocus();
  SelectRow(Row);
  const TFieldType Kind = RowKind(Row);
  // Text rows and address blocks have just given the focus to their own editors in
  // OnCurrentChanged; taking it back here would interrupt typing.
  if (!(IsTextKind(Kind) && RowField(Row) != 0) && Kind != ftAddress)
    setFocus();
}

bool TFieldsGrid::event(QEvent* event)
{
  // Tab walks the rows; the window's chain takes over at the ends.
  if (event->type() == QEvent::KeyPress)
    if (const auto* Key = static_cast<QKeyEvent*>(event); Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab)
    {
      // Going back can arrive as Backtab or as Tab with Shift. It is caught here because
      // QWidget::event would use Tab to change the focus before keyPressEvent saw it.
      TabKey(Key->key() == Qt::Key_Tab && !(Key->modifiers() & Qt::ShiftModifier));
      return true;
    }
  return QTableWidget::event(event);
}

void TFieldsGrid::TabKey(bool next)
{
  const int Row = currentRow();
  // With no rows at all the comparison is -1 >= -1, so an empty grid lets Tab straight through.
  // With rows but none current, Tab forward goes to row 0.
  if (next && Row >= rowCount() - 1)
  {
    // The groups button is visible only while its row is in view, so the last row is scrolled in
    // and the controls placed before it is tested as the next stop.
    scrollTo(currentIndex());
    PlaceControls();
    if (MembershAllBtn->isVisible() && MembershAllBtn->isEnabled())
      MembershAllBtn->setFocus(Qt::TabFocusReason);
    else
      emit TabPastEnd(false);
    return;
  }
  if (!next && Row <= 0)
  {
    emit TabPastEnd(true);
    return;
  }
  LeaveForRow(Row + (next ? 1 : -1));
}

// Besides the grid's own keys, the event filter sends Enter and Tab from the in-place editor and
// the check-list button's keys here, so they step through rows in the same way.
void TFieldsGrid::keyPressEvent(QKeyEvent* event)
{
  const int Row = currentRow();
  const bool Plain = event->modifiers() == Qt::NoModifier;
  switch (event->key())
  {
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
    TabKey(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Ctrl+Enter is the window's: it stores the item.
    if (event->modifiers() & Qt::ControlModifier)
    {
      event->ignore();
      return;
    }
    // On the last row Enter is used up without moving.
    if (Row + 1 < rowCount())
      LeaveForRow(Row + 1);
    return;
  case Qt::Key_End:
    if (Plain && IsEditingRow(Row))
    {
      StartEditing();
      return;
    }
    break;
  case Qt::Key_Space:
    if (Plain && (RowKind(Row) == ftYesNo || RowKind(Row) == ftCheckBox))
    {
      SwitchRow(Row);
      return;
    }
    break;
  default:
    break;
  }
  QTableWidget::keyPressEvent(event);
}

void TFieldsGrid::keyReleaseEvent(QKeyEvent* event)
{
  QTableWidget::keyReleaseEvent(event);
  const int Row = currentRow();
  if (currentColumn() == 1 && RowKind(Row) == ftDate && RowField(Row) != 0)
  {
    const QRect Cell = visualRect(currentIndex());
    QToolTip::showText(viewport()->mapToGlobal(Cell.bottomLeft()), DateHint(), viewport());
  }
}

// Turns a key in a text overlay into a target row: -1 means no move and -2 means upwards out of
// the first row. Key is set to 0 when it is used up, and for Tab in any case. In a grid of 4 rows,
// Down on row 3 gives target 3 and is swallowed without a move.
bool TFieldsGrid::OverlayKey(int Row, int& Key, Qt::KeyboardModifiers Shift)
{
  if (Row < 0)
    return false;
  int Target = -1;
  const bool Plain = Shift == Qt::NoModifier;
  if (Plain && (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Down || Key == Qt::Key_Tab))
    Target = std::min(Row + 1, rowCount() - 1);
  else if ((Plain && Key == Qt::Key_Up) || Key == Qt::Key_Backtab || (Key == Qt::Key_Tab && Shift == Qt::ShiftModifier))
    Target = Row > 0 ? Row - 1 : -2;
  else if (Plain && Key == Qt::Key_PageUp)
    Target = 0;
  else if (Plain && Key == Qt::Key_PageDown)
    Target = rowCount() - 1;
  if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab)
    Key = 0;
  if (Target == -1)
    return false;
  Key = 0;
  if (Target == -2)
  {
    setFocus();
    return true;
  }
  // The move hides and detaches the overlay whose key handler is still running, so it waits until
  // that handler has returned.
  if (Target != Row)
    QTimer::singleShot(0, this, [this, Target] { LeaveForRow(Target); });
  return true;
}

// Decides whether a key moves within the address block or leaves it, and returns true when it is
// used up. In a block on row 2 with parts 0 to 3, Down on part 1 is left to the nested grid, while
// Down on part 3 goes to row 3.
bool TFieldsGrid::PartsKey(QTableWidget& Nested, QKeyEvent& Key)
{
  const int Owner = PartsOwner(&Nested);
  const int Part = Nested.currentRow();
  const bool Last = Part == Nested.rowCount() - 1;
  const bool First = Part == 0;
  const bool Plain = Key.modifiers() == Qt::NoModifier;
  int Target = -1;
  switch (Key.key())
  {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (!Last)
    {
      Nested.setCurrentCell(Part + 1, 0);
      if (!FReadOnly)
        Nested.edit(Nested.currentIndex());
      return true;
    }
    Target = Owner + 1;
    break;
  case Qt::Key_Down:
    Target = Last ? Owner + 1 : -1;
    break;
  case Qt::Key_Tab:
    Target = Last && Plain ? Owner + 1 : -1;
    if (!Last)
    {
      Nested.setCurrentCell(Part + 1, 0);
      return true;
    }
    break;
  case Qt::Key_Up:
    Target = First ? Owner - 1 : -1;
    break;
  case Qt::Key_Backtab:
    Target = First ? Owner - 1 : -1;
    if (!First)
    {
      Nested.setCurrentCell(Part - 1, 0);
      return true;
    }
    break;
  case Qt::Key_PageUp:
    Target = 0;
    break;
  case Qt::Key_PageDown:
    Target = rowCount() - 1;
    break;
  default:
    return false;
  }
  // No row to go to: Enter and Tab are still swallowed, while the arrows and Backtab go back to
  // the nested grid for its usual handling.
  if (Target < 0 || Target >= rowCount())
    return Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter || Key.key() == Qt::Key_Tab;
  setFocus();
  LeaveForRow(Target);
  return true;
}

// Sees the events of the row editors, nested grids and check-list buttons before they do; true
// keeps an event from its target. The order matters: Ctrl+Enter is taken out first, then Tab in an
// overlay, and only then the keys of each kind of widget.
bool TFieldsGrid::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::KeyPress)
  {
    auto* Key = static_cast<QKeyEvent*>(event);
    // Ctrl+Enter in a row's editor goes to the window, which stores the item; the editors would
    // take it as a line break or a step to the next row.
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && (Key->modifiers() & Qt::ControlModifier) &&
        window() != this)
    {
      QCoreApplication::sendEvent(window(), Key);
      return true;
    }
    if (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab)
      for (int Row = 0; Row < int(FRows.size()); ++Row)
        if (TTagEditFrame* Own = FRows[size_t(Row)].Overlay; Own && watched == Own->RichViewEdit)
        {
          // OverlayKey may change the key it is given, so it gets a copy. Its result is not
          // needed, since Tab is kept from the overlay either way.
          int Code = Key->key();
          OverlayKey(Row, Code, Key->modifiers());
          return true;
        }
    if (auto* Edit = qobject_cast<QLineEdit*>(watched))
    {
      const bool Plain = Key->modifiers() == Qt::NoModifier;
      // With the whole text selected, Right only drops the selection.
      if (Plain && Key->key() == Qt::Key_Right && Edit->hasSelectedText() && Edit->selectedText() == Edit->text())
      {
        Edit->deselect();
        Edit->end(false);
        return true;
      }
      // End does not move the cursor here: StartEditing replaces the editor by a new one with the
      // whole text selected.
      if (Plain && Key->key() == Qt::Key_End && watched == FEditor)
      {
        StartEditing();
        return true;
      }
      // The keys that leave a cell reach the grid from the editor of a date or phone row.
      if (watched == FEditor && (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter ||
                                 Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab))
      {
        keyPressEvent(Key);
        return true;
      }
      // A part's editor: the parts' grid decides.
      for (QWidget* Up = Edit->parentWidget(); Up; Up = Up->parentWidget())
        if (auto* Nested = qobject_cast<QTableWidget*>(Up); Nested && Nested != this)
        {
          if (PartsKey(*Nested, *Key))
            return true;
          break;
        }
    }
    else if (auto* Nested = qobject_cast<QTableWidget*>(watched); Nested && Nested != this && PartsKey(*Nested, *Key))
      return true;
    else if (auto* Button = qobject_cast<QPushButton*>(watched); Button && Button->objectName() == "CheckListBtn")
      switch (Key->key())
      {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // The grid takes the focus back from the button before it handles the key, so that the
        // step starts from the grid.
        setFocus();
        if (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab)
          TabKey(Key->key() == Qt::Key_Tab && !(Key->modifiers() & Qt::ShiftModifier));
        else
          keyPressEvent(Key);
        return true;
      default:
        break;
      }
  }
  if (event->type() == QEvent::FocusIn)
    if (auto* Nested = qobject_cast<QTableWidget*>(watched); Nested && Nested != this)
      // A block entered by a click or a key makes its row the current one, with its buttons.
      if (const int Owner = PartsOwner(Nested); Owner >= 0 && Owner != currentRow())
      {
        // Making the row current runs OnCurrentChanged, which picks the first or last part itself.
        // The part that was current is remembered and put back afterwards.
        const int Part = Nested->currentRow();
        setCurrentCell(Owner, 1);
        if (Part >= 0)
          Nested->setCurrentCell(Part, 0);
      }
  if (event->type() == QEvent::Wheel)
    if (auto* Nested = qobject_cast<QTableWidget*>(watched->parent()); Nested && Nested != this &&
                                                                          watched == Nested->viewport())
    {
      // The parts' grid has no scroll bar of its own: the wheel past its first or last part
      // moves the main grid's row.
      const int Owner = PartsOwner(Nested);
      const bool Down = static_cast<QWheelEvent*>(event)->angleDelta().y() < 0;
      const int Part = Nested->currentRow();
      // In a block of 3 parts, a turn down leaves only from part 2 and a turn up only from part 0.
      // In between, the wheel event is used up without any movement.
      if (Owner >= 0 && (Down ? Part >= Nested->rowCount() - 1 : Part <= 0))
      {
        const int Target = Owner + (Down ? 1 : -1);
        if (Target >= 0 && Target < rowCount())
          LeaveForRow(Target);
      }
      return true;
    }
  if (event->type() == QEvent::ChildAdded && qobject_cast<QTableWidget*>(watched))
    if (auto* Child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
      Child->installEventFilter(this);
  return QTableWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Mouse and links

QString TFieldsGrid::RowLinkText(int Row) const
{
  return TagTextToText(item(Row, 1) ? item(Row, 1)->text() : QString()).trimmed();
}

// Looks for a link under the pointer in two steps: first the whole value read as one URL, then,
// for text rows, a link tag inside it. An empty result means no link; rows covered by a control
// and the groups row give none.
QString TFieldsGrid::GetLinkURL(int Column, int Row, const QPoint& Pos) const
{
  if (Column != 1 || Row < 0 || Row >= FieldRowCount())
    return QString();
  const TFieldType Kind = RowKind(Row);
  if (Kind == ftAddress || Kind == ftCheckBox || Kind == ftComboBox || Kind == ftCheckList)
    return QString();
  const QRect Cell = visualRect(model()->index(Row, 1));
  const QString Text = item(Row, 1)->text();
  const QString Plain = RowLinkText(Row);
  const int TextLeft = Cell.left() + SPix(this, ValueIndent);
  // Only the width of the text counts as the link, not the rest of the cell. With text starting at
  // 152 and 90 pixels wide, x from 152 to 242 hits it.
  if (Pos.x() >= TextLeft && Pos.x() <= TextLeft + fontMetrics().horizontalAdvance(Plain))
    if (const QString Url = ConvertToURL(Plain, false); !Url.isEmpty())
      return Url;
  if (!IsTextKind(Kind))
    return QString();
  // GetTagTextURL needs a painter with the grid's font, and a widget cannot be painted on outside
  // its paint event, so a one-pixel image stands in.
  QImage Canvas(1, 1, QImage::Format_ARGB32);
  QPainter Painter(&Canvas);
  Painter.setFont(font());
  return GetTagTextURL(Painter, Text, Cell.adjusted(SPix(this, ValueIndent), 0, 0, 0), 0, Pos.x(), Pos.y(), OneLine);
}

void TFieldsGrid::mousePressEvent(QMouseEvent* event)
{
  const QModelIndex Index = indexAt(event->position().toPoint());
  FDragging = false;
  // A row can be dragged only by its name cell, with the left button and while editing is allowed.
  // A value of -1 means that no drag can begin from this press.
  FDragRow = event->button() == Qt::LeftButton && !FReadOnly && Index.isValid() && Index.column() == 0 &&
                 RowField(Index.row()) != 0
               ? Index.row()
               : -1;
  FDragStart = event->position().toPoint();
  QTableWidget::mousePressEvent(event);
}

void TFieldsGrid::mouseMoveEvent(QMouseEvent* event)
{
  if (FDragRow >= 0 && (event->buttons() & Qt::LeftButton))
  {
    // The pointer has to travel the system's drag distance first, so a slightly shaky click does
    // not reorder rows.
    if (!FDragging &&
        (event->position().toPoint() - FDragStart).manhattanLength() >= QApplication::startDragDistance())
    {
      FDragging = true;
      viewport()->setCursor(Qt::SizeVerCursor);
    }
    // The base class does not see moves during a drag, otherwise it could change the selection
    // under the pointer.
    if (FDragging)
      return;
  }
  QTableWidget::mouseMoveEvent(event);
  const QPoint Pos = event->position().toPoint();
  const QModelIndex Index = indexAt(Pos);
  // Outside the cells the index is invalid and gives column and row -1, for which GetLinkURL
  // answers with an empty text.
  const QString Url = GetLinkURL(Index.column(), Index.row(), Pos);
  if (!Url.isEmpty())
  {
    viewport()->setCursor(Qt::PointingHandCursor);
    QString Hint;
    if (FDB && IsURLInDB(Url, *FDB))
      Hint = GetItemText(*FDB, Url).section(u'\n', 0, 0).trimmed() + QStringLiteral("\r\n\r\n  ") +
             GetLangStr(LinkItemText);
    else
      Hint = Url + QStringLiteral("\r\n\r\n  ") + GetLangStr(LinkText);
    QToolTip::showText(event->globalPosition().toPoint() + QPoint(8, font().pointSize() + 8), Hint, viewport());
    return;
  }
  viewport()->unsetCursor();
  if (Index.column() == 1 && RowKind(Index.row()) == ftDate && RowField(Index.row()) != 0)
    QToolTip::showText(viewport()->mapToGlobal(visualRect(Index).bottomLeft()), DateHint(), viewport());
  else
    QToolTip::hideText();
}

void TFieldsGrid::mouseReleaseEvent(QMouseEvent* event)
{
  const QPoint Pos = event->position().toPoint();
  if (FDragging && event->button() == Qt::LeftButton)
  {
    FDragging = false;
    viewport()->unsetCursor();
    // Above the first row the first, below the field rows (the groups row too) the last.
    int Target = rowAt(Pos.y());
    if (Target < 0)
      Target = Pos.y() < 0 ? 0 : FieldRowCount() - 1;
    Target = std::clamp(Target, 0, FieldRowCount() - 1);
    // The row travels one step at a time, so the rows it passes shift by one and keep their order.
    // From 4 to 1 it swaps with 3, 2 and 1 in turn, and RowsMoved is sent for each step.
    for (int Row = FDragRow; Row != Target; Row += Row < Target ? 1 : -1)
      MoveRow(Row, Row < Target ? 1 : -1);
    FDragRow = -1;
    return;
  }
  FDragRow = -1;
  const QModelIndex Index = indexAt(Pos);
  const int Before = currentRow();
  QTableWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !Index.isValid())
    return;
  // A click on a link ends here, so it does not also reach the switching of the row below.
  if (const QString Url = GetLinkURL(Index.column(), Index.row(), Pos); !Url.isEmpty())
  {
    emit LinkClicked(Url, Index.row());
    return;
  }
  if (Index.column() == 0)
    SelectRow(Index.row());
  // A click on the current yes/no or check-box row switches it as Space does.
  if (Index.row() == Before)
    SwitchRow(Index.row());
  UpdateAllFieldsButtons();
  viewport()->update();
}

// On the name it copies the row's value without tags; on the value it opens a link. Date and phone
// rows are left to the base class, because a double click there belongs to their editor.
void TFieldsGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
  const QModelIndex Index = indexAt(event->position().toPoint());
  if (Index.isValid() && Index.row() < FieldRowCount())
  {
    const QString Plain = RowLinkText(Index.row());
    if (Index.column() == 0)
    {
      CopyToClipboard(Plain);
      return;
    }
    if (const QString Url = ConvertToURL(Plain, false); !Url.isEmpty() && !IsEditingRow(Index.row()))
    {
      emit LinkClicked(Url, Index.row());
      return;
    }
  }
  QTableWidget::mouseDoubleClickEvent(event);
}
