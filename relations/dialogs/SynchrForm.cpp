/*
 * Shows a modal list of records that differ between two sides and lets the user set the direction
 * each one is synchronised in. SynchrItems builds the form on the stack over the caller's vector.
 * The first show fills the model and writes a starting Direction into every record, and each arrow
 * click then writes to both the record and the model, so model row n has to stay vector element n.
 * Open forms are kept in a shared list, through which the event before a database closes can
 * reject them. A double click hands the two full texts to a separate preview dialog.
 */
#include "relations/dialogs/SynchrForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "foundation/core/Clock.h"
#include "foundation/core/DesktopRect.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "model/items/Attachment.h"
#include "model/items/ZELKItem.h"

namespace
{
constexpr int CaptionText = /*lang*/ 1200;
constexpr int OKText = /*lang*/ 1205;
constexpr int CancelText = /*lang*/ 11;
constexpr int PreviewCaptionText = /*lang*/ 1207;
constexpr int CloseText = /*lang*/ 41;
constexpr int ChangedLabelText = /*lang*/ 186;

// The arrow column holds the choice in this role; the others show their text.
constexpr int ChoiceRole = Qt::UserRole;

// The constructor adds a form here and the destructor takes it out; CancelSynchrForms walks the
// list. Being a function's static, the list exists from its first use, whichever caller comes
// first.
QList<QPointer<TSynchrForm>>& OpenForms()
{
  static QList<QPointer<TSynchrForm>> forms;
  return forms;
}

// Cells on the window colours (the highlight ones when selected), text from 3, 2 on as many
// lines as it holds; the arrow column shows the choice: right (this computer's version goes
// over), left (the other side's comes here), or two bars (both stay).
class TSyncItemDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Does all the drawing itself and never calls the base paint, so no focus frame or style
  // background appears. The pen set here is also the colour PaintChoice fills its shapes with.
  // save and restore keep the pen, brush and antialiasing from leaking into the next cell.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    const QRect inner = option.rect.adjusted(3, 2, 0, 0);
    if (index.column() == TSynchrForm::colArrow)
      PaintChoice(painter, inner, index.data(ChoiceRole).toInt());
    else if (index.column() == TSynchrForm::colType)
      index.data(Qt::DecorationRole).value<QIcon>().paint(painter, inner.adjusted(4, 1, 0, 0).left(),
                                                          inner.top() + 1, 32, 32, Qt::AlignLeft | Qt::AlignTop);
    else
      painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    painter->restore();
  }

private:
  // Centres a square in the cell, 8 pixels smaller than the shorter side. For a cell 45 wide and
  // 60 high the size is 37, the left offset (45 - 37) / 2 - 2 = 2 and the top offset 1 + 11 = 12.
  // All parts of the shapes are fractions of that size, so they scale with the row height and
  // column width.
  static void PaintChoice(QPainter* painter, const QRect& cell, int choice)
  {
    const int size = std::min(cell.width(), cell.height()) - 8;
    const QRect box(cell.left() + (cell.width() - size) / 2 - 2, cell.top() + 1 + (cell.height() - size) / 2, size,
                    size);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(painter->pen().color());
    const int mid = box.center().y();
    if (choice == 2)
    {
      painter->drawRect(box.left() + size / 4, box.top() + size / 4, size / 6, size / 2);
      painter->drawRect(box.right() - size / 4 - size / 6, box.top() + size / 4, size / 6, size / 2);
      return;
    }
    // Any choice other than 0 and 2 is drawn as the left arrow. The head fills half the box from
    // the tip to back, and the shaft runs from tail to back; min and max put its corners in
    // left-to-right order for both directions.
    const int tip = choice == 0 ? box.right() : box.left();
    const int back = choice == 0 ? box.left() + size / 2 : box.right() - size / 2;
    const int tail = choice == 0 ? box.left() : box.right();
    painter->drawPolygon(QPolygon({QPoint(tip, mid), QPoint(back, box.top() + size / 5), QPoint(back, box.bottom() - size / 5)}));
    painter->drawRect(QRect(QPoint(std::min(tail, back), mid - size / 10), QPoint(std::max(tail, back), mid + size / 10)));
  }
};

// Starts with a line break, so the date stands on its own line under the title it is appended to.
QString ChangedLine(TDateTime when)
{
  return '\n' + GetLangStr(ChangedLabelText) + ' ' + DateTimeText(when);
}
}  // namespace

QString GetFullText(TZELKItem* item, const QString& text)
{
  return item ? item->GetFullText() : text;
}

