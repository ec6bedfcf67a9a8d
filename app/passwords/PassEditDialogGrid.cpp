/*
 * Keeps the entry's values in the cells of a table and edits them there, leaving the entry object
 * itself untouched. A row's first cell carries the field's id and its second the value, both under
 * Qt::UserRole, so rows are matched to fields by id and not by position. BuildRows fills the grid
 * and RefreshRowIndexes caches the special rows, on which display, placement, editing and link
 * detection then branch. FieldsSelectCell releases the previous in-place editor, whose text
 * returns to its cell through TEFChange and FieldsSetEditText, and lays a new one over the title
 * or user name. Those cached indexes must be refreshed whenever rows are rebuilt.
 */
#include "app/passwords/PassEditDialog.h"

#include "app/shell/ModuleHost.h"
#include "controls/SelIconDialog.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Shell.h"
#include "foundation/db/DB.h"
#include "platform/firebird/FbSQL.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/text/DrawText.h"
#include "model/items/UndoStack.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "richtext/LinkOpener.h"
#include "richtext/Links.h"
#include "richtext/TagTextDocument.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/dialogs/MembershDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

// The entry editor's grid of fields: a row per field, its cells, the companions beside them and
// editing in place.

namespace
{
constexpr int GroupsText = /*lang*/ 233;
// The count is fixed, so a masked cell does not tell how long its value is.
const QString Bullets = QString(10, QChar(0x2022));
// Control characters typed or pasted into a cell become blanks.
QString BlankControls(QString text)
{
  // One blank per character keeps the length: a pasted CR LF pair turns into two blanks. A tab is
  // replaced as well.
  for (QChar& c : text)
    if (c.unicode() < 32)
      c = u' ';
  return text;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows

TPassEntry& TPassEditDialog::Entry() const
{
  // Item 0 is taken without a check, so FPassEntries must already hold the entry when this is
  // called.
  return *FPassEntries->Items(0);
}

int TPassEditDialog::RowCount() const
{
  return PersonalSG->rowCount();
}

TPassEntryField* TPassEditDialog::RowField(int row) const
{
  // Callers pass -1 (no current row) and -2 (a field without a row) freely; both end here as null.
  if (row < 0 || row >= RowCount() || !FFields)
    return nullptr;
  const QTableWidgetItem* item = PersonalSG->item(row, 0);
  // The membership row stores no id, so its variant is invalid and the row yields null. Callers
  // use that null to leave the row out.
  const QVariant id = item ? item->data(Qt::UserRole) : QVariant();
  return id.isValid() ? FFields->FindField(id.toInt()) : nullptr;
}

int TPassEditDialog::FieldRow(int32_t idField) const
{
  for (int row = 0; row < RowCount(); ++row)
    if (const TPassEntryField* field = RowField(row); field && field->GetidField() == idField)
      return row;
  // Not -1, because the grid reports -1 when no row is current: a test such as FTitleRow ==
  // current would then match a field that has no row.
  return -2;
}

QString TPassEditDialog::RowName(int row) const
{
  const QTableWidgetItem* item = PersonalSG->item(row, 0);
  return item ? item->text() : QString();
}

QString TPassEditDialog::RowValue(int row) const
{
  // While the editor is open the cell may lag behind it, since typed text reaches the cell only
  // through TEFChange.
  if (row == FRowEditorRow && FRowEditor)
    return FRowEditor->GetText();
  const QTableWidgetItem* item = PersonalSG->item(row, 1);
  return item ? item->data(Qt::UserRole).toString() : QString();
}

QString TPassEditDialog::RowDisplayText(int row) const
{
  const QString value = RowValue(row);
  if (row == FMembershRow)
    return value;
  const TPassEntryField* field = RowField(row);
  // An empty masked value stays blank instead of showing bullets, so the user can see that nothing
  // is stored.
  if (field && field->GetMasked() && !Revealed(field->GetidField()) && !value.isEmpty())
    return Bullets;
  return row == FTitleRow ? TagTextToText(value) : value;
}

void TPassEditDialog::SelectRow(int row)
{
  PersonalSG->setCurrentCell(row, 1);
}

// A null field makes the membership row: it gets the group caption, no id, and cells that cannot
// be edited.
int TPassEditDialog::AddRow(int at, TPassEntryField* field, const QString& value)
{
  PersonalSG->insertRow(at);
  auto* name = new QTableWidgetItem(field ? field->GetName() : GetLangStr(GroupsText));
  if (field)
    name->setData(Qt::UserRole, field->GetidField());
  auto* cell = new QTableWidgetItem;
  // Only the user role is set, so the item's own text stays empty and a masked value never becomes
  // its display text; RowDisplayText decides what may be shown.
  cell->setData(Qt::UserRole, value);
  if (!field)
  {
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
  }
  PersonalSG->setItem(at, 0, name);
  PersonalSG->setItem(at, 1, cell);
  return at;
}

void TPassEditDialog::BuildRows()
{
  PersonalSG->setRowCount(0);
  // Takes the first EnabledCount() items, which relies on the enabled fields standing ahead of the
  // others in the list.
  for (int i = 0; i < FFields->EnabledCount(); ++i)
  {
    TPassEntryField* field = FFields->Items(i);
    // The notes have their own editor below the grid, so they get no row.
    if (field->GetidField() == PassField::Notes)
      continue;
    const int32_t id = field->GetidField();
    // The title is kept as tag text with its formatting, the other fields as plain text.
    // FieldsSetEditText makes the same distinction when it compares with the stored value.
    AddRow(RowCount(), field, id == PassField::Title ? Entry().GetFieldByIDHTML(id) : Entry().GetFieldByID(id));
  }
  // Must be added last, because RefreshRowIndexes takes the final row for the membership row. Its
  // value is empty until UpdateMembershipRow fills it.
  AddRow(RowCount(), nullptr, QString());
  RefreshRowIndexes();
}

void TPassEditDialog::RefreshRowIndexes()
{
  // With three field rows (0 to 2) the row count is 4 and the membership row is 3. A field that
  // has no row leaves its index at -2.
  FMembershRow = RowCount() - 1;
  FTitleRow = FieldRow(PassField::Title);
  FLoginRow = FieldRow(PassField::UserName);
  FPasswordRow = FieldRow(PassField::Password);
  FURLRow = FieldRow(PassField::URL);
}

void TPassEditDialog::UpdateMembershipRow()
{
  // Before the rows are built the index is -1 and there is no cell to write to.
  if (FMembershRow >= 0 && PersonalSG->item(FMembershRow, 1))
  {
    PersonalSG->item(FMembershRow, 0)->setText(GetLangStr(GroupsText));
    PersonalSG->item(FMembershRow, 1)->setData(Qt::UserRole, Entry().FGroupNames);
  }
}

void TPassEditDialog::SetWidths()
{
  const QFontMetrics metrics(PersonalSG->font());
  // The name column is never narrower than six digits, even when all names are short.
  int widest = metrics.horizontalAdvance(QStringLiteral("000000"));
  for (int row = 0; row < RowCount(); ++row)
    widest = std::max(widest, metrics.horizontalAdvance(RowName(row)));
  PersonalSG->setColumnWidth(0, widest + 40);
  // With a widest name of 100 pixels and a viewport of 500, the columns get 140 and 359, one pixel
  // less than the viewport. The value column keeps at least 40 pixels in a very narrow window.
  int rest = PersonalSG->viewport()->width() - widest - 41;
  PersonalSG->setColumnWidth(1, std::max(rest, 40));
  // Comes after both widths are set, since the companions are placed by the cells' rectangles.
  PlaceCompanions();
}

int TPassEditDialog::GridRowsHeight() const
{
  // The frame counts at the top and the bottom; without it the maximum height would cut into the
  // last row.
  int height = 2 * PersonalSG->frameWidth();
  for (int row = 0; row < RowCount(); ++row)
    height += PersonalSG->rowHeight(row);
  return height;
}

void TPassEditDialog::FitGridToRows(int grow)
{
  const int rows = GridRowsHeight();
  // The limit is set even when grow is 0 or less, so it follows the rows in either case.
  PersonalSG->setMaximumHeight(rows);
  if (grow <= 0)
    return;
  QList<int> sizes = GridSplitter->sizes();
  // Example: rows need 200, the sizes are 150 and 300, grow is 80 and the notes' least height is
  // 260. The grid lacks 50, the notes can spare 40, and the result is 190 and 260.
  const int taken = std::min(grow, std::max(rows - sizes[0], 0));
  // The notes give up what the grid takes while they keep their least height.
  const int given = std::min(taken, std::max(sizes[1] - NotesMem->minimumHeight(), 0));
  GridSplitter->setSizes({sizes[0] + given, sizes[1] - given});
}

void TPassEditDialog::resizeEvent(QResizeEvent* event)
{
  TAppWindowForm::resizeEvent(event);
  // A maximized or minimized size is not remembered, so the last normal placement is kept.
  if (isVisible() && !isMaximized() && !isMinimized())
  {
    const QRect frame = geometry();
    // QRect::right() is left + width - 1, hence the + 1: a window at 100 that is 800 wide is
    // stored with the edges 100 and 900.
    Params::MainForm.PassEdit = TRect{frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
  }
  // The guards cover a resize that arrives before the field list or the toolbar exists.
  if (FFields)
    SetWidths();
  if (TagToolBar)
    FitToolBar();
}

// The icon panel at the right of the title row, the generator and mask buttons at the right
// of the password row, the row buttons at the right of the current row, the membership button
// on the membership row, each only while its row is in view.
void TPassEditDialog::PlaceCompanions()
{
  const int current = PersonalSG->currentRow();
  const QRect viewport = PersonalSG->viewport()->rect();
  auto cellRect = [this](int row) { return PersonalSG->visualRect(PersonalSG->model()->index(row, 1)); };
  // The whole cell must lie in the viewport; a row scrolled half out of view already loses its
  // companions.
  auto inView = [&viewport](const QRect& rect) { return rect.isValid() && viewport.contains(rect); };

  const bool rowButtons = !ReadOnlyCB->isChecked() && current >= 0 && current != FMembershRow;
  // The width the row buttons take on the current row. Other companions on that row are shifted
  // left by it so that they do not overlap.
  int rightEdge = 0;
  if (rowButtons && inView(cellRect(current)))
  {
    const QRect rect = cellRect(current);
    const QSize size = FieldsBtnPan->sizeHint();
    FieldsBtnPan->setGeometry(rect.right() - size.width(), rect.top(), size.width(), rect.height());
    FieldsBtnPan->show();
    rightEdge = size.width();
  }
  else
    FieldsBtnPan->hide();

  // Returns the width it used, or 0 when the widget is hidden, so the next widget can be placed
  // beside it without a gap.
  auto placeRight = [&](QWidget* widget, int row, int offset) {
    const QRect rect = cellRect(row);
    if (row < 0 || !inView(rect))
    {
      widget->hide();
      return 0;
    }
    const int width = widget->sizeHint().width();
    widget->setGeometry(rect.right() - offset - width, rect.top(), width, rect.height());
    widget->show();
    return width;
  };
  placeRight(IconPnl, FTitleRow, FTitleRow == current ? rightEdge : 0);
  const int maskWidth = placeRight(MaskBtn, FPasswordRow, FPasswordRow == current ? rightEdge : 0);
  // With the cell's right edge at 500, row buttons of 60 and two buttons of 24, the mask button
  // starts at 416 and the generator at 392.
  placeRight(PassGenBtn, FPasswordRow, (FPasswordRow == current ? rightEdge : 0) + maskWidth);
  // No offset is needed, because the row buttons are not shown on the membership row.
  placeRight(MembershBtn, FMembershRow, 0);

  if (FRowEditor)
  {
    QRect rect = cellRect(FRowEditorRow).adjusted(8, 1, -1, -1);
    // On the title row the icon panel stands left of the row buttons, so its edge alone limits the
    // editor.
    if (FRowEditorRow == FTitleRow && IconPnl->isVisible())
      rect.setRight(IconPnl->geometry().left() - 1);
    else if (FieldsBtnPan->isVisible())
      rect.setRight(FieldsBtnPan->geometry().left() - 1);
    FRowEditor->setGeometry(rect);
    // An editor scrolled out of view is only hidden; it keeps its text and still counts as the
    // row's editor.
    FRowEditor->setVisible(inView(cellRect(FRowEditorRow)));
  }
}

// ---------------------------------------------------------------------------------------------
// Selecting and editing cells

void TPassEditDialog::FieldsSelectCell(int row)
{
  if (!isVisible() || !FFields)
    return;
  CheckAndFetch();
  // The title and user name are locked because their own editor lies over the cell, and the
  // table's built-in editor must not open under it.
  const bool lock = row == FMembershRow || ReadOnlyCB->isChecked() || row == FTitleRow || row == FLoginRow;
  PersonalSG->setEditTriggers(lock ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed);
  // Must run before the next step: it stores the old row's text and clears FRowEditor, without
  // which no new editor would be made. Selecting the same row again keeps its editor.
  FlushTEFs(row);
  if ((row == FTitleRow || row == FLoginRow) && row >= 0 && !FRowEditor)
    CreateTEFForRow(row);
  UpdateButtons();
  UpdateTags();
  PlaceCompanions();
}

int TPassEditDialog::RowEditorRow() const
{
  // FRowEditor is a QPointer and turns null when the widget is destroyed, so the pointer decides
  // and not the row number left behind.
  return FRowEditor ? FRowEditorRow : -1;
}

// The title and user name are edited in a formatted-text field laid over their cell.
void TPassEditDialog::CreateTEFForRow(int row)
{
  // A child of the viewport, so the cell rectangles can be used as its geometry directly.
  auto* editor = new TTagEditFrame(PersonalSG->viewport());
  editor->SetDB(&FDB);
  editor->setFrameShape(QFrame::NoFrame);
  editor->setFixedHeight(PersonalSG->rowHeight(row) - 2);
  if (row == FLoginRow)
  {
    editor->SetTextMode(true);
    editor->OnUpdateACList = [this](TPopListForm*, const QString& word, TPopListEntries& list) {
      if (!FUsernamesLoaded)
      {
        // The entries are read at the first request for suggestions and then kept for this window.
        // Names that differ only in case are both listed, while the prefix match below ignores
        // case.
        FUsernamesLoaded = true;
        TPassEntryList entries(FDB);
        entries.LoadAll();
        for (int i = 0; i < entries.Count(); ++i)
        {
          const QString name = entries.Items(i)->GetFieldByID(PassField::UserName);
          if (!name.trimmed().isEmpty() && !FUsernames.contains(name))
            FUsernames << name;
        }
        FUsernames.sort();
      }
      for (const QString& name : std::as_const(FUsernames))
        if (name.toLower().startsWith(word.toLower()))
          list << TPopListEntry{name, 0};
    };
  }
  if (const TPassEntryField* field = RowField(row); field && field->GetMasked())
    editor->SetDontDetectURL(true);
  editor->SetText(RowValue(row));
  // Follows the notes' read-only state as well as the check box, so the row cannot be typed into
  // while the notes are locked.
  editor->RichViewEdit->setReadOnly(NotesMem->RichViewEdit->isReadOnly() || ReadOnlyCB->isChecked());
  editor->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
    const int row = FRowEditorRow;
    if (shift != Qt::NoModifier && !(key == Qt::Key_Backtab && shift == Qt::ShiftModifier))
      return;
    // -1 means the key is not used for moving and stays with the editor, as with Up on row 0.
    int target = -1;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
      target = row + 1 < RowCount() ? row + 1 : -1;
    else if (key == Qt::Key_Up)
      target = row > 0 ? row - 1 : -1;
    else if (key == Qt::Key_PageUp)
      target = 0;
    else if (key == Qt::Key_PageDown)
      target = RowCount() - 1;
    if (target < 0)
      return;
    key = 0;
    // Changing the row can release this very editor. If the new row has none, the grid takes the
    // focus so the arrow keys keep working.
    PersonalSG->setCurrentCell(target, 1);
    if (!FRowEditor)
      PersonalSG->setFocus();
  };
  // Connected after SetText, so filling the editor does not fire it. Typing then updates the OK
  // button, as IsEmptyFields reads the open editor.
  connect(editor->RichViewEdit->document(), &QTextDocument::contentsChanged, this, [this] { UpdateButtons(); });
  connect(editor, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) { OnInputTag(tag); });
  FRowEditor = editor;
  FRowEditorRow = row;
  PlaceCompanions();
  // Also before the window is active (its first show): the focus waits in the editor for the
  // activation, instead of landing on the first button.
  if (!editor->RichViewEdit->isReadOnly())
  {
    editor->RichViewEdit->setFocus();
    editor->RichViewEdit->selectAll();
  }
}

// Releases the in-place editor unless it belongs to keepRow; its text stays in its cell.
void TPassEditDialog::FlushTEFs(int keepRow)
{
  if (!FRowEditor || FRowEditorRow == keepRow)
    return;
  const int row = FRowEditorRow;
  // Must come before FRowEditor is cleared, because the text is read from it.
  TEFChange(row);
  TTagEditFrame* editor = FRowEditor;
  FRowEditor = nullptr;
  FRowEditorRow = -1;
  editor->hide();
  // Deleted later and not at once, since the release can start inside the editor's own key
  // handler.
  editor->deleteLater();
}

void TPassEditDialog::TEFChange(int row)
{
  if (!FRowEditor || row < 0 || row >= RowCount())
    return;
  const QString text = FRowEditor->GetText();
  // Unchanged text is not written back, so merely passing through the row does not mark the entry
  // as modified.
  if (text != PersonalSG->item(row, 1)->data(Qt::UserRole).toString())
    FieldsSetEditText(1, row, text);
}

void TPassEditDialog::FieldsSetEditText(int column, int row, const QString& text)
{
  if (row < 0 || row >= RowCount() || row == FMembershRow)
    return;
  TPassEntryField* field = RowField(row);
  if (!field)
    return;
  if (column == 0)
  {
    const QString name = BlankControls(text).trimmed();
    // An empty name is refused and the old one stays. The cell is the only place changed here;
    // FFieldsChanged records that the definitions differ.
    if (name.isEmpty() || name == RowName(row))
      return;
    PersonalSG->item(row, 0)->setText(name);
    FFieldsChanged = true;
    SetWidths();
    return;
  }
  const QString value = field->GetidField() == PassField::Title ? text : BlankControls(text);
  PersonalSG->item(row, 1)->setData(Qt::UserRole, value);
  const int32_t id = field->GetidField();
  const QString stored = id == PassField::Title ? Entry().GetFieldByIDHTML(id) : Entry().GetFieldByID(id);
  // The flag is only set here, not cleared: typing the original value back still leaves the entry
  // modified.
  if (value != stored)
    FModified = true;
  if (row == FURLRow && value != Entry().GetFieldByID(PassField::URL))
    FURLModified = true;
  UpdateButtons();
}

bool TPassEditDialog::CopyRowValue(int row)
{
  const TPassEntryField* field = RowField(row);
  if (!field)
    return false;
  QString value = RowValue(row);
  if (row == FTitleRow)
    value = TagTextToText(value);
  // Every masked value is a secret like the password: marked for clipboard managers and
  // taken off the clipboard again after the countdown.
  const bool secret = row == FLoginRow || row == FPasswordRow || field->GetMasked();
  if (secret)
  {
    CopySecretToClipboard(value);
    FHost.StartClearCBTimer();
  }
  else
    CopyToClipboard(value);
  return secret;
}

void TPassEditDialog::FieldsDblClick(int column, int row)
{
  if (row < 0 || row == FMembershRow)
    return;
  if (column == 0)
  {
    CopyRowValue(row);
    return;
  }
  // Tags are stripped first, so a formatted title that is an address can be opened too.
  const QString value = TagTextToText(RowValue(row)).trimmed();
  if (!value.isEmpty() && IsAddress(value, row == FURLRow))
    ShellOpen(ConvertToURL(value, row == FURLRow));
}

// ---------------------------------------------------------------------------------------------
// Links in the values

int TPassEditDialog::CellLinkPosition(QPoint point, QTextDocument& document) const
{
  const QModelIndex index = PersonalSG->indexAt(point);
  const int row = index.row();
  // The name column, the membership row and the row under the open editor have no links here; the
  // editor covers its own cell.
  if (!index.isValid() || index.column() != 1 || row == FMembershRow || row == RowEditorRow())
    return -1;
  const TPassEntryField* field = RowField(row);
  if (!field)
    return -1;
  // A hidden secret is no link: its hint would show it.
  if (field->GetMasked() && !Revealed(field->GetidField()))
    return -1;
  const QString value = RowValue(row);
  if (value.isEmpty())
    return -1;
  // Same font and no margin, so characters in the document lie where the cell shows them and the
  // hit test matches what the user sees.
  document.setDefaultFont(PersonalSG->font());
  document.setDocumentMargin(0);
  int inset = 4;
  // A title may mix plain text and several links, so its tag text is laid out whole; any other
  // value is one link or none.
  if (row == FTitleRow)
    TagTextToDocument(document, value);
  else
  {
    const bool urlRow = row == FURLRow;
    QString target;
    if (IsEmail(value))
      target = QStringLiteral("mailto:") + value;
    else if (IsAddress(value, urlRow))
      target =
        value.startsWith(QStringLiteral("http"), Qt::CaseInsensitive) ? value : QStringLiteral("http://") + value;
    else
      return -1;
    QTextCursor cursor(&document);
    RVInsertLink(cursor, value, target);
    // Where the style draws a cell's text.
    inset = PersonalSG->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, PersonalSG) + 1;
  }
  const QRect cell = PersonalSG->visualRect(index);
  // The text is centred vertically: a 16-pixel document in a 24-pixel cell starts 4 pixels below
  // its top.
  const QPointF origin(cell.left() + inset, cell.top() + (cell.height() - document.size().height()) / 2);
  const int position = document.documentLayout()->hitTest(QPointF(point) - origin, Qt::ExactHit);
  // An exact hit gives -1 beside the text. Plain words in a title give a position without a
  // target, which is turned into -1 as well.
  return position >= 0 && !LinkAt(document, position).Target.isEmpty() ? position : -1;
}

