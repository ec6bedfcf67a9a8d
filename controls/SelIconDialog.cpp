/*
 * Shows the note icons in a gallery where one can be chosen, added, deleted or dragged to a new
 * place, and reads icons from picture files. The dialog works on FIcons, a list of pointers, and
 * on its own image list; the caller's lists change only in OKBtnClick, so a cancel drops the
 * edits. The first FActualCount entries of FIcons are the live icons and those behind them are
 * deleted ones waiting for OK. The view turns mouse events into drag calls on the dialog, and
 * UpdateIcons rebuilds the items after each edit. FormShow has to run before the dialog is shown.
 */
#include "controls/SelIconDialog.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ImageList.h"
#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Scaling.h"
#include "model/types/NoteIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int CaptionText = /*lang*/ 2510;
constexpr int RecentHeaderText = /*lang*/ 2511;
constexpr int AllHeaderText = /*lang*/ 2512;
constexpr int NoIconText = /*lang*/ 2513;
constexpr int DefaultChoiceText = /*lang*/ 2514;
constexpr int FavIconText = /*lang*/ 2518;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int AddText = /*lang*/ 46;
constexpr int DeleteText = /*lang*/ 632;
constexpr int DeleteQuestionText = /*lang*/ 430;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int NoIconInFileText = /*lang*/ 484;

constexpr int GroupRole = Qt::UserRole;  // 0 recent, 1 all icons, -1 a group header
// Holds the icon's address as a number. Headers never set it, so they read back as 0, a null icon.
constexpr int IconRole = Qt::UserRole + 1;
constexpr int HeaderGroup = -1;
constexpr int RecentLimit = 12;
// An icon stamped exactly 1.0 keeps that stamp: it never counts as used.
constexpr TDateTime NeverStamped{1.0};
const QColor DropLineColour(0, 120, 215);

int CellSize(const QWidget* widget)
{
  return SPix(widget, 32);
}
}

// Draws the items itself: the image centred in its cell, the selection as a focus rectangle
// while the view has the focus and as a filled cell otherwise, the line where a drop would go,
// and the group headers.
class TIconsDelegate : public QStyledItemDelegate
{
public:
  TIconsDelegate(TSelIconDialog* dialog, QObject* parent) : QStyledItemDelegate(parent), FDialog(dialog) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const QRect r = option.rect;
    const QPalette& palette = option.palette;
    painter->save();
    if (index.data(GroupRole).toInt() == HeaderGroup)
    {
      QFont font = painter->font();
      font.setBold(true);
      painter->setFont(font);
      painter->setPen(palette.color(QPalette::Text));
      const QString text = index.data(Qt::DisplayRole).toString();
      const QRect textRect = r.adjusted(SPix(4), 0, 0, 0);
      painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
      const int lineStart = textRect.left() + painter->fontMetrics().horizontalAdvance(text) + SPix(6);
      painter->setPen(palette.color(QPalette::Mid));
      painter->drawLine(lineStart, r.center().y(), r.right() - SPix(4), r.center().y());
      // Each way out of paint needs its own restore to match the save at the top.
      painter->restore();
      return;
    }
    auto* view = FDialog->IconsLV;
    if (option.state & QStyle::State_Selected)
    {
      if (view->hasFocus())
      {
        QPen pen(palette.color(QPalette::Text), 1, Qt::DotLine);
        painter->setPen(pen);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
      }
      else
        painter->fillRect(r, palette.highlight());
    }
    const auto* icon = reinterpret_cast<const TNoteIcon*>(index.data(IconRole).value<quintptr>());
    // The dialog's own image list, not the caller's: icons added here have their image only in
    // this one until OK.
    const TImageList& images = *FDialog->FImages;
    if (icon && icon->FImageListIndex >= 0 && icon->FImageListIndex < images.Count())
    {
      const QImage& image = images.Image(icon->FImageListIndex);
      const QSize size(SPix(view, images.Width()), SPix(view, images.Height()));
      // Centres the scaled image: one of 16 pixels in a cell of 32 starts 8 pixels in from the
      // left and the top.
      const QRect target(r.left() + (r.width() - size.width()) / 2, r.top() + (r.height() - size.height()) / 2,
                         size.width(), size.height());
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      painter->drawImage(target, image);
    }
    if (FDialog->FDropItem && view->itemFromIndex(index) == FDialog->FDropItem)
    {
      // The line is 2 pixels wide and lies on the cell's edge. For a cell from 64 to 95 it covers
      // 64 and 65 on the left side, or 95 and 96 on the right.
      const int x = (FDialog->FDropToLeftOf ? r.left() : r.right()) + 1;
      painter->fillRect(QRect(x - 1, r.top(), 2, r.height()), DropLineColour);
    }
    painter->restore();
  }