// The form keeps a reference to the vector, not a copy. The vector must outlive the form and keep
// its size and order while the form is open, because rows are matched to records by index.
TSynchrForm::TSynchrForm(std::vector<TSyncItems>& items, QWidget* parent) : QDialog(parent), FItems(items)
{
  setObjectName("SynchrForm");
  SetTag(this, -CaptionText);
  TextLab = new QLabel(this);
  TextLab->setObjectName("TextLab");
  TextLab->setWordWrap(true);
  FModel = new QStandardItemModel(0, 4, this);
  SyncItemsLV = new QTableView(this);
  SyncItemsLV->setObjectName("SyncItemsLV");
  SyncItemsLV->setModel(FModel);
  SyncItemsLV->setItemDelegate(new TSyncItemDelegate(SyncItemsLV));
  SyncItemsLV->setSelectionBehavior(QAbstractItemView::SelectRows);
  SyncItemsLV->setSelectionMode(QAbstractItemView::SingleSelection);
  SyncItemsLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SyncItemsLV->setShowGrid(false);
  SyncItemsLV->verticalHeader()->hide();
  SyncItemsLV->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  SetTag(OKBtn, -OKText);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  SetTag(CancelBtn, -CancelText);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TextLab);
  layout->addWidget(SyncItemsLV, 1);
  layout->addLayout(buttons);
  resize(SPix(this, 640), SPix(this, 400));
  FShowPreview = ShowTextPreview;

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(SyncItemsLV, &QTableView::clicked, this,
          [this](const QModelIndex& index) { SyncItemsLVClick(index.row(), index.column()); });
  connect(SyncItemsLV, &QTableView::doubleClicked, this, [this] { SyncItemsLVDblClick(); });
  OpenForms() << this;
  // Has to follow the creation and tagging of the children, because their texts come from those
  // tags.
  SetLangStr(this);
  // Where the list was last, within the desktop; until that has been stored, centred on the
  // main window it interrupts. Placed before it shows, so that it opens there.
  const TRect bounds = InDesktopRect(Params::MainForm.SynchrForm);
  resize(bounds.Width(), bounds.Height());
  // Left and Top both at 0 count as no stored position; one of them being non-zero is enough to
  // move there. The size is set first, so centring works with the final size.
  if (bounds.Left != 0 || bounds.Top != 0)
    move(bounds.Left, bounds.Top);
  else if (QWidget* main = ApplicationMainForm(); main && main->isVisible())
    CentreOnWindow(this, main);
}

// At this point the guarded pointer still holds this address. The base destructors clear it, after
// which the entry could no longer be matched.
TSynchrForm::~TSynchrForm() { OpenForms().removeAll(this); }

// A window can get several show events, for instance when it is restored after being minimised.
// FormShow resets every Direction, so running it again would throw away the choices made so far.
void TSynchrForm::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (FShown)
    return;
  FShown = true;
  FormShow();
  // The list waits for the user while a sync runs: the taskbar asks for attention.
  QApplication::alert(this, 0);
}

// Missing pieces leave a blank header and surplus ones are ignored. With "\rHere\r\rThere" the
// type and arrow columns stay blank and the two versions get "Here" and "There".
void TSynchrForm::SetColumnCaptions(const QString& columnsCaption)
{
  const QStringList pieces = columnsCaption.split(u'\r');
  for (int column = 0; column < FModel->columnCount(); ++column)
    FModel->setHeaderData(column, Qt::Horizontal, column < pieces.size() ? pieces[column] : QString());
}

void TSynchrForm::FormShow()
{
  FModel->removeRows(0, FModel->rowCount());
  // Room for three lines of text plus 15 pixels: a font 16 pixels high gives rows of 63.
  const int rowHeight = 3 * QFontMetrics(font()).height() + 15;
  SyncItemsLV->verticalHeader()->setDefaultSectionSize(rowHeight);
  const QIcon itemIcon = style()->standardIcon(QStyle::SP_FileIcon);
  const QIcon attachmentIcon = style()->standardIcon(QStyle::SP_FileLinkIcon);
  for (TSyncItems& record : FItems)
  {
    // Whatever Direction the caller passed in is overwritten. It becomes 1 only when there is an
    // Item1, the other side's date is known and that date is strictly later; equal dates, an
    // unknown date or a record with only an attachment stay at 0.
    record.Direction = 0;
    QString text1;
    if (record.Item1)
    {
      text1 = record.Item1->GetShortText() + ChangedLine(record.Item1->GetLastChanged());
      if (!record.LastChanged2.IsNone() && record.Item1->GetLastChanged() < record.LastChanged2)
        record.Direction = 1;
    }
    else if (record.Attachment1)
      text1 = record.Attachment1->GetFileName();
    QString text2 = record.Title2;
    if (!record.LastChanged2.IsNone())
      text2 += ChangedLine(record.LastChanged2);
    auto* type = new QStandardItem();
    type->setData(record.Attachment1 && !record.Item1 ? attachmentIcon : itemIcon, Qt::DecorationRole);
    auto* arrow = new QStandardItem();
    arrow->setData(record.Direction, ChoiceRole);
    // The order of the four items must match TColumn, since the delegate and the click handler
    // tell the columns apart by that number. The model takes ownership of the items.
    FModel->appendRow({type, new QStandardItem(text1), arrow, new QStandardItem(text2)});
  }
  SyncItemsLV->setColumnWidth(colType, SPix(this, 48));
  SyncItemsLV->setColumnWidth(colArrow, SPix(this, 48));
  SyncItemsLV->resizeColumnToContents(colItem1);
  SyncItemsLV->resizeColumnToContents(colItem2);
  if (FModel->rowCount() > 0)
    SyncItemsLV->selectRow(0);
}

