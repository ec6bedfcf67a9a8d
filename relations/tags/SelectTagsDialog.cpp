/*
 * Runs a modal tag picker: a working list of tag and state pairs is the truth, and the tree only
 * shows the part of it that passes the filter. FormShow fills the working list from the known tags
 * and the caller's input, and ticks in the tree are written back to it through itemChanged.
 * Adding, renaming and deleting change the states and rebuild or trim the tree. OK reads its
 * result from the working list, then CleanUp carries out deletions and renames and publishes the
 * known tags. The SelectTags functions keep the order this needs: set the input fields, FormShow,
 * run the dialog, take the result, CleanUp.
 */
#include "relations/tags/SelectTagsDialog.h"

#include "controls/SearchEdit.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagChips.h"
#include "model/items/TagStore.h"
#include "model/items/ZELKItem.h"
#include "relations/tags/TagPropDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int CaptionText = /*lang*/ 3229;
constexpr int AddText = /*lang*/ 3230;
constexpr int EditText = /*lang*/ 3231;
constexpr int DeleteText = /*lang*/ 3232;
constexpr int FilterPromptText = /*lang*/ 1982;
constexpr int AddMenuText = /*lang*/ 46;
constexpr int PropertiesMenuText = /*lang*/ 21;
constexpr int DeleteMenuText = /*lang*/ 34;
constexpr int DeleteQuestionText = /*lang*/ 1591;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;

// A node keeps its tag under this role and not as display text, so the style has no caption to
// draw and the chip delegate paints the name itself. The lookups from a node back to the working
// list read the same role.
constexpr int TagRole = Qt::UserRole;

// The one test of identity for tags here: "Work" and "work" are the same tag. The sort order in
// AddTag ignores case as well, and the two must agree.
bool SameTag(const QString& A, const QString& B)
{
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

// A working-list state as a node's box shows it, and back.
Qt::CheckState CheckStateOf(int State)
{
  // The negative states for deleted and renamed tags would come out as unchecked, but UpdateTags
  // skips such tags before it asks.
  return State == TSelectTagsDialog::tsChecked ? Qt::Checked
         : State == TSelectTagsDialog::tsMixed ? Qt::PartiallyChecked
                                               : Qt::Unchecked;
}

int StateOf(Qt::CheckState Check)
{
  return Check == Qt::Checked            ? TSelectTagsDialog::tsChecked
         : Check == Qt::PartiallyChecked ? TSelectTagsDialog::tsMixed
                                         : TSelectTagsDialog::tsUnchecked;
}

// The check box at the left, then the tag as a chip: the tag's colour (text black or white by
// its brightness), a plain grey chip without one, the selection's blue while selected.
class TTagChipDelegate : public QStyledItemDelegate
{
public:
  // The height is held by reference because the dialog creates the delegate while its
  // FButtonHeight is still 0; FormShow computes the real value later, and the delegate then sees
  // it without being told.
  TTagChipDelegate(QTreeWidget* Tree, const int& ButtonHeight) : QStyledItemDelegate(Tree), FButtonHeight(ButtonHeight)
  {
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    // The 12 pixels are the same text padding paint gives the chip. The row is SPix(3) taller than
    // the chip, which is the gap paint leaves above it, so both have to change together.
    const int Width = Option.fontMetrics.horizontalAdvance(Index.data(TagRole).toString()) + 12;
    return {Width + SPix(25) + SPix(16), FButtonHeight + SPix(3)};
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    QStyleOptionViewItem Opt = Option;
    initStyleOption(&Opt, Index);
    const QWidget* Tree = Option.widget;
    QStyle* Style = Tree ? Tree->style() : QApplication::style();
    const bool Selected = Option.state & QStyle::State_Selected;
    const bool Dark = Params::IsZELKDarkTheme();
    Painter->save();
    Painter->fillRect(Option.rect, Option.palette.base());
    // The check box is drawn from a copy of the option, since the primitive reads its mark from
    // the state flags and not from checkState. The focus flag is taken off the copy; paint draws a
    // focus frame of its own around the chip.
    QStyleOptionViewItem Check = Opt;
    Check.rect = Style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Opt, Tree);
    Check.state = Check.state & ~QStyle::State_HasFocus;
    switch (Opt.checkState)
    {
    case Qt::Checked: Check.state |= QStyle::State_On; break;
    case Qt::PartiallyChecked: Check.state |= QStyle::State_NoChange; break;
    default: Check.state |= QStyle::State_Off; break;
    }
    Style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Check, Painter, Tree);

    const QString Tag = Index.data(TagRole).toString();
    // The chip area starts at least SPix(16) into the row, or further right when the style's check
    // box needs more room.
    const QRect Area = Option.rect.adjusted(std::max(SPix(16), Check.rect.right() + 2), 0, 0, 0);
    const QRect Chip(Area.left() + SPix(3), Area.top() + SPix(3), Option.fontMetrics.horizontalAdvance(Tag) + 12,
                     FButtonHeight);
    QColor Border = Selected ? QColor(0x36, 0x9C, 0xE2)
                    : Dark   ? Option.palette.color(QPalette::Mid)
                             : QColor(0xE0, 0xE0, 0xE0);
    QColor Face, Text;
    if (Selected)
    {
      Face = QColor(0x36, 0x9C, 0xE2);
      Text = Qt::white;
    }
    else
    {
      const TTagLook Look = TagChipLook(Tag);
      Face = ColorToQColor(Look.Fill);
      Text = ColorToQColor(Look.Text);
    }
    // Filling the whole chip with the border colour and then a rectangle one pixel smaller on each
    // side with the face colour leaves a one pixel frame. On a selected chip both colours are
    // equal, so no frame shows.
    Painter->fillRect(Chip, Border);
    Painter->fillRect(Chip.adjusted(1, 1, -1, -1), Face);
    Painter->setPen(Text);
    Painter->drawText(Chip, Qt::AlignCenter | Qt::TextSingleLine, Tag);
    if ((Option.state & QStyle::State_HasFocus) && Tree && Tree->hasFocus())
    {
      QStyleOptionFocusRect Focus;
      Focus.initFrom(Tree);
      // The frame lies two pixels outside the chip, cut to the inset row area so that it does not
      // run over neighbouring rows or the check box.
      Focus.rect = Area.adjusted(SPix(2), SPix(2), -SPix(2), -SPix(2)) & Chip.adjusted(-2, -2, 2, 2);
      Style->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, Painter, Tree);
    }
    Painter->restore();
  }

