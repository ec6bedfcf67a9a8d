/*
 * Shows an item's attachments as a strip of chips in rows and carries out opening, saving, adding,
 * deleting and sorting on them. A load, a command or a notice from TAttachmentNotifier leads to
 * UpdateAttachments: ShowChips sorts the list, decides whether the strip is seen and replaces the
 * chips, then LayOut breaks them into rows. A chip stands for its attachment by the index in the
 * list and hands that index to the strip's commands, which check it against the current list
 * before use. Params::MainForm keeps, per module, whether the strip is used and how many rows it
 * shows.
 */
#include "relations/attachments/AttachmFrame2.h"

#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StockIcon.h"
#include "foundation/settings/LangStr.h"
#include "relations/attachments/NotePdfHost.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/FolderBrowser.h"
#include "foundation/ui/Scaling.h"
#include "foundation/text/StringUtils.h"
#include "model/items/Attachment.h"
#include "model/items/ZELKItem.h"
#include "model/views/AttachmentView.h"
#include "relations/attachments/AttachmentCommands.h"
#include "relations/attachments/AttachmentDragDrop.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/attachments/AttachmentNotifier.h"

#include <QEvent>
#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace
{
constexpr int SaveOneText = /*lang*/ 103;
constexpr int SaveAllText = /*lang*/ 59;
constexpr int DeleteText = /*lang*/ 34;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int DeleteQuestionText = /*lang*/ 2303;
constexpr int AttachFilesText = /*lang*/ 2322;
constexpr int SortByText = /*lang*/ 2310;
constexpr int SortNameText = /*lang*/ 405;
constexpr int SortDateText = /*lang*/ 2505;
constexpr int SortSizeText = /*lang*/ 6005;
constexpr int ShowPDFText = /*lang*/ 8913;
constexpr int SaveFolderTitleText = /*lang*/ 1716;
constexpr int HideHintText = /*lang*/ 12318;

// The first sort field of the menu's order: name, date, size.
constexpr int32_t SortFieldBase = 1201;
// Limits the height the strip can take, not the number of rows laid out: further rows are reached
// by scrolling.
constexpr int MaxRows = 5;
// The label of the add and save chips.
const QColor LinkBlue(49, 157, 213);


// On the strip's window-coloured band a label draws in the text colour, not the window text's.
void SetTextColour(QWidget* label, const QColor& colour)
{
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  colours.setColor(QPalette::Text, colour);
  label->setPalette(colours);
}
}  // namespace

// Shortens the middle of the base name and keeps the extension whole. "Quarterly-report.pdf" has a
// base of 16 characters, so the tail takes 16 / 2 - 1 = 7 and the head 16 - 8 - 2 = 6, which gives
// "Quarte...-report.pdf"; the loop then trims further until the text fits.
QString CompressFileName(const QString& name, const QWidget* control, int maxWidth)
{
  const int separator = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  const int dot = name.lastIndexOf(u'.');
  // A dot before the last separator belongs to a folder name and starts no extension. With neither
  // in the name both positions are -1, and the extension stays empty.
  const QString ext = dot > separator ? name.mid(dot) : QString();
  const QString base = name.left(name.size() - ext.size());
  const int length = base.size();
  // So short a base is returned whole even when it is wider than maxWidth, as the three dots would
  // gain little or nothing.
  if (length < 6)
    return name;
  const QFontMetrics metrics(control->font());
  if (metrics.horizontalAdvance(name) <= maxWidth)
    return name;
  // The three characters between head and tail are the first to go.
  QString tail = base.right(length / 2 - 1);
  QString head = base.left(length - length / 2 - 2);
  QString result = head + QStringLiteral("...") + tail + ext;
  while (metrics.horizontalAdvance(result) > maxWidth)
  {
    // Head and tail each keep at least one character, so the result can still be wider than
    // maxWidth.
    if (tail.size() <= 1 && head.size() <= 1)
      break;
    // The longer part gives way, and at equal length the tail, which loses its first character so
    // that the end of the name stays readable.
    if (head.size() > tail.size())
      head.chop(1);
    else
      tail.remove(0, 1);
    result = head + QStringLiteral("...") + tail + ext;
  }
  return result;
}

int LabWidth(const QString& text, const QWidget* label)
{
  return QFontMetrics(label->font()).horizontalAdvance(text);
}

// ---------------------------------------------------------------------------------------

TStripPanel::TStripPanel(TAttachmFrame2& strip, QWidget* parent) : QFrame(parent), FStrip(strip) {}

void TStripPanel::SetHover(bool hover)
{
  if (FHover == hover)
    return;
  FHover = hover;
  update();
}

void TStripPanel::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  // A disabled panel, such as the add chip of a read-only strip, does not light up under the
  // mouse.
  painter.fillRect(rect(), FHover && isEnabled() ? FStrip.HoverColor() : palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Midlight).darker(115));
  // With a one-pixel pen drawRect reaches one pixel past the given width and height, so the
  // rectangle is shrunk to keep the right and bottom border inside the panel.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TStripPanel::enterEvent(QEnterEvent*)
{
  SetHover(true);
}

void TStripPanel::leaveEvent(QEvent*)
{
  // The chip of an open pop-up menu keeps its colour.
  if (!FStrip.MenuPopped())
    SetHover(false);
}

void TStripPanel::mousePressEvent(QMouseEvent* event)
{
  // The press is the panel's: passed on, it would reach the strip, whose right button brings up
  // the menu of empty space instead of the chip's own.
  event->accept();
}