QString TPassEditDialog::GetLinkURL(QPoint point) const
{
  QTextDocument document;
  const int position = CellLinkPosition(point, document);
  return position < 0 ? QString() : LinkAt(document, position).Target;
}

void TPassEditDialog::GridMouseMove(QMouseEvent* event)
{
  QTextDocument document;
  const int position = CellLinkPosition(event->position().toPoint(), document);
  const QString hint = position < 0 ? QString() : RVGetHint(document, position, &FDB);
  // Also reached when the pointer leaves a link, so the old hint and hand cursor do not linger.
  if (hint.isEmpty())
  {
    QToolTip::hideText();
    PersonalSG->viewport()->unsetCursor();
    return;
  }
  PersonalSG->viewport()->setCursor(Qt::PointingHandCursor);
  const int fontHeight = QFontMetrics(PersonalSG->font()).height();
  QToolTip::showText(event->globalPosition().toPoint() + QPoint(8, 8 + fontHeight), hint, PersonalSG->viewport());
}

bool TPassEditDialog::GridMousePress(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !(event->modifiers() & Qt::ControlModifier))
    return false;
  QTextDocument document;
  const int position = CellLinkPosition(event->position().toPoint(), document);
  // False leaves the click to the grid, so Ctrl+click outside a link is not consumed.
  if (position < 0)
    return false;
  QToolTip::hideText();
  rvJump(document, position);
  return true;
}