private:
  const int& FButtonHeight;
};

QToolButton* NewButton(QWidget* Parent, const char* Name, QStyle::StandardPixmap Icon, int Hint)
{
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  Button->setIcon(Parent->style()->standardIcon(Icon));
  Button->setToolTip(GetLangStr(Hint));
  Button->setAutoRaise(true);
  return Button;
}
}

TSelectTagsDialog::TSelectTagsDialog(QWidget* owner, TDB& DB) : TParentModalForm(owner), FDB(DB)
{
  setObjectName("SelectTagsDialog");
  setWindowTitle(GetLangStr(CaptionText));
  setMinimumSize(SPix(this, 236), SPix(this, 300));
  AddBtn = NewButton(this, "AddBtn", QStyle::SP_FileDialogNewFolder, AddText);
  EditBtn = NewButton(this, "EditBtn", QStyle::SP_FileDialogDetailedView, EditText);
  DeleteBtn = NewButton(this, "DeleteBtn", QStyle::SP_TrashIcon, DeleteText);
  FilterEd = new TMySearchEdit(this);
  FilterEd->setObjectName("FilterEd");
  TagsVT = new QTreeWidget(this);
  TagsVT->setObjectName("TagsVT");
  TagsVT->setHeaderHidden(true);
  TagsVT->setRootIsDecorated(false);
  TagsVT->setColumnCount(1);
  TagsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TagsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  // The tree does not take ownership of a delegate set this way; the delegate lives as long as the
  // tree because its constructor makes the tree its parent.
  TagsVT->setItemDelegate(new TTagChipDelegate(TagsVT, FButtonHeight));
  TagsVT->header()->setStretchLastSection(true);
  OKBtn = new QPushButton(GetLangStr(OKText), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(GetLangStr(CancelText), this);
  TagsPM = new QMenu(this);
  TagAddMI = TagsPM->addAction(GetLangStr(AddMenuText));
  TagPropMI = TagsPM->addAction(GetLangStr(PropertiesMenuText));
  QFont Bold = TagPropMI->font();
  Bold.setBold(true);
  TagPropMI->setFont(Bold);
  TagDeleteMI = TagsPM->addAction(GetLangStr(DeleteMenuText));
  TagDeleteMI->setShortcut(QKeySequence::Delete);
  // Together with adding the action to the tree, this limits the Delete key to the list. With a
  // window-wide shortcut, pressing Delete while typing in the filter box could ask to delete tags.
  TagDeleteMI->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  TagsVT->addAction(TagDeleteMI);

  auto* Top = new QHBoxLayout;
  Top->setSpacing(SPix(this, 2));
  Top->addWidget(AddBtn);
  Top->addWidget(EditBtn);
  Top->addWidget(DeleteBtn);
  Top->addWidget(FilterEd, 1);
  auto* Buttons = new QDialogButtonBox(this);
  Buttons->addButton(OKBtn, QDialogButtonBox::AcceptRole);
  Buttons->addButton(CancelBtn, QDialogButtonBox::RejectRole);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(SPix(this, 8), SPix(this, 8), SPix(this, 8), SPix(this, 8));
  Layout->addLayout(Top);
  Layout->addWidget(TagsVT, 1);
  Layout->addWidget(Buttons);

  connect(AddBtn, &QToolButton::clicked, this, [this] { AddClick(); });
  connect(EditBtn, &QToolButton::clicked, this, [this] { EditClick(); });
  connect(DeleteBtn, &QToolButton::clicked, this, [this] { DeleteClick(); });
  connect(TagAddMI, &QAction::triggered, this, [this] { AddClick(); });
  connect(TagPropMI, &QAction::triggered, this, [this] { EditClick(); });
  connect(TagDeleteMI, &QAction::triggered, this, [this] { DeleteClick(); });
  FilterEd->OnChange = [this](TMySearchEdit*) { FilterEdChange(); };
  // A tick by the user, or one made through SetNodeState, reaches the working list here. FUpdating
  // shuts this path while UpdateTags builds nodes: a new node reports a change as soon as its tag
  // is set, still without a check, and would reset the stored state to unchecked.
  connect(TagsVT, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item) {
    if (FUpdating)
      return;
    const int Index = IndexOf(Item->data(0, TagRole).toString());
    if (Index >= 0)
      FTagsList[Index].second = StateOf(Item->checkState(0));
  });
  // Both signals are needed, as the edit commands depend on the current node and the delete
  // commands on the selection, and either can change without the other.
  connect(TagsVT, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(TagsVT, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  // A double click with Ctrl held can leave the node unselected, and then nothing opens. Item must
  // not be used after EditClick, since UpdateTags clears the tree.
  connect(TagsVT, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item) {
    if (Item == TagsVT->currentItem() && Item->isSelected())
      EditClick();
  });
  connect(TagsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // Only a node outside the selection becomes the new selection; a right click on a selected
    // node keeps a multiple selection, so the menu's delete applies to all of it.
    if (QTreeWidgetItem* Item = TagsVT->itemAt(At); Item && !Item->isSelected())
      TagsVT->setCurrentItem(Item);  // a right click selects
    UpdateButtons();
    TagsPM->popup(TagsVT->viewport()->mapToGlobal(At));
  });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

// Also finds deleted and renamed entries, which stay in the working list with negative states
// until CleanUp. Returns -1 for an unknown tag; callers that index without a test pass a tag taken
// from a node, which comes from this list.
int TSelectTagsDialog::IndexOf(const QString& Tag) const
{
  for (size_t I = 0; I < FTagsList.size(); ++I)
    if (SameTag(FTagsList[I].first, Tag))
      return static_cast<int>(I);
  return -1;
}

int TSelectTagsDialog::TagState(const QString& Tag) const
{
  const int Index = IndexOf(Tag);
  return Index < 0 ? tsUnchecked : FTagsList[Index].second;
}

int TSelectTagsDialog::AddTag(const QString& Tag, int State)
{
  // A tag already listed keeps its spelling and place and only takes the new state. That also
  // revives a deleted tag: its state goes from -1 to 1 when it is added again, so CleanUp no
  // longer removes it from the items.
  if (const int Index = IndexOf(Tag); Index >= 0)
  {
    FTagsList[Index].second = State;
    return Index;
  }
  // Finds the first entry not less than the tag, ignoring case, and inserts before it. With
  // "Alpha" and "Zeta" listed, "beta" goes in at index 1. The search needs a sorted list, so
  // nothing may be appended to it directly.
  const auto At = std::lower_bound(FTagsList.begin(), FTagsList.end(), Tag, [](const auto& Item, const QString& Key) {
    return Item.first.compare(Key, Qt::CaseInsensitive) < 0;
  });
  return static_cast<int>(FTagsList.insert(At, {Tag, State}) - FTagsList.begin());
}

QTreeWidgetItem* TSelectTagsDialog::NodeOf(const QString& Tag) const
{
  for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
    if (QTreeWidgetItem* Item = TagsVT->topLevelItem(I); SameTag(Item->data(0, TagRole).toString(), Tag))
      return Item;
  return nullptr;
}

void TSelectTagsDialog::SetNodeState(const QString& Tag, int State)
{
  // Sets only the box; the working list follows through itemChanged. A tag hidden by the filter
  // has no node, and then neither changes.
  if (QTreeWidgetItem* Item = NodeOf(Tag))
    Item->setCheckState(0, CheckStateOf(State));
}

QStringList TSelectTagsDialog::NamesWithState(int State) const
{
  QStringList Names;
  for (const auto& [Tag, Its] : FTagsList)
    if (Its == State)
      Names << Tag;
  return Names;
}

void TSelectTagsDialog::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  if (FShowPos.x() != -1)
  {
    // The dialog opens to the left of the given point with a gap of SPix(10). At scale 1, a point
    // at x = 500 and a stored width of 236 give a left edge of 254.
    QRect Bounds(FShowPos.x() - SPix(this, Params::MainForm.SelTagsWidth) - SPix(this, 10), FShowPos.y(),
                 SPix(this, Params::MainForm.SelTagsWidth), SPix(this, Params::MainForm.SelTagsHeight));
    const QScreen* Screen = QGuiApplication::screenAt(FShowPos);
    if (!Screen)
      Screen = QGuiApplication::primaryScreen();
    if (Screen)
    {
      const QRect Desktop = Screen->virtualGeometry();
      // The size is cut to the desktop before the position is clamped, because std::clamp needs
      // its lower limit not above the upper one. On a desktop from 0 to 1919, a width of 236
      // allows left edges from 0 to 1684.
      Bounds.setSize(Bounds.size().boundedTo(Desktop.size()));
      Bounds.moveLeft(std::clamp(Bounds.left(), Desktop.left(), Desktop.right() - Bounds.width() + 1));
      Bounds.moveTop(std::clamp(Bounds.top(), Desktop.top(), Desktop.bottom() - Bounds.height() + 1));
    }
    setGeometry(Bounds);
  }
}