// A press that is dragged off the panel before the release is no click. The signal goes out while
// this handler still needs the panel, so a slot must not delete it directly; ShowChips uses
// deleteLater for that reason.
void TStripPanel::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
  QFrame::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------

TAttachmentChip::TAttachmentChip(TAttachmFrame2& strip, QWidget* parent, int index)
  : TStripPanel(strip, parent), FIndex(index)
{
}

// The name label gets what is left of the chip after FExtra, the width of everything but the name:
// a chip of 200 pixels with an FExtra of 80 leaves 120 for the name. The text is always shortened
// from FFullName, so a chip that grows again regains its characters.
void TAttachmentChip::ResizeFilePan()
{
  const int left = NameLab->x();
  const int nameWidth = std::max(0, width() - FExtra);
  // Only a name whose room changed is measured again.
  if (NameLab->width() != nameWidth || NameLab->height() != height() || NameLab->text().isEmpty())
  {
    NameLab->setGeometry(left, 0, nameWidth, height());
    NameLab->setText(CompressFileName(FFullName, NameLab, nameWidth));
  }
  // The size follows the name as shown; the room a shortened name leaves goes before the
  // remove button.
  if (SizeLab)
    SizeLab->move(left + std::min(nameWidth, LabWidth(NameLab->text(), NameLab)) + SPix(this, 6), 0);
  if (RemoveBtn)
    RemoveBtn->move(width() - RemoveBtn->width() - SPix(this, 6), height() / 2 - RemoveBtn->height() / 2);
}

void TAttachmentChip::resizeEvent(QResizeEvent* event)
{
  TStripPanel::resizeEvent(event);
  ResizeFilePan();
}

void TAttachmentChip::contextMenuEvent(QContextMenuEvent* event)
{
  FStrip.PanelMouseDown(this, event->globalPos());
  // An accepted event is not passed on to FilesPan, whose custom context menu would bring up the
  // menu of empty space as well.
  event->accept();
}

// The first release of the double click has already made this chip the one Enter opens.
void TAttachmentChip::mouseDoubleClickEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton)
    FStrip.OpenMIClick(FIndex);
}

// ---------------------------------------------------------------------------------------

TAttachmFrame2::TAttachmFrame2(QWidget* parent) : QWidget(parent)
{
  FilesSB = new QScrollArea(this);
  FilesSB->setFrameShape(QFrame::NoFrame);
  FilesSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FilesSB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FilesSB->setBackgroundRole(QPalette::Base);
  // LayOut sizes AllFilesPan itself, from the number of rows; a resizable widget would be
  // stretched by the scroll area instead.
  FilesSB->setWidgetResizable(false);
  // Made without a parent, as setWidget below hands it to the scroll area, which then owns it.
  AllFilesPan = new QWidget;
  AllFilesPan->setBackgroundRole(QPalette::Base);
  FilesSB->setWidget(AllFilesPan);
  FilesPan = new QWidget(AllFilesPan);
  // AllFilesPan shows as the margin around FilesPan, so both must answer a right click on empty
  // space.
  for (QWidget* space : {static_cast<QWidget*>(AllFilesPan), FilesPan})
  {
    space->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(space, &QWidget::customContextMenuRequested, this,
            [this, space](const QPoint& at) { FilesPanMouseDown(space->mapToGlobal(at)); });
  }

  // Before the first chips: each becomes a drag source.
  FDragDrop = new TAttachmentDragDrop(*this, *this, TAttachmentDragDrop::fkStrip);
  FDragDrop->OnParentID = [this] { return FidParent; };

  AddBtn = new TStripPanel(*this, FilesPan);
  AddIMG = new QWidget(AddBtn);
  AddIMG->installEventFilter(this);
  AttachFilesLab = new QLabel(AddBtn);
  SaveBtn = new TStripPanel(*this, FilesPan);
  SaveLab = new QLabel(SaveBtn);
  HideBtn = new QToolButton(FilesPan);
  HideBtn->setAutoRaise(true);
  HideBtn->setIcon(style()->standardIcon(QStyle::SP_TitleBarUnshadeButton));
  // Nothing offers the way back to the list from here: the list frame's own button does it.
  HideBtn->hide();
  connect(HideBtn, &QToolButton::clicked, this, [this] { HideBtnClick(); });
  connect(AddBtn, &TStripPanel::clicked, this, [this] { AddBtnClick(); });
  connect(SaveBtn, &TStripPanel::clicked, this, [this] { SaveBtnClick(); });

  // A click in the strip takes the focus, so that Insert adds files there.
  setFocusPolicy(Qt::ClickFocus);
  Splitter = new QWidget(this);
  Splitter->setCursor(Qt::SizeVerCursor);
  Splitter->installEventFilter(this);

  OpenMI = new QAction(this);
  // FMenuIndex is read when the command is triggered, so the menu's commands act on the attachment
  // PrepareMenu was last called for.
  connect(OpenMI, &QAction::triggered, this, [this] { OpenMIClick(FMenuIndex); });
  SaveAsMI = new QAction(this);
  connect(SaveAsMI, &QAction::triggered, this, [this] { SaveAsMIClick(FMenuIndex); });
  Add = new QAction(this);
  Add->setShortcut(QKeySequence(Qt::Key_Insert));
  Add->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // A shortcut works only for an action that belongs to a widget. With the context set above,
  // Insert adds files while the strip or one of its children has the focus.
  addAction(Add);
  connect(Add, &QAction::triggered, this, [this] { AddBtnClick(); });
  DeleteMI = new QAction(this);
  connect(DeleteMI, &QAction::triggered, this, [this] { DeleteExecute(FMenuIndex); });
  auto* sorts = new QActionGroup(this);
  QAction** sortItems[] = {&SortNameMI, &SortDateMI, &SortSizeMI};
  for (int position = 0; position < 3; ++position)
  {
    QAction* item = *sortItems[position] = new QAction(sorts);
    item->setCheckable(true);
    // Unlike toggled, triggered is not emitted by setChecked, so ShowChips can mark the current
    // field without starting another sort.
    connect(item, &QAction::triggered, this, [this, position] { SortMIClick(position); });
  }
  // Offered on a note's page only (PrepareMenu).
  ShowPDFMI = new QAction(this);
  ShowPDFMI->setObjectName("ShowPDFMI");
  ShowPDFMI->setVisible(false);

  // The strip is the receiver of both connections, so Qt drops them when it is destroyed and no
  // notice reaches a dead strip.
  connect(&TAttachmentNotifier::Instance(), &TAttachmentNotifier::Changed, this,
          [this](qint64 idParent) { AttachmentsChanged(idParent); });
  connect(&TAttachmentNotifier::Instance(), &TAttachmentNotifier::StoredElsewhere, this, [this] { RefreshBound(this); });

  // The default way to ask for the folder. SaveBtnClick passes the last folder used, takes the
  // chosen one from the same argument and writes nothing when the answer is false.
  OnChooseFolder = [](QWidget* owner, QString& folder) {
    return FolderBrowserExecute(owner, GetLangStr(SaveFolderTitleText), folder);
  };
  // LanguageChanged ends in UpdateAttachments, which touches the buttons, the labels and the sort
  // items, so they must all exist by here.
  LanguageChanged();
  PrepareBound();
}