bool TPassEditDialog::IsEmptyFields() const
{
  for (int row = 0; row < RowCount(); ++row)
  {
    // The open editor is asked for its length, because its cell may still hold the older text.
    if (row == FRowEditorRow && FRowEditor)
    {
      if (FRowEditor->GetTextLen() > 0)
        return false;
    }
    else if (!RowValue(row).isEmpty())
      return false;
  }
  return true;
}

void TPassEditDialog::UpdateButtons()
{
  const int row = PersonalSG->currentRow();
  const TPassEntryField* field = RowField(row);
  const bool fieldRights = TBaseField::EditingAllowed();
  // The title and password fields can never be deleted. A null field, as on the membership row,
  // disables the button too.
  DelFieldBtn->setEnabled(field && field->GetidField() != PassField::Title &&
                          field->GetidField() != PassField::Password && fieldRights);
  MoveUpBtn->setEnabled(field && row > 0);
  // The last field row is FMembershRow - 1: with four fields the membership row is 4 and row 3
  // cannot move down, so membership stays last.
  MoveDownBtn->setEnabled(field && row < FMembershRow - 1);
  OKBtn->setEnabled(!IsEmptyFields());
  const bool canAdd = fieldRights && !NotesMem->RichViewEdit->isReadOnly();
  AddFieldBtn->setEnabled(canAdd);
  EditFieldBtn->setEnabled(canAdd && field);
}

bool TPassEditDialog::Modified() const
{
  // The notes track changes in their own document. Text still in the open row editor is not
  // counted until TEFChange has stored it.
  return FModified || FFieldsChanged || FFieldsMoved || NotesMem->RichViewEdit->document()->isModified();
}