void TSelectTagsDialog::hideEvent(QHideEvent* event)
{
  Params::MainForm.SelTagsWidth = width();
  Params::MainForm.SelTagsHeight = height();
  if (FShowPos.x() != -1)
  {
    // The horizontal offset is taken from the dialog's left edge, the vertical one from its lower
    // edge: y = 100 and a height of 300 with the point at y = 420 store -20.
    Params::MainForm.SelTagsLeftOffset = x() - FShowPos.x();
    Params::MainForm.SelTagsTopOffset = y() + height() - FShowPos.y();
  }
  TParentModalForm::hideEvent(event);
}

// Must run after the caller has set FTags or FIDs and before the dialog is shown. The font comes
// first because the chip height is derived from it.
void TSelectTagsDialog::FormShow()
{
  SetLangStr(this);
  FilterEd->SetGrayText(GetLangStr(FilterPromptText));
  QFont Font = TagsVT->font();
  Font.setPixelSize(SPix(this, 11));
  TagsVT->setFont(Font);
  FButtonHeight = QFontMetrics(Font).height() + SPix(this, 7);
  FTagsList.clear();
  // Known tags that differ only in case collapse into one entry, and the first spelling wins.
  for (const QString& Tag : Params::Tags.TagNames)
    if (IndexOf(Tag) < 0)
      AddTag(Tag, tsUnchecked);
  for (const QString& Tag : FTags.split(u',', Qt::SkipEmptyParts))
  {
    if (const int Index = IndexOf(Tag); Index >= 0)
      FTagsList[Index].second = tsChecked;
    else
      AddTag(Tag, tsUnchecked);  // shown, but kept only when checked
  }
  UpdateTags();
  // Comes after UpdateTags because LoadCounts sets the checks through the nodes. The filter must
  // not hide any of them at this point.
  if (!FIDs.isEmpty())
    LoadCounts();
  UpdateButtons();
}