TAttachmFrame2::~TAttachmFrame2()
{
  // While the strip is still whole: the windows it registered on go back to their own drops.
  FDragDrop->RevokeDragDropTargets();
}

void TAttachmFrame2::LanguageChanged()
{
  AttachFilesLab->setText(GetLangStr(AttachFilesText));
  SetAttachmentCommandTexts(OpenMI, SaveAsMI, Add, DeleteMI, DeleteText);
  SortNameMI->setText(AttachmentActionText(SortNameText));
  SortDateMI->setText(AttachmentActionText(SortDateText));
  SortSizeMI->setText(AttachmentActionText(SortSizeText));
  ShowPDFMI->setText(AttachmentActionText(ShowPDFText));
  HideBtn->setToolTip(AttachmentActionText(HideHintText));
  // The text of the save chip depends on the number of files, so ShowChips sets it; the chips are
  // also laid out again there for the new label widths.
  UpdateAttachments();
}

void TAttachmFrame2::Load(TDB& db, int64_t idParent, bool readOnly, bool disableAdd)
{
  LoadByID(db, idParent, readOnly, disableAdd);
}

void TAttachmFrame2::Load(TZELKItem& parent, bool readOnly, bool disableAdd)
{
  LoadByItem(parent, readOnly, disableAdd);
}

void TAttachmFrame2::Done()
{
  Unbind();
  // An unbound strip reads no sort settings from a vault that may be closed.
  FView.reset();
  PrepareBound();
  ShowBound();
}

void TAttachmFrame2::ShowBound()
{
  UpdateAttachments();
}

void TAttachmFrame2::PrepareBound()
{
  QFont font = this->font();
  font.setWeight(QFont::DemiBold);
  for (QLabel* label : {AttachFilesLab, SaveLab})
  {
    label->setFont(font);
    SetTextColour(label, LinkBlue);
  }
  // Measured after the labels got their bold font, as RowHeight goes by the font of
  // AttachFilesLab.
  const int rowHeight = RowHeight();
  for (QWidget* fixed : {static_cast<QWidget*>(AddBtn), static_cast<QWidget*>(SaveBtn), static_cast<QWidget*>(HideBtn)})
    fixed->resize(fixed->width(), rowHeight);
  SetRows(VisibleRows());
  AddUpdate();
  FDragDrop->RegisterDragDropTargets();
}

TAttachmentList* TAttachmFrame2::GetAttachments() const
{
  return BoundAttachments();
}

int TAttachmFrame2::Module() const
{
  return AttachmentModule(FidParent);
}

// Tells whether the setting of the item's module picks this strip rather than the list frame. A
// negative module has no entry in AttFullMode, so it is tested before the array is read, and the
// strip is then the choice.
bool TAttachmFrame2::Chosen() const
{
  const int module = Module();
  return module < 0 || !Params::MainForm.AttFullMode[module];
}

int TAttachmFrame2::RowHeight() const
{
  return QFontMetrics(AttachFilesLab->font()).height() + SPix(this, 10);
}

// The list of file paths (parent -1) and items without a module get one row. A stored count is
// brought into range: 0 gives 1 and 9 gives 5.
int TAttachmFrame2::VisibleRows() const
{
  const int module = Module();
  if (FidParent == -1 || module < 0)
    return 1;
  return std::clamp(Params::MainForm.AttRowsCount[module], 1, MaxRows);
}

namespace
{
QMargins FilesPanMargins(const QWidget* strip)
{
  return QMargins(SPix(strip, 8), SPix(strip, 4), SPix(strip, 8), SPix(strip, 5));
}

int SplitterHeight(const QWidget* strip)
{
  return SPix(strip, 3);
}
}  // namespace