// Sizes set before the form is visible, such as those of the constructor, are not stored. The 6
// pixels are tolerance: on an available width of 1920 a form 1926 wide is still kept, one of 1927
// is not.
void TSynchrForm::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
  // A size beyond the screen is the window manager's, not the user's: it is not kept.
  if (isVisible() && width() - 6 <= screen.width() && height() - 6 <= screen.height())
    Params::MainForm.SynchrForm = TRect{x(), y(), x() + width(), y() + height()};
}

// The row must exist, so this is valid only after FormShow has filled the model.
int TSynchrForm::Choice(int row) const { return FModel->item(row, colArrow)->data(ChoiceRole).toInt(); }

void TSynchrForm::SyncItemsLVClick(int row, int column)
{
  if (column != colArrow || row < 0 || row >= FModel->rowCount() || size_t(row) >= FItems.size())
    return;
  // Steps 0, 1, 2 and back to 0. The record is what the caller reads afterwards and the model is
  // what gets painted, so both must change together.
  const int choice = (Choice(row) + 1) % 3;
  FItems[size_t(row)].Direction = choice;
  FModel->item(row, colArrow)->setData(choice, ChoiceRole);
  FLastChoiceClick = Clock::CurrentDateTime().toMSecsSinceEpoch();
}

// Works on the selected row, not on the cell that was hit. The time check comes first, so two
// quick clicks on the arrow turn the choice without opening the preview.
void TSynchrForm::SyncItemsLVDblClick()
{
  if (Clock::CurrentDateTime().toMSecsSinceEpoch() - FLastChoiceClick <= DoubleClickGuardMs)
    return;
  const QModelIndexList rows = SyncItemsLV->selectionModel()->selectedRows();
  if (rows.isEmpty() || size_t(rows.first().row()) >= FItems.size())
    return;
  TSyncItems& record = FItems[size_t(rows.first().row())];
  // Without an Item1 the left text is empty, even when the record has an attachment. The right
  // text falls back to Text2 when there is no Item2.
  FShowPreview(record.Item1 ? GetFullText(record.Item1, QString()) : QString(),
               GetFullText(record.Item2, record.Text2));
}

TPreviewTextForm::TPreviewTextForm(QWidget* parent) : QDialog(parent)
{
  setObjectName("PreviewTextForm");
  SetTag(this, -PreviewCaptionText);
  auto* splitter = new QSplitter(this);
  Memo1 = new QPlainTextEdit(splitter);
  Memo1->setObjectName("Memo1");
  Memo2 = new QPlainTextEdit(splitter);
  Memo2->setObjectName("Memo2");
  for (QPlainTextEdit* memo : {Memo1, Memo2})
  {
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  CloseBtn = new QPushButton(this);
  CloseBtn->setObjectName("CloseBtn");
  SetTag(CloseBtn, -CloseText);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch(1);
  bottom->addWidget(CloseBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addLayout(bottom);
  resize(SPix(this, 640), SPix(this, 420));
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  SetLangStr(this);
}

// Blocks until the preview is closed. The active window becomes its parent, which keeps it above
// the list it was opened from.
void ShowTextPreview(const QString& text1, const QString& text2)
{
  TPreviewTextForm form(QApplication::activeWindow());
  form.Memo1->setPlainText(text1);
  form.Memo2->setPlainText(text2);
  form.exec();
}

// reject only hides a form and ends its exec; the form is destroyed later, when SynchrItems
// returns. The list therefore does not shrink while this loop walks it.
void CancelSynchrForms()
{
  for (const QPointer<TSynchrForm>& form : OpenForms())
    if (form && form->isVisible())
      form->reject();
}

bool SynchrItems(std::vector<TSyncItems>& items, const QString& columnsCaption, const QString& textStr)
{
  TDBEvents::RegisterEvent(dbeBeforeClose, &CancelSynchrForms);
  TSynchrForm form(items);
  form.TextLab->setText(textStr);
  form.SetColumnCaptions(columnsCaption);
  form.setWindowModality(Qt::ApplicationModal);
  // Blocks in a nested event loop, which is how the close event can still reach CancelSynchrForms.
  // A reject from there returns false, just as the Cancel button does.
  return form.exec() == QDialog::Accepted;
}