// Once, as the dialog opens: the checks say which of the items carry each tag. Tags the items
// carry that the known list lacks join it, so that OK cannot drop them from the items unseen.
void TSelectTagsDialog::LoadCounts()
{
  TTagCountList Counts;
  for (const auto& [Tag, State] : FTagsList)
    Counts.push_back({Tag, 0});
  // Counts goes in with every listed tag at 0 and may come back longer, with tags the list lacks.
  // When no item is found, the boxes stay unchecked as built.
  const int Found = LoadTagsCounts(FDB, FIDs, Counts);
  if (Found == 0)
    return;
  bool Added = false;
  for (const TTagCount& Count : Counts)
    if (Count.Count > 0 && IndexOf(Count.Tag) < 0)
    {
      AddTag(Count.Tag, tsUnchecked);
      Added = true;
    }
  // Added tags need nodes before the loop below, since SetNodeState passes over a tag without one.
  if (Added)
    UpdateTags();
  // With 3 items found, a count of 3 gives a checked box, 1 or 2 a mixed one and 0 a clear one.
  for (const TTagCount& Count : Counts)
    SetNodeState(Count.Tag, Count.Count >= Found ? tsChecked : Count.Count > 0 ? tsMixed : tsUnchecked);
}

void TSelectTagsDialog::UpdateTags(const QString& Focus)
{
  // The selection is saved by name, because clear() destroys the nodes. When a Focus tag is given,
  // the old selection is deliberately not collected and only that tag ends up selected.
  QStringList Selected;
  int FocusPos = -1;
  if (Focus.isEmpty())
  {
    const QTreeWidgetItem* Current = TagsVT->currentItem();
    for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
    {
      QTreeWidgetItem* Item = TagsVT->topLevelItem(I);
      // An unselected focus stands for the last selected node above it.
      if (Item == Current)
        FocusPos = Item->isSelected() ? Selected.size() : Selected.size() - 1;
      if (Item->isSelected())
        Selected << Item->data(0, TagRole).toString();
    }
  }
  FUpdating = true;
  TagsVT->clear();
  const QString Filter = FilterEd->text().toLower();
  QTreeWidgetItem* FocusItem = nullptr;
  for (const auto& [Tag, State] : FTagsList)
  {
    // Negative states mark deleted and renamed tags, which stay out of sight until CleanUp deals
    // with them.
    if (State < 0 || (!Filter.isEmpty() && !Tag.toLower().contains(Filter)))
      continue;
    auto* Item = new QTreeWidgetItem(TagsVT);
    Item->setData(0, TagRole, Tag);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Item->setCheckState(0, CheckStateOf(State));
    const auto Found =
      std::find_if(Selected.begin(), Selected.end(), [&Tag = Tag](const QString& Name) { return SameTag(Name, Tag); });
    const int Pos = Found == Selected.end() ? -1 : static_cast<int>(Found - Selected.begin());
    if (Pos >= 0 || Tag == Focus)
      Item->setSelected(true);
    // The test for Pos >= 0 matters: FocusPos is -1 when there is nothing to restore, and an
    // unselected tag also has Pos -1, so without it each such node would match.
    if ((Pos >= 0 && Pos == FocusPos) || (!Focus.isEmpty() && Tag == Focus))
      FocusItem = Item;
  }
  if (FocusItem)
  {
    // NoUpdate moves the focus without touching the selection just restored; the plain call would
    // reduce it to this one node.
    TagsVT->setCurrentItem(FocusItem, 0, QItemSelectionModel::NoUpdate);
    TagsVT->scrollToItem(FocusItem, QAbstractItemView::PositionAtCenter);
  }
  FUpdating = false;
}