// The fixed height is the rows, the margins above and below and the splitter: two rows of 26 with
// margins of 4 and 5 and a splitter of 3 make 64.
void TAttachmFrame2::SetRows(int rows)
{
  const QMargins margins = FilesPanMargins(this);
  setFixedHeight(rows * RowHeight() + margins.top() + margins.bottom() + SplitterHeight(this));
  // Needed although resizeEvent lays out too: no resize event comes when the height stays as it
  // was.
  RealignFiles();
}

// Snaps a height, given and returned without the splitter, to whole rows and stores the count for
// the module. With rows of 26 and margins of 9 together, 74 gives 65 / 26 = 2.5, hence two rows
// and 61; 75 gives 2.54, hence three rows and 87.
int TAttachmFrame2::SplitterCanResize(int proposedHeight)
{
  const QMargins margins = FilesPanMargins(this);
  const int rowHeight = RowHeight();
  // Halves go to the even count, as the rounding of the platform does.
  const int rows =
    std::clamp(static_cast<int>(std::nearbyint(double(proposedHeight - margins.top() - margins.bottom()) / rowHeight)),
               1, MaxRows);
  const int module = Module();
  if (module >= 0)
    Params::MainForm.AttRowsCount[module] = rows;
  return rows * rowHeight + margins.top() + margins.bottom();
}

void TAttachmFrame2::AddUpdate()
{
  Add->setEnabled(MayAdd() && Chosen());
}

QColor TAttachmFrame2::HoverColor() const
{
  return Params::IsZELKDarkTheme() ? palette().color(QPalette::Button) : QColor(231, 244, 252);
}

void TAttachmFrame2::UpdateAttachments()
{
  ShowChips();
  // Called even when ShowChips has left the strip hidden, so the call alone does not tell the host
  // that anything is visible.
  if (OnListShown)
    OnListShown();
}

// Works in a fixed order: sort the list, settle what is visible, drop the old chips, then build
// new ones. Sorting has to come first because the chips keep list indexes, which a later sort
// would make point at other attachments.
void TAttachmFrame2::ShowChips()
{
  TAttachmentList* list = GetAttachments();
  // Unbound (the vault may be closed) there is nothing to sort.
  if (FView && list && FidParent != 0 && list->Count() > 0)
  {
    FView->Load(0);
    // Only the size of the number picks the check mark: 1202 and -1202 both mark the date.
    const int32_t field = std::abs(FView->GetSortField());
    // All three are cleared first, so that a sort field outside the menu's three leaves none
    // marked.
    for (QAction* item : {SortNameMI, SortDateMI, SortSizeMI})
      item->setChecked(false);
    if (field >= SortFieldBase && field < SortFieldBase + 3)
      (field == SortFieldBase ? SortNameMI : field == SortFieldBase + 1 ? SortDateMI : SortSizeMI)->setChecked(true);
    SortAttachments(*list, *FView);
  }
  const int real = list ? list->RealAttachmentsCount() : 0;
  // Three cases give the strip something to show: a real file, any attachment at all on a note's
  // tab, where inline pictures count too, or an empty strip the host asked for, provided files may
  // be added.
  const bool something =
    real > 0 || (NoteTabID != 0 && list && list->Count() > 0) || (FShowEmpty && list && !FReadOnly && !FDisableAdd);
  // For a negative parent id the module's setting is not asked.
  setVisible(something && (FidParent < 0 || Chosen()));
  // The add and save chips exclude each other by FDisableAdd. A strip that is read-only but not
  // closed to adding still shows the add chip, disabled.
  AddBtn->setVisible(!FDisableAdd);
  AddBtn->setEnabled(!FReadOnly);
  SaveBtn->setVisible(FDisableAdd);
  AddUpdate();
  // The old chips go once the event that may have come from one of them is over.
  for (TAttachmentChip* chip : std::as_const(FChips))
  {
    chip->hide();
    chip->deleteLater();
  }
  FChips.clear();
  // The item's attachments are read again a moment after it is shown, and whenever they change
  // elsewhere: a chip the user clicked in between stays the one Enter opens while it is there.
  const int64_t current = FCurrentChip >= 0 ? FCurrentAttachment : 0;
  // After a sort or a deletion the old index may belong to another attachment, so it is dropped
  // here and found again by id in the loop below.
  FCurrentChip = -1;
  // isHidden rather than !isVisible: a strip in a window that is not on screen yet must still get
  // its chips. Past this point the list is not null, as each case of "something" above requires
  // one.
  if (isHidden())
    return;
  SaveLab->setText(AttachmentActionText(real == 1 ? SaveOneText : SaveAllText));
  for (int i = 0; i < list->Count(); ++i)
  {
    TAttachment* attachment = list->Get(i);
    // Inline pictures of formatted texts are no files of the item.
    if (!attachment->FCID.isEmpty() && NoteTabID == 0)
      continue;
    // The chip gets the list index, not its place in FChips. The two differ once an inline picture
    // is skipped: with one at index 0, the first chip has index 1.
    FChips << NewChip(i, *attachment);
    if (current > 0 && attachment->FidAttachment == current)
      FCurrentChip = i;
  }
  RealignFiles();
}