private:
  TSelIconDialog* FDialog;
};

// ---------------------------------------------------------------------------------------------
// TIconsListWidget

TIconsListWidget::TIconsListWidget(TSelIconDialog* dialog) : QListWidget(dialog), FDialog(dialog)
{
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setSpacing(0);
  // Headers are as wide as the view and icons are small squares, so the view must not assume one
  // size for all items.
  setUniformItemSizes(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Qt's own drag and drop stays off; the mouse handlers below do the dragging and report it to
  // the dialog.
  setDragEnabled(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(true);
}

void TIconsListWidget::mousePressEvent(QMouseEvent* event)
{
  // The base class goes first because it moves the selection to the pressed item, which the test
  // below relies on. A header cannot be selected, so pressing one never starts a drag.
  QListWidget::mousePressEvent(event);
  FPressPos = event->position().toPoint();
  FPressed = event->button() == Qt::LeftButton && itemAt(FPressPos) && itemAt(FPressPos)->isSelected();
  FDragging = false;
}

void TIconsListWidget::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint pos = event->position().toPoint();
  const bool buttonDown = event->buttons() & Qt::LeftButton;
  // Only a move of at least the system's drag distance starts a drag, so a slightly shaky click
  // stays a click. Until then the base class does not see the moves of a pressed icon, since it
  // would shift the selection to the icon under the pointer and the drag would lose its source.
  if (FPressed && buttonDown && !FDragging && (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance())
    FDragging = true;
  if (FDragging)
  {
    if (viewport()->rect().contains(pos))
      FDialog->IconsLVDragOver(pos, buttonDown);
    else
      FDialog->IconsLVLeave(buttonDown);
    // Near the edges the view scrolls on, so that a drop can reach icons out of sight.
    QScrollBar* bar = verticalScrollBar();
    // In a view 260 pixels high, scrolling down starts at y 240 and scrolling up below y 20, also
    // when the pointer is already outside. Each move event scrolls 5 pixels and the bar stops at
    // its own limits.
    if (pos.y() >= viewport()->height() - 20)
      bar->setValue(bar->value() + 5);
    else if (pos.y() < 20)
      bar->setValue(bar->value() - 5);
  }
  else if (!FPressed)
    QListWidget::mouseMoveEvent(event);
  viewport()->update();
}

void TIconsListWidget::mouseReleaseEvent(QMouseEvent* event)
{
  // Kept in a local because both flags are reset before the dialog handles the drop, which
  // rebuilds the items.
  const bool dragging = FDragging;
  FPressed = false;
  FDragging = false;
  if (dragging)
    FDialog->IconsLVEndDrag();
  else
    QListWidget::mouseReleaseEvent(event);
}

void TIconsListWidget::resizeEvent(QResizeEvent* event)
{
  // The size set here must match the one in AddHeader, which covers headers created after the last
  // resize.
  QListWidget::resizeEvent(event);
  // A header fills a row of its own, so its group starts on a new line.
  for (int i = 0; i < count(); ++i)
    if (item(i)->data(GroupRole).toInt() == HeaderGroup)
      item(i)->setSizeHint(QSize(viewport()->width() - 1, SPix(this, 22)));
}

// ---------------------------------------------------------------------------------------------
// TSelIconDialog

TSelIconDialog::TSelIconDialog(TImageList& images, TNoteIconList& icons, QWidget* owner)
  : TParentModalForm(owner), FIconList(images), FNoteIcons(icons), FImages(std::make_unique<TImageList>(images))
{
  setWindowTitle(GetLangStr(CaptionText));
  IconsLV = new TIconsListWidget(this);
  IconsLV->setItemDelegate(new TIconsDelegate(this, IconsLV));
  IconsLV->setMinimumSize(SPix(400), SPix(260));
  OKBtn = new QPushButton(GetLangStr(OKText), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(GetLangStr(CancelText), this);
  AddBtn = new QPushButton(GetLangStr(AddText), this);
  DeleteBtn = new QPushButton(GetLangStr(DeleteText), this);
  NoIconBtn = new QPushButton(GetLangStr(NoIconText), this);
  FavIconBtn = new QPushButton(GetLangStr(FavIconText), this);
  DefaultCB = new QCheckBox(this);
  DefaultChoiceCB = new QComboBox(this);
  DefaultChoiceCB->addItems({GetLangSubStr(DefaultChoiceText, 0), GetLangSubStr(DefaultChoiceText, 1)});

  auto* defaultRow = new QHBoxLayout;
  defaultRow->addWidget(DefaultCB);
  defaultRow->addWidget(DefaultChoiceCB, 1);
  auto* buttonRow = new QHBoxLayout;
  for (QPushButton* button : {AddBtn, DeleteBtn, NoIconBtn, FavIconBtn})
    buttonRow->addWidget(button);
  buttonRow->addStretch(1);
  buttonRow->addWidget(OKBtn);
  buttonRow->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(SPix(12), SPix(12), SPix(12), SPix(12));
  layout->addWidget(IconsLV, 1);
  layout->addLayout(defaultRow);
  layout->addLayout(buttonRow);

  // OKBtnClick runs before the dialog closes, so the changes are stored and FidNoteIcon is final
  // when ShowParentModal returns.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    done(IDOK);
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  // This only clears the selection and leaves the dialog open; OKBtnClick turns an empty selection
  // into the id -1.
  connect(NoIconBtn, &QPushButton::clicked, this, [this] { IconsLV->clearSelection(); });
  connect(FavIconBtn, &QPushButton::clicked, this, [this] {
    // The dialog closes as if cancelled, without storing edits; the flag is what tells this case
    // from a plain cancel.
    FavIconRequested = true;
    reject();
  });
  connect(AddBtn, &QPushButton::clicked, this, [this] {
    const QString fileName = ChooseIconFile ? ChooseIconFile(this) : QFileDialog::getOpenFileName(this);
    if (fileName.isEmpty())
      return;
    try
    {
      AddIconFromFile(fileName);
    }
    catch (const EInvalidGraphic& e)
    {
      PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    }
  });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  // The activated signal comes only from a choice by the user, so setting the index in FormShow
  // does not tick the box.
  connect(DefaultChoiceCB, &QComboBox::activated, this, [this] { DefaultCB->setChecked(true); });
  connect(IconsLV, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(IconsLV, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // A header has no icon, so double-clicking it does nothing.
    if (ItemIcon(item) && OKBtn->isEnabled())
    {
      OKBtnClick();
      done(IDOK);
    }
  });
}

TSelIconDialog::~TSelIconDialog() = default;

bool TSelIconDialog::MayEditIcons() const
{
  return !Access::NoEditNoteIcon;
}

void TSelIconDialog::SetDefaultControlsShown(bool shown)
{
  DefaultCB->setVisible(shown);
  DefaultChoiceCB->setVisible(shown);
}

void TSelIconDialog::FormShow()
{
  FavIconRequested = false;
  FRecentIconsList.clear();
  // DefaultNoteIcon holds two things in one number: from -1 up it is a fixed icon id, below -1 it
  // means the icon chosen last, packed as -id - 3. So 5 is the fixed icon 5, and -8 is "chosen
  // last" with icon 5.
  const bool chosenLast = DefaultNoteIcon < -1;
  DefaultCB->setChecked(chosenLast);
  DefaultChoiceCB->setCurrentIndex(chosenLast ? 1 : 0);
  FIcons.clear();
  for (int i = 0; i < FNoteIcons.Count(); ++i)
    FIcons.push_back(FNoteIcons[i]);
  // The sort is stable, so icons with equal FIndex keep the order they have in the caller's list.
  // FIcons only borrows these pointers; the caller's list goes on owning the icons.
  std::stable_sort(FIcons.begin(), FIcons.end(),
                   [](const TNoteIcon* a, const TNoteIcon* b) { return a->FIndex < b->FIndex; });
  AddBtn->setEnabled(MayEditIcons());
  DeleteBtn->setEnabled(false);
  FJustLoaded = true;
  UpdateIcons();
}

QListWidgetItem* TSelIconDialog::AddItem(TNoteIcon* icon, int group)
{
  auto* item = new QListWidgetItem(IconsLV);
  item->setData(GroupRole, group);
  item->setData(IconRole, QVariant::fromValue(reinterpret_cast<quintptr>(icon)));
  item->setSizeHint(QSize(CellSize(IconsLV), CellSize(IconsLV)));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

void TSelIconDialog::AddHeader(int textId, bool shown)
{
  if (!shown)
    return;
  auto* item = new QListWidgetItem(GetLangStr(textId), IconsLV);
  item->setData(GroupRole, HeaderGroup);
  item->setSizeHint(QSize(IconsLV->viewport()->width() - 1, SPix(IconsLV, 22)));
  // Enabled but not selectable, so neither a click nor the keyboard can make a header the chosen
  // item.
  item->setFlags(Qt::ItemIsEnabled);
}

void TSelIconDialog::UpdateIcons()
{
  if (FJustLoaded)
  {
    // Counted only right after loading, while FIcons has no deleted icons at its end. Later its
    // size also includes those, and adding and deleting adjust FActualCount themselves.
    FActualCount = int(FIcons.size());
    FJustLoaded = false;
  }
  // The pointer must go before clear() deletes the item it refers to, or the delegate and the end
  // of a drag would use a dead item.
  FDropItem = nullptr;
  // Signals are held back so that no slot runs on a half-built list; that is why UpdateButtons is
  // called by hand at the end.
  const QSignalBlocker blocker(IconsLV);
  IconsLV->clear();

  FRecentIconsList.clear();
  std::copy_if(FIcons.begin(), FIcons.begin() + FActualCount, std::back_inserter(FRecentIconsList),
               [](const TNoteIcon* icon) { return icon->FLastUsed > NeverStamped; });
  // Latest use first, so the cut to RecentLimit below drops the icons unused for longest.
  std::stable_sort(FRecentIconsList.begin(), FRecentIconsList.end(),
                   [](const TNoteIcon* a, const TNoteIcon* b) { return a->FLastUsed > b->FLastUsed; });
  if (FRecentIconsList.size() > RecentLimit)
    FRecentIconsList.resize(RecentLimit);

  // Without recent icons the view shows one plain group, no headers.
  const bool headers = !FRecentIconsList.empty();
  bool selected = false;
  AddHeader(RecentHeaderText, headers);
  for (TNoteIcon* icon : FRecentIconsList)
  {
    QListWidgetItem* item = AddItem(icon, 0);
    // A recent icon is listed in both groups but the view allows one selection, so the first match
    // wins and the flag keeps the second from replacing it.
    if (icon->FidNoteIcon == FidNoteIcon && !selected)
    {
      item->setSelected(true);
      IconsLV->setCurrentItem(item);
      selected = true;
    }
  }
  AddHeader(AllHeaderText, headers);
  for (int i = 0; i < FActualCount; ++i)
  {
    QListWidgetItem* item = AddItem(FIcons[i], 1);
    if (FIcons[i]->FidNoteIcon == FidNoteIcon && !selected)
    {
      item->setSelected(true);
      IconsLV->setCurrentItem(item);
      selected = true;
    }
  }
  UpdateButtons();
}

void TSelIconDialog::UpdateButtons()
{
  DeleteBtn->setEnabled(SelectedIcon() && MayEditIcons());
}

int TSelIconDialog::ItemGroup(const QListWidgetItem* item) const
{
  // No item counts as a header, so the drag code can pass the result of itemAt or a missing
  // selection without checking it first.
  return item ? item->data(GroupRole).toInt() : HeaderGroup;
}

TNoteIcon* TSelIconDialog::ItemIcon(const QListWidgetItem* item) const
{
  return item ? reinterpret_cast<TNoteIcon*>(item->data(IconRole).value<quintptr>()) : nullptr;
}

// Gives the item's index in FIcons, which is also its position among the group 1 items. Items of
// the recent group give -1, because that group is ordered by use and cannot be rearranged.
int TSelIconDialog::AllPosition(const QListWidgetItem* item) const
{
  if (ItemGroup(item) != 1)
    return -1;
  const auto found = std::find(FIcons.begin(), FIcons.begin() + FActualCount, ItemIcon(item));
  return found == FIcons.begin() + FActualCount ? -1 : int(found - FIcons.begin());
}

std::vector<TNoteIcon*> TSelIconDialog::ShownIcons() const
{
  return {FIcons.begin(), FIcons.begin() + FActualCount};
}

TNoteIcon* TSelIconDialog::SelectedIcon() const
{
  const QList<QListWidgetItem*> items = IconsLV->selectedItems();
  return items.isEmpty() ? nullptr : ItemIcon(items.first());
}

int TSelIconDialog::SelectedGroup() const
{
  const QList<QListWidgetItem*> items = IconsLV->selectedItems();
  return items.isEmpty() ? -1 : ItemGroup(items.first());
}

void TSelIconDialog::SelectIconAt(int group, int position)
{
  IconsLV->clearSelection();
  int seen = 0;
  for (int i = 0; i < IconsLV->count(); ++i)
  {
    QListWidgetItem* item = IconsLV->item(i);
    // The counter moves only for items of the wanted group, so position 2 in group 1 is the third
    // icon there, however many recent icons and headers come before it. If there is no such
    // position, nothing stays selected.
    if (ItemGroup(item) == group && seen++ == position)
    {
      IconsLV->setCurrentItem(item);
      item->setSelected(true);
      return;
    }
  }
}

// Returns false when the file holds no icon, which GetIconFromFile has already told the user; an
// unreadable picture raises an exception that the Add button's handler reports.
bool TSelIconDialog::AddIconFromFile(const QString& fileName)
{
  TPicture picture;
  if (!GetIconFromFile(fileName, picture))
    return false;
  auto icon = std::make_unique<TNoteIcon>(&FNoteIcons);
  icon->GetIcon().LoadFromBytes(picture.SaveToBytes(), picture.Format());
  // An image equal to one already listed is shared rather than added twice.
  const int position = TBXImageListAddPicture(*FImages, icon->GetIcon(), true);
  // A negative result encodes the position of the equal image: -2 stands for 0 and -5 for 3. A
  // result of -1 stays -1, which the delegate does not draw.
  icon->FImageListIndex = position >= 0 ? position : -position - 2;
  // The new icon goes to the front, inside the live range, so FActualCount grows with it. The raw
  // pointer and the id are taken before the move below, which leaves the local pointer empty; from
  // then on FAdded owns the icon.
  FIcons.insert(FIcons.begin(), icon.get());
  FidNoteIcon = icon->FidNoteIcon;
  FAdded.push_back(std::move(icon));
  ++FActualCount;
  UpdateIcons();
  for (int i = 0; i < IconsLV->count(); ++i)
    if (QListWidgetItem* item = IconsLV->item(i); ItemGroup(item) == 1 && ItemIcon(item) == FIcons.front())
    {
      // UpdateIcons selects by id and prefers the recent group; here the new icon is picked by its
      // address in the group of all icons, so it is the one selected and scrolled to.
      IconsLV->clearSelection();
      IconsLV->setCurrentItem(item);
      item->setSelected(true);
      IconsLV->scrollToItem(item);
      break;
    }
  IconsLV->setFocus();
  return true;
}

void TSelIconDialog::DeleteSelected()
{
  if (PromptMessageBox(GetLangStr(DeleteQuestionText), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return;
  for (QListWidgetItem* item : IconsLV->selectedItems())
  {
    // Looked up anew for each item, because the erase and push_back below invalidate iterators and
    // the live range has shrunk.
    const auto live = FIcons.begin() + FActualCount;
    const auto found = std::find(FIcons.begin(), live, ItemIcon(item));
    if (found == live)
      continue;
    TNoteIcon* icon = *found;
    // The icon moves behind the live range instead of being destroyed: with A B C D live, deleting
    // B gives A C D, B and FActualCount 3. OKBtnClick finds it there.
    FIcons.erase(found);
    FIcons.push_back(icon);
    --FActualCount;
  }
  UpdateIcons();
  // UpdateIcons may have selected the icon of FidNoteIcon again and enabled the button; it is
  // switched off until the selection next changes.
  DeleteBtn->setEnabled(false);
}

bool TSelIconDialog::IconsLVDragOver(const QPoint& pos, bool buttonDown)
{
  (void)buttonDown;
  FDropItem = nullptr;
  const QList<QListWidgetItem*> selected = IconsLV->selectedItems();
  QListWidgetItem* dragged = selected.isEmpty() ? nullptr : selected.first();
  QListWidgetItem* target = IconsLV->itemAt(pos);
  // Both ends must be in the group of all icons, the only one whose order is kept.
  if (ItemGroup(dragged) == 1 && ItemGroup(target) == 1)
  {
    const QRect bounds = IconsLV->visualItemRect(target);
    // The half of the cell under the pointer picks the side: in a cell starting at 64 and 32 wide,
    // x up to 80 means before the icon, beyond that after it.
    FDropToLeftOf = pos.x() <= bounds.left() + bounds.width() / 2;
    // Dragging icon 3 onto itself, onto the left half of icon 4 or onto the right half of icon 2
    // would put it back in its place, so these set no drop target.
    const int from = AllPosition(dragged);
    const int to = AllPosition(target);
    // A drop that leaves the icon where it is, is no drop.
    const bool stays = to == from || (from + 1 == to && FDropToLeftOf) || (from - 1 == to && !FDropToLeftOf);
    if (!stays)
      FDropItem = target;
  }
  IconsLV->viewport()->update();
  return FDropItem != nullptr;
}

void TSelIconDialog::IconsLVLeave(bool buttonDown)
{
  // Leaving the view with the button still down abandons the drop; the leave that comes with
  // the release keeps it.
  if (buttonDown)
    FDropItem = nullptr;
  IconsLV->viewport()->update();
}

void TSelIconDialog::IconsLVEndDrag()
{
  IconsLV->viewport()->update();
  if (!FDropItem)
    return;
  // Both positions are read while the items still exist, since UpdateIcons below deletes them. An
  // empty selection yields a null item and so -1.
  const int from = AllPosition(IconsLV->selectedItems().value(0));
  const int to = AllPosition(FDropItem);
  FDropItem = nullptr;
  if (from < 0 || to < 0)
    return;
  // The index counts after the dragged icon has been taken out, which shifts later icons down by
  // one. Moving 1 onto 4 gives 3 for its left side and 4 for its right; moving 4 onto 1 gives 1
  // and 2.
  const int newPosition = to < from ? (FDropToLeftOf ? to : to + 1) : (FDropToLeftOf ? to - 1 : to);
  TNoteIcon* icon = FIcons[from];
  FIcons.erase(FIcons.begin() + from);
  FIcons.insert(FIcons.begin() + newPosition, icon);
  UpdateIcons();
  IconsLV->clearSelection();
  SelectIconAt(1, newPosition);
}

void TSelIconDialog::OKBtnClick()
{
  TNoteIcon* selected = SelectedIcon();
  FidNoteIcon = selected ? selected->FidNoteIcon : -1;
  const auto isAdded = [this](const TNoteIcon* icon) {
    return std::any_of(FAdded.begin(), FAdded.end(), [icon](const auto& added) { return added.get() == icon; });
  };
  // Icons deleted here leave the vault now; those added and deleted here never reached it.
  for (size_t i = FActualCount; i < FIcons.size(); ++i)
    if (!isAdded(FIcons[i]))
      FNoteIcons.DeleteIcon(FIcons[i]->FidNoteIcon, false);
  // The deleted icons drop out of the list here, so the search below finds only added icons that
  // are still live.
  FIcons.resize(FActualCount);
  for (auto& added : FAdded)
    if (std::find(FIcons.begin(), FIcons.end(), added.get()) != FIcons.end())
      FNoteIcons.Add(std::move(added));
  // Ownership of the live additions has passed to FNoteIcons; clearing frees those that were added
  // and deleted again.
  FAdded.clear();
  // The caller's list takes the gallery's order and keeps it as each icon's index.
  for (int i = 0; i < FActualCount; ++i)
  {
    // Places before i are already settled, so an icon is only ever pulled forward. With A B C in
    // the caller's list and C A B in the gallery, the first step moves C from 2 to 0 and the
    // others then match.
    const int at = FNoteIcons.IndexOf(FIcons[i]);
    if (at != i)
      FNoteIcons.Insert(i, FNoteIcons.Extract(at));
    FIcons[i]->SetIndex(i);
  }
  if (selected && selected->FLastUsed != NeverStamped)
    selected->SetLastUsed(Clock::Now());
  // Stored only after the order, the indexes and the time of use are set, so that they are
  // included.
  FNoteIcons.Store(false);
  // Images of deleted icons are gone and added ones come in: lay the list out anew, so that every
  // icon's image position is right again.
  FNoteIcons.StoreToImageList(FIconList);
}

// ---------------------------------------------------------------------------------------------

bool SelectIcon(TImageList& images, TNoteIconList& icons, int32_t& id, bool favIconEnabled, bool favIconShown,
                bool defaultShown, QWidget* owner)
{
  TSelIconDialog dialog(images, icons, owner);
  dialog.FavIconBtn->setVisible(favIconShown);
  dialog.FavIconBtn->setEnabled(favIconEnabled);
  dialog.SetDefaultControlsShown(defaultShown);
  // The id must be set before FormShow, which builds the items and selects the icon with this id.
  dialog.FidNoteIcon = id;
  dialog.FormShow();
  if (dialog.ShowParentModal() != IDOK)
    return false;
  id = dialog.FidNoteIcon;
  const bool fixed = dialog.DefaultChoiceCB->currentIndex() == 0;
  // With the box ticked, icon 5 is kept as 5 when fixed and as -8 when "chosen last" is picked; no
  // icon, -1, becomes -2, still below -1. With the box cleared while "chosen last" is still
  // picked, -8 turns back into 5. In the remaining cases the default stays as it was.
  if (dialog.DefaultCB->isChecked())
    DefaultNoteIcon = fixed ? id : -id - 3;
  else if (!fixed && DefaultNoteIcon < -1)
    DefaultNoteIcon = -DefaultNoteIcon - 3;  // the icon chosen last becomes the fixed default
  return true;
}

namespace
{
// The small image of the icon a file holds: its 16 x 16 picture, else the nearest size scaled.
QImage SmallIconOf(const QString& fileName)
{
  QImageReader reader(fileName, "ico");
  QImage best;
  for (int i = 0; reader.canRead(); ++i)
  {
    const QImage image = reader.read();
    if (image.isNull())
      break;
    // The comparison is strict, so the first of equally near sizes wins. From widths 32, 48 and 24
    // the last is taken, being 8 away from 16, and scaled down.
    if (best.isNull() || std::abs(image.width() - 16) < std::abs(best.width() - 16))
      best = image;
    if (!reader.jumpToNextImage())
      break;
  }
  if (best.isNull() || best.size() == QSize(16, 16))
    return best;
  return best.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
}

bool GetIconFromFile(const QString& fileName, TPicture& picture)
{
  const QString extension = QFileInfo(fileName).suffix().toLower();
  if (extension == "bmp" || extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "gif")
  {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
      throw EInvalidGraphic(QStringLiteral("The picture file %1 cannot be read.").arg(fileName));
    // Checked before readAll, so that an oversized file is never loaded into memory.
    if (file.size() > MaxPictureFileBytes)
      throw EPictureTooLarge(QStringLiteral("The picture file %1 is too large.").arg(fileName));
    picture.LoadFromBytes(file.readAll(), extension == "jpeg" ? QByteArray("jpg") : extension.toLatin1());
    return true;
  }
  // Files with other extensions are read as icon files whatever their name, and give a 16 x 16
  // image; the pictures above are passed on without scaling here.
  const QImage icon = SmallIconOf(fileName);
  if (icon.isNull())
  {
    PromptMessageBox(GetLangStr(NoIconInFileText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return false;
  }
  picture.SetImage(icon.convertToFormat(QImage::Format_ARGB32));
  return true;
}