void TSelectTagsDialog::UpdateButtons()
{
  const bool Focused = TagsVT->currentItem() != nullptr;
  const bool AnySelected = !TagsVT->selectedItems().isEmpty();
  EditBtn->setEnabled(Focused);
  DeleteBtn->setEnabled(AnySelected);
  TagPropMI->setEnabled(Focused);
  TagDeleteMI->setEnabled(AnySelected);
}

void TSelectTagsDialog::FilterEdChange()
{
  UpdateTags();
  QPalette Palette = FilterEd->palette();
  // The text turns red when no tag passes the filter, and goes back to the application's colour as
  // soon as one does.
  Palette.setColor(QPalette::Text,
                   TagsVT->topLevelItemCount() == 0 ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
  FilterEd->setPalette(Palette);
}

void TSelectTagsDialog::AddClick()
{
  QString Name;
  if (!TagProperties(this, FDB, Name))
    return;
  // The new tag starts out checked and becomes the only selected node. If the filter does not
  // match its name, it is listed but not shown.
  TagsVT->clearSelection();
  AddTag(Name, tsChecked);
  UpdateTags(Name);
  UpdateButtons();
}

void TSelectTagsDialog::EditClick()
{
  QTreeWidgetItem* Item = TagsVT->currentItem();
  if (!Item)
    return;
  const QString OldName = Item->data(0, TagRole).toString();
  const int State = TagState(OldName);
  QString Name = OldName;
  if (!TagProperties(this, FDB, Name))
    return;
  // A change of case alone can be made in place, because the order ignores case and the list stays
  // sorted.
  if (SameTag(Name, OldName))
    FTagsList[IndexOf(OldName)].first = Name;  // a new letter case is the same tag
  else
  {
    // A real rename leaves the old entry behind, hidden, so that CleanUp can drop the old name
    // from the items. The new name takes over the old state, so a checked tag stays checked.
    FTagsList[IndexOf(OldName)].second = tsRenamed;
    AddTag(Name, State);
  }
  UpdateTags(Name);
}

void TSelectTagsDialog::DeleteClick()
{
  if (TagsVT->selectedItems().isEmpty() ||
      PromptMessageBox(GetLangStr(DeleteQuestionText), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
    return;
  // selectedItems() returns a list of its own, so deleting nodes inside the loop does not disturb
  // it. Here the tags are only marked; the items lose them in CleanUp.
  for (QTreeWidgetItem* Item : TagsVT->selectedItems())
  {
    FTagsList[IndexOf(Item->data(0, TagRole).toString())].second = tsDeleted;
    delete Item;
  }
  UpdateButtons();
}

void TSelectTagsDialog::OKBtnClick()
{
  FilterEd->clear();
  UpdateTags();
  // Names come from the working list and not from the nodes, so a checked tag counts even if the
  // filter had hidden it. Mixed tags are passed apart from the checked ones; unchecked, deleted
  // and renamed tags are in neither list.
  if (!FIDs.isEmpty())
    StoreTags(FDB, FIDs, NamesWithState(tsChecked), NamesWithState(tsMixed));
  else
    FTags = NamesWithState(tsChecked).join(u',');
  done(IDOK);
}

void TSelectTagsDialog::CleanUp()
{
  // An empty name serves as the mark for the erase below. The loop also resets the other states,
  // so the result of OK must have been read before this runs.
  for (auto It = FTagsList.rbegin(); It != FTagsList.rend(); ++It)
    if (It->second < 0)
    {
      TagsRename(FDB, It->first, QString());
      It->first.clear();
    }
    else
      It->second = tsUnchecked;
  FTagsList.erase(
    std::remove_if(FTagsList.begin(), FTagsList.end(), [](const auto& Item) { return Item.first.isEmpty(); }),
    FTagsList.end());
  QStringList Names;
  for (const auto& [Tag, State] : FTagsList)
    Names << Tag;
  Params::Tags.TagNames = Names;
}

bool SelectTags(QWidget* Owner, TDB& DB, QPoint Point, QString& Tags)
{
  TSelectTagsDialog Dialog(Owner, DB);
  Dialog.FTags = Tags;
  Dialog.FShowPos = Point;
  Dialog.FormShow();
  // The dialog is told whether a point was given. Tags is written only after OK, so the caller's
  // text is untouched on cancel.
  const bool OK = Dialog.ShowParentModal(Point.x() != -1) == IDOK;
  if (OK)
    Tags = Dialog.FTags;
  Dialog.CleanUp();
  return OK;
}

bool SelectTags(QWidget* Owner, TDB& DB, QPoint Point, TZELKItem& Item, bool Store)
{
  // The item's text separates tags with a comma and a space, the dialog with a bare comma: "a, b"
  // goes in as "a,b" and is turned back before the comparison. Without this, the second tag would
  // be looked up as " b".
  QString Tags = Item.GetTags().replace(QLatin1String(", "), QLatin1String(","));
  if (!SelectTags(Owner, DB, Point, Tags))
    return false;
  // Texts are compared: the same tags in another order are a change.
  Tags.replace(u',', QLatin1String(", "));
  if (Tags == Item.GetTags())
    return false;
  Item.SetTags(Tags);
  if (Store)
    Item.Store(false);
  return true;
}

bool SelectTags(TDB& DB, const QString& IDs)
{
  TSelectTagsDialog Dialog(nullptr, DB);
  Dialog.FIDs = IDs;
  // FShowPos keeps its default here, so showEvent leaves the position alone. Unlike the comma-list
  // form, nothing is handed back: OKBtnClick stores the tags itself.
  Dialog.FormShow();
  const bool OK = Dialog.exec() == IDOK;
  Dialog.CleanUp();
  return OK;
}