// Inline pictures are included here, unlike in the chips of an ordinary item.
QString TAttachmFrame2::GetAttachmentNames() const
{
  QStringList names;
  if (TAttachmentList* list = GetAttachments())
    for (int i = 0; i < list->Count(); ++i)
      names << list->Get(i)->GetFileName();
  return StringsToCommaTextQuoted(names);
}

// Builds a chip from left to right and adds up two widths on the way: the full one, with the whole
// name, and the least one, with the name shortened to about 80 scaled pixels. They become the
// chip's maximum and minimum, between which LayOut chooses.
TAttachmentChip* TAttachmFrame2::NewChip(int index, TAttachment& attachment)
{
  const int rowHeight = RowHeight();
  auto* chip = new TAttachmentChip(*this, FilesPan, index);
  // A click makes the chip the one Enter opens.
  connect(chip, &TStripPanel::clicked, this, [this, index, id = attachment.FidAttachment] {
    // Both are kept: the index is what Enter opens, and the id finds the attachment again when the
    // chips are replaced. They are copied into the handler, which therefore needs no reference to
    // the attachment.
    FCurrentChip = index;
    FCurrentAttachment = id;
    setFocus(Qt::MouseFocusReason);
  });
  FDragDrop->WatchDragSource(*chip, [id = attachment.FidAttachment] { return QList<int64_t>{id}; });
  chip->resize(chip->width(), rowHeight);
  const QString& path = attachment.GetFileName();
  // In the list of file paths the chip shows just the last part of the path; the tool tip still
  // gives all of it.
  const QString name = FidParent == -1 ? QFileInfo(path).fileName() : path;
  const int iconSize = SPix(this, 16);
  chip->Icon = new QLabel(chip);
  chip->Icon->setGeometry(SPix(this, 6), rowHeight / 2 - iconSize / 2, iconSize, iconSize);
  chip->Icon->setPixmap(AttachmentFileIcon(this, path).pixmap(iconSize, iconSize));
  int width = iconSize + SPix(this, 10);

  chip->NameLab = new QLabel(chip);
  chip->NameLab->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  chip->NameLab->move(width, 0);
  chip->FFullName = name;
  const int full = LabWidth(name, chip->NameLab);
  int minWidth = width + LabWidth(CompressFileName(name, chip->NameLab, SPix(this, 80)), chip->NameLab);
  width += full;
  // The file is looked up while the chip is built, so a link whose file disappears later turns red
  // at the next update.
  if (attachment.IsLinked() && !QFileInfo::exists(path))
  {
    SetTextColour(chip->NameLab, Qt::red);
  }

  const QFileInfo onDisk(path);
  // Stored attachments show their size, and in the list of file paths the size comes from the
  // disk. A link of any other item shows none.
  if (!attachment.IsLinked() || (FidParent == -1 && onDisk.isFile()))
  {
    chip->SizeLab = new QLabel(chip);
    chip->SizeLab->setText(FileSizeToString(FidParent == -1 ? onDisk.size() : attachment.GetSize()));
    chip->SizeLab->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetTextColour(chip->SizeLab, Qt::gray);
    chip->SizeLab->resize(LabWidth(chip->SizeLab->text(), chip->SizeLab), rowHeight);
    width += SPix(this, 6) + chip->SizeLab->width();
    minWidth += SPix(this, 6) + chip->SizeLab->width();
  }
  width += SPix(this, 5);
  minWidth += SPix(this, 5);

  if (!FReadOnly)
  {
    chip->RemoveBtn = new QToolButton(chip);
    chip->RemoveBtn->setAutoRaise(true);
    const int button = SPix(this, 12);
    chip->RemoveBtn->setIcon(StockIcon("cross1"));
    chip->RemoveBtn->setIconSize(QSize(button - 2, button - 2));
    chip->RemoveBtn->setGeometry(width, rowHeight / 2 - button / 2, button, button);
    chip->RemoveBtn->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(chip->RemoveBtn, &QToolButton::clicked, this, [this, index] { DeleteExecute(index); });
    width += SPix(this, 6) + button;
    minWidth += SPix(this, 6) + button;
  }
  // What the chip needs besides the name. If SPix leaves its values unchanged, a name of 100 and a
  // size label of 40 give 16 + 10 + 100 + 6 + 40 + 5 + 6 + 12 = 195, so FExtra is 95;
  // ResizeFilePan relies on it to find the room for the name.
  chip->FExtra = width - full;
  chip->FMinWidth = minWidth;
  chip->setMinimumWidth(minWidth);
  chip->setMaximumWidth(width);
  chip->resize(width, rowHeight);
  chip->ResizeFilePan();
  chip->setToolTip(path);
  // A child made after its parent was shown stays hidden until it is shown itself.
  chip->show();
  return chip;
}

void TAttachmFrame2::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  RealignFiles();
}

void TAttachmFrame2::RealignFiles()
{
  LayOut(false);
}

// Puts chips at their least width into a row until the next one does not fit, then widens those of
// the finished row to fill it. The first pass assumes no scroll bar; a second with the bar follows
// only when the rows turn out higher than the view.
void TAttachmFrame2::LayOut(bool scrollBarShown)
{
  const int splitter = SplitterHeight(this);
  FilesSB->setGeometry(0, 0, width(), height() - splitter);
  Splitter->setGeometry(0, height() - splitter, width(), splitter);
  FilesSB->setVerticalScrollBarPolicy(scrollBarShown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const QMargins margins = FilesPanMargins(this);
  const int rowHeight = RowHeight();
  // Taken from the size hint, as the bar may not have been laid out yet when it has only just been
  // switched on.
  const int scrollBar = scrollBarShown ? FilesSB->verticalScrollBar()->sizeHint().width() : 0;
  const int panWidth = std::max(0, FilesSB->width() - scrollBar - margins.left() - margins.right());

  const int image = SPix(this, 26);
  AddIMG->setGeometry(0, (rowHeight - image) / 2, image, image);
  AttachFilesLab->setGeometry(image, 0, LabWidth(AttachFilesLab->text(), AttachFilesLab), rowHeight);
  AddBtn->setGeometry(0, 0, SPix(this, 8) + AttachFilesLab->x() + AttachFilesLab->width(), rowHeight);
  HideBtn->setGeometry(panWidth - rowHeight, 0, rowHeight, rowHeight);
  SaveLab->setGeometry(SPix(this, 8), 0, LabWidth(SaveLab->text(), SaveLab), rowHeight);
  SaveBtn->setGeometry(HideBtn->x() - SaveLab->width() - SPix(this, 14), 0, SaveLab->width() + SPix(this, 14),
                       rowHeight);

  FRowCount = 1;
  int x = AddBtn->isHidden() ? 0 : AddBtn->width();
  int rowStart = 0;
  const int count = FChips.size();
  // The extra turn at i == count, with a null chip, closes the last row in the same way as a full
  // one.
  for (int i = 0; i <= count; ++i)
  {
    TAttachmentChip* chip = i < count ? FChips[i] : nullptr;
    if (chip)
    {
      // A chip never grows wider than a row: its name shortens further.
      chip->setMinimumWidth(std::min(chip->FMinWidth, panWidth));
      // Starting from the least width lets a row take as many chips as possible; the room left
      // over is shared out when the row is closed.
      chip->resize(chip->minimumWidth(), rowHeight);
    }
    // The first row ends before the save chip, else before the (hidden) hide button.
    const int limit = FRowCount > 1 ? panWidth : SaveBtn->isHidden() ? HideBtn->x() : SaveBtn->x();
    // A row holds at least one chip.
    if (!chip || (x + chip->width() > limit && (i > rowStart || x > 0)))
    {
      // False when there are no chips, or when the first one does not fit beside the add chip:
      // that row then ends without chips and the chip starts the next row.
      if (i > rowStart)
      {
        // The row is full: its chips share the room left equally, none beyond its full name;
        // what a chip at its full name cannot take goes round the others again.
        const TAttachmentChip* last = FChips[i - 1];
        int room = limit - (last->x() + last->width());
        QList<TAttachmentChip*> growing(FChips.begin() + rowStart, FChips.begin() + i);
        // With 50 pixels left and three chips lacking 10, 30 and 40, the share is 16: they take
        // 10, 16 and 16, the first drops out, and the remaining 8 go as 4 and 4. The condition
        // keeps the share at 1 or more, so each round uses up room or drops a chip; fewer pixels
        // than growing chips are left unused.
        while (!growing.isEmpty() && room >= growing.size())
        {
          const int share = room / growing.size();
          for (auto it = growing.begin(); it != growing.end();)
          {
            TAttachmentChip* grown = *it;
            const int step = std::min(share, grown->maximumWidth() - grown->width());
            grown->resize(grown->width() + step, rowHeight);
            room -= step;
            it = grown->width() >= grown->maximumWidth() ? growing.erase(it) : it + 1;
          }
        }
        // Widening a chip makes it overlap the next, so the chips after the first are moved up to
        // their neighbours again, one pixel over for the shared border.
        for (int j = rowStart; j < i; ++j)
        {
          TAttachmentChip* filled = FChips[j];
          if (j > rowStart)
            filled->move(FChips[j - 1]->x() + FChips[j - 1]->width() - 1, filled->y());
          // Called directly because a chip that is not visible yet gets no resize event at this
          // moment.
          filled->ResizeFilePan();
        }
      }
      if (chip)
      {
        ++FRowCount;
        x = 0;
        rowStart = i;
      }
    }
    if (chip)
    {
      chip->move(x, (FRowCount - 1) * rowHeight);
      // Neighbours share their one-pixel border.
      x += chip->width() - 1;
    }
  }

  const int height = rowHeight * FRowCount + margins.top() + margins.bottom();
  AllFilesPan->resize(panWidth + margins.left() + margins.right(), height);
  FilesPan->setGeometry(margins.left(), margins.top(), panWidth, rowHeight * FRowCount);
  // The bar takes width, so the second pass may need more rows than the first. It does not check
  // again, which ends the recursion after one step.
  if (!scrollBarShown && FilesSB->height() < height)
  {
    FilesSB->verticalScrollBar()->setSingleStep(rowHeight);
    LayOut(true);
  }
}

// Does the painting of AddIMG and Splitter, which are plain widgets, and the dragging of the
// splitter. Returning true keeps a handled event from the widget itself.
bool TAttachmFrame2::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == AddIMG && event->type() == QEvent::Paint)
  {
    // A plus in a ring, in the colour of the label beside it.
    QPainter painter(AddIMG);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = AddBtn->isEnabled() ? LinkBlue : palette().color(QPalette::Disabled, QPalette::WindowText);
    painter.setPen(QPen(colour, SPix(this, 2) * 0.8));
    const QRectF ring = QRectF(AddIMG->rect()).adjusted(5.5, 5.5, -5.5, -5.5);
    painter.drawEllipse(ring);
    const QPointF centre = ring.center();
    const double arm = ring.width() / 4;
    painter.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - arm), QPointF(centre.x(), centre.y() + arm));
    return true;
  }
  if (watched == Splitter)
  {
    switch (event->type())
    {
    case QEvent::Paint:
    {
      QPainter painter(Splitter);
      painter.fillRect(Splitter->rect(), palette().color(QPalette::Base));
      painter.setPen(palette().color(QPalette::Mid));
      const int y = FidParent == -1 ? 0 : std::min(1, Splitter->height() - 1);
      painter.drawLine(0, y, Splitter->width(), y);
      return true;
    }
    case QEvent::MouseButtonPress:
      // Global coordinates, because the splitter moves along with the strip's edge: a position
      // within it would shift with each change of height.
      FDragY = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y();
      FDragHeight = height() - SplitterHeight(this);
      return true;
    case QEvent::MouseMove:
      if (FDragY >= 0)
      {
        // Reckoned from where the drag began, not from the last snapped height, so small movements
        // add up until the next row is reached.
        const int proposed = FDragHeight + static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y() - FDragY;
        const int snapped = SplitterCanResize(proposed);
        if (snapped != height() - SplitterHeight(this))
        {
          setFixedHeight(snapped + SplitterHeight(this));
          RealignFiles();
        }
      }
      return true;
    // Nothing is left to save here, as SplitterCanResize has stored the row count during the move.
    case QEvent::MouseButtonRelease: FDragY = -1; return true;
    default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TAttachmFrame2::keyPressEvent(QKeyEvent* event)
{
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
      FCurrentChip >= 0)
  {
    OpenMIClick(FCurrentChip);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TAttachmFrame2::mousePressEvent(QMouseEvent* event)
{
  if (event->button() == Qt::RightButton)
    FilesPanMouseDown(event->globalPosition().toPoint());
  QWidget::mousePressEvent(event);
}

// Fits the commands to one attachment. An index of -1, for empty space, or one past the end of the
// list gives none, which hides open, save, add and delete and leaves the sort menu.
void TAttachmFrame2::PrepareMenu(int index)
{
  FMenuIndex = index;
  TAttachmentList* list = GetAttachments();
  TAttachment* attachment = list && index >= 0 && index < list->Count() ? list->Get(index) : nullptr;
  DeleteMI->setVisible(attachment && !FReadOnly);
  OpenMI->setVisible(attachment);
  SaveAsMI->setVisible(attachment);
  SaveAsMI->setEnabled(attachment && CanSaveAttachment(*attachment));
  Add->setVisible(attachment && !FDisableAdd);
  PrepareShowPdfItem(*ShowPDFMI, attachment, dynamic_cast<INotePdfHost*>(RichEdFrame), NoteTabID,
                     OpenMI->isVisible());
}

void TAttachmFrame2::PopupAt(const QPoint& globalPos)
{
  // Made for each use: a menu is a window of its own.
  QMenu menu(this);
  // addActions does not take ownership: the actions belong to the strip and outlive this menu.
  menu.addActions({OpenMI, SaveAsMI, Add, DeleteMI});
  menu.setDefaultAction(OpenMI);
  menu.addSeparator();
  QMenu* sortBy = menu.addMenu(AttachmentActionText(SortByText));
  sortBy->addActions({SortNameMI, SortDateMI, SortSizeMI});
  menu.addAction(ShowPDFMI);
  // Returns only after the menu has closed and the chosen command has run, so the chips may
  // already be others by then.
  menu.exec(globalPos);
  // The strip's own shortcut stays whatever the menu showed.
  Add->setVisible(true);
}

void TAttachmFrame2::SetShowEmpty(bool value)
{
  if (FShowEmpty == value)
    return;
  FShowEmpty = value;
  UpdateAttachments();
}

void TAttachmFrame2::PanelMouseDown(TAttachmentChip* chip, const QPoint& globalPos)
{
  // A command from the menu can replace the chips, so the pointer must turn null with the chip
  // before it is touched again.
  QPointer<TAttachmentChip> shown(chip);
  FilesSB->ensureWidgetVisible(chip, 0, 0);
  chip->SetHover(true);
  FMenuPopped = true;
  PrepareMenu(chip->Index());
  PopupAt(globalPos);
  FMenuPopped = false;
  if (shown)
    shown->SetHover(false);
}

void TAttachmFrame2::FilesPanMouseDown(const QPoint& globalPos)
{
  PrepareMenu(-1);
  PopupAt(globalPos);
}

void TAttachmFrame2::AddBtnClick()
{
  if (!MayAdd())
    return;
  const QStringList files = OnChooseFiles(this);
  // An empty choice means the dialog was cancelled. With amAsk the choice between the ways of
  // adding is left to ChooseAddMode.
  if (!files.isEmpty())
    AddFiles(files, amAsk, true);
}

void TAttachmFrame2::AddFiles(const QStringList& files, int mode, bool focus)
{
  TAttachmentList* list = GetAttachments();
  // A read-only strip refuses files from anywhere, the editors' drops included; so does a strip
  // whose own files, dragged out, are dropped on a text field of its window.
  if (!FReadOnly && !FDisableAdd && list && !files.isEmpty() && !FDragDrop->Dragging())
  {
    // The list of file paths only links.
    if (FidParent == -1)
      mode = amLink;
    // The mode is settled first and may change on the way; when the choice is refused, && keeps
    // AddAttachmentFiles from running.
    if (ChooseAddMode(files, mode, [this](int& chosen) { return OnAskAddMode(window(), chosen); }) &&
        AddAttachmentFiles(*list, files, mode, FStoreInDB))
    {
      FilesAdded();
      UpdateParentLastChanged();
    }
    // Also runs when nothing was added, so the strip matches whatever the list holds now.
    UpdateAttachments();
  }
  if (focus)
  {
    window()->raise();
    window()->activateWindow();
  }
}

void TAttachmFrame2::OpenMIClick(int index)
{
  TAttachmentList* list = GetAttachments();
  if (!list || index < 0 || index >= list->Count())
    return;
  if (OpenAttachmentAskingRemove(*list->Get(index), FReadOnly))
  {
    // A true result means the attachment is to be removed, so DeleteExecute must not ask a second
    // time.
    FDeleteNotConfirm = true;
    DeleteExecute(index);
  }
}

void TAttachmFrame2::SaveAsMIClick(int index)
{
  TAttachmentList* list = GetAttachments();
  if (!list || index < 0 || index >= list->Count())
    return;
  try
  {
    SaveAttachment(*list->Get(index), [this](const QString& suggested) { return OnChooseSaveName(this, suggested); });
  }
  catch (const Exception& e)
  {
    PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
}

void TAttachmFrame2::DeleteExecute(int index)
{
  // Read and cleared before any return, so an agreement given for one attachment cannot carry over
  // to the next deletion.
  const bool confirmed = FDeleteNotConfirm;
  FDeleteNotConfirm = false;
  TAttachmentList* list = GetAttachments();
  if (FReadOnly || !list || index < 0 || index >= list->Count())
    return;
  // Entries of the file path list go without a question.
  if (!confirmed && FidParent != -1 &&
      PromptMessageBox(GetLangStr(DeleteQuestionText), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
    return;
  try
  {
    list->Delete(index, false);
  }
  catch (const Exception& e)
  {
    PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // OnDelete takes precedence: a host that sets both callbacks hears of a deletion once, through
  // OnDelete.
  if (OnDelete)
    OnDelete();
  else if (OnDataChange)
    OnDataChange();
  UpdateParentLastChanged();
  UpdateAttachments();
  ReloadNoteTab();
}

// Calls the page's method by name through Qt's meta-object system, so its class need not be known
// here. The compiler does not check the name: renaming TabsTCChange on the page would stop the
// reload without a build error.
void TAttachmFrame2::ReloadNoteTab()
{
  if (RichEdFrame)
    QMetaObject::invokeMethod(RichEdFrame, "TabsTCChange");
}

void TAttachmFrame2::SaveBtnClick()
{
  TAttachmentList* list = GetAttachments();
  QString folder = Params::Files.LastExportDir;
  if (!list || !OnChooseFolder(this, folder))
    return;
  // Names are appended to the folder directly below: without the slash, "/home/docs" and "a.pdf"
  // would become "/home/docsa.pdf".
  if (!folder.endsWith(u'/'))
    folder += u'/';
  // Stored before anything is written, so the next question starts from this folder even when the
  // saving fails.
  Params::Files.LastExportDir = folder;
  try
  {
    for (int i = 0; i < list->Count(); ++i)
    {
      TAttachment* attachment = list->Get(i);
      if (!attachment->FCID.isEmpty() && NoteTabID == 0)
        continue;
      if (CanSaveAttachment(*attachment))
      {
        // Into the folder under the safe last part of its name, never a path of its own.
        attachment->StoreToFile(folder);
        continue;
      }
      // A link has no bytes in the vault: its file is copied, under its own name, never over
      // a file already in the folder.
      const QFileInfo source(attachment->GetFileName());
      const QString wanted = folder + SafeAttachmentFileName(attachment->GetFileName());
      // Skips a link whose file is gone and one whose file already lies in the chosen folder under
      // that name. For a wanted file that does not exist canonicalFilePath is empty, which never
      // equals the path of an existing source.
      if (!source.isFile() || QFileInfo(wanted).canonicalFilePath() == source.canonicalFilePath())
        continue;
      const QString target = GetNewFileName(wanted);
      // QFile::copy refuses an existing target, so a file that turns up there in the meantime ends
      // the run with the message and is not overwritten.
      if (!QFile::copy(source.absoluteFilePath(), target))
        throw Exception(QStringLiteral("Cannot create file \"%1\".").arg(target));
    }
  }
  catch (const Exception& e)
  {
    // Files written before the failure stay.
    PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  ReloadNoteTab();
}

// The position in the menu gives the field: the third item, position 2, stores 1201 + 2 = 1203. It
// must be stored before UpdateAttachments, as ShowChips loads the view again before it sorts.
void TAttachmFrame2::SortMIClick(int position)
{
  if (!FView)
    return;
  FView->Load(0);
  FView->SetSortField(SortFieldBase + position);
  FView->Store();
  UpdateAttachments();
}

void TAttachmFrame2::HideBtnClick()
{
  SwitchAttachmentsFrame(this, Module(), true);
}

bool TAttachmFrame2::event(QEvent* event)
{
  // RefreshEvent sees each event first; one it answers with true does not reach QWidget.
  return RefreshEvent(*event) || QWidget::event(event);
}

void TAttachmFrame2::AttachmentsChanged(qint64 idParent)
{
  // Chosen is asked first, so a strip its module does not use is spared the reload.
  if (Chosen() && ReloadBound(idParent))
    UpdateAttachments();
}
