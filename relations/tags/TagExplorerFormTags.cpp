/*
 * Fills, filters and edits the tag list of the explorer. UpdateTags merges the tags from several
 * sources into FTags, rebuilds the tree rows from it, then calls UpdateColors and MeasureTags,
 * which hide rows instead of removing them. FTags therefore stays the full set whatever the
 * filters show, and SelectedTags is what the buttons and commands go by. The add and change
 * commands end in a full UpdateTags, while the delete command takes its rows out in place. A
 * changed selection passes through TagsFocusChanged, which starts UpdateTimer unless the list is
 * still loading.
 */
#include "relations/tags/TagExplorerForm.h"

#include "controls/SearchEdit.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ZELKItem.h"
#include "relations/tags/TagExplorerRows.h"
#include "relations/tags/TagPropDialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

// The explorer's tag list: filling it from the vault with the counts, filtering it by text and
// colour, and the tag commands (add, change, delete).

namespace
{
constexpr int CountCaptionText = /*lang*/ 8603;
constexpr int NothingFoundText = /*lang*/ 8840;
constexpr int ColorFilterText = /*lang*/ 1622;
constexpr int DeleteTagsText = /*lang*/ 1591;
constexpr int QuestionCaption = /*lang*/ 82;
}  // namespace

// Gives the note for a list that the text filter has emptied. One visible row is enough to
// suppress it, and so is FSearchInItems, because MeasureTags then does not apply the text to tag
// names.
QString TTagExplorerForm::TagsEmptyText() const
{
  const QString Text = TagFilterEd->text().trimmed();
  if (FSearchInItems || Text.isEmpty())
    return {};
  for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
    if (!TagsVT->topLevelItem(I)->isHidden())
      return {};
  return GetLangStr(NothingFoundText).arg(Text);
}

QStringList TTagExplorerForm::SelectedTags() const
{
  QStringList Tags;
  for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
  {
    const QTreeWidgetItem* Row = TagsVT->topLevelItem(I);
    // Hidden rows are skipped so that a command cannot reach a tag the user does not see.
    if (Row->isSelected() && !Row->isHidden())
      Tags << Row->data(TagColumn, TagRole).toString();
  }
  return Tags;
}

// Finds a row by name without regard to case; nullptr when no row has it. The row still belongs to
// the tree.
QTreeWidgetItem* TTagExplorerForm::TagRow(const QString& Tag) const
{
  for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
    if (TagsVT->topLevelItem(I)->data(TagColumn, TagRole).toString().compare(Tag, Qt::CaseInsensitive) == 0)
      return TagsVT->topLevelItem(I);
  return nullptr;
}

// Rebuilds the list while keeping the selection. A tag waiting in FCurrentTag replaces the old
// selection; a non-empty Focus is selected in addition to the remembered rows and becomes the
// current one.
void TTagExplorerForm::UpdateTags(const QString& Focus)
{
  FTagsLoading = true;
  QStringList Remembered;
  QString Focused;
  // The selection has to be read before the tree is cleared below, since the rows hold it.
  if (FCurrentTag.isEmpty())
  {
    Remembered = SelectedTags();
    if (const QTreeWidgetItem* Current = TagsVT->currentItem(); Current && Current->isSelected())
      Focused = Current->data(TagColumn, TagRole).toString();
  }
  LoadTagsAndCounts(FDB, FTags);
  // Looks at FTags as it stands at the moment of the call, so names appended by the loops below
  // count too and a repeated name is not added twice.
  const auto Has = [this](const QString& Tag) {
    return std::any_of(FTags.begin(), FTags.end(),
                       [&Tag](const TTagCount& T) { return T.Tag.compare(Tag, Qt::CaseInsensitive) == 0; });
  };
  // Tags known to the settings but used by no item still get a row, with the count 0.
  for (const QString& Tag : Params::Tags.TagNames)
    if (!Has(Tag))
      FTags.push_back({Tag, 0});
  // The other direction: names found in the vault are registered in the settings. This comes
  // before the current item's tags are appended, so those are listed without being registered
  // here.
  for (const TTagCount& Tag : FTags)
    AddTagName(Tag.Tag);
  if (!Focus.isEmpty())
  {
    FCurrentTag = Focus;
    Focused.clear();
  }
  for (const QString& Tag : ReadTagsText(FCurrentItemTags))
    if (!Has(Tag))
      FTags.push_back({Tag, 0});
  // This order also decides the order of the swatches, because UpdateColors walks FTags.
  std::sort(FTags.begin(), FTags.end(),
            [](const TTagCount& A, const TTagCount& B) { return CompareTagNames(A.Tag, B.Tag) < 0; });

  // Clearing and selecting rows would otherwise send out selection signals from a half-built list.
  const QSignalBlocker Blocker(TagsVT);
  TagsVT->setSortingEnabled(false);
  TagsVT->clear();
  QHeaderView* Header = TagsVT->header();
  Header->setMinimumHeight(QFontMetrics(Header->font()).height() + SPix(this, 6));
  // A negative stored width means that none is set, and the width is then worked out from the
  // caption.
  const int CountWidth =
    Layout.CountWidth >= 0
      ? Layout.CountWidth
      : QFontMetrics(Header->font()).horizontalAdvance(GetLangStr(CountCaptionText)) + SPix(this, 28);
  // The name column takes what the count leaves, but keeps a minimum. If SPix left its numbers
  // unchanged, a viewport of 300 and a count of 80 would give 200, and a viewport of 120 would
  // give 60 instead of 20.
  const int NameWidth = Layout.NameWidth >= 0
                          ? Layout.NameWidth
                          : std::max(SPix(this, 60), TagsVT->viewport()->width() - CountWidth - SPix(this, 20));
  Header->resizeSection(CountColumn, CountWidth);
  Header->resizeSection(TagColumn, NameWidth);
  if (Layout.CountFirst != (Header->visualIndex(CountColumn) == 0))
    Header->moveSection(Header->visualIndex(CountColumn), Layout.CountFirst ? 0 : 1);

  QTreeWidgetItem* FocusRow = nullptr;
  for (const TTagCount& Tag : FTags)
  {
    auto* Row = new TTagRow(Tag.Tag, Tag.Count);
    TagsVT->addTopLevelItem(Row);
    const bool IsCurrent = !FCurrentTag.isEmpty() && Tag.Tag.compare(FCurrentTag, Qt::CaseInsensitive) == 0;
    if (IsCurrent || Remembered.contains(Tag.Tag, Qt::CaseInsensitive))
      Row->setSelected(true);
    if (IsCurrent || (!Focused.isEmpty() && Tag.Tag.compare(Focused, Qt::CaseInsensitive) == 0))
      FocusRow = Row;
  }
  // NoUpdate moves the current row without touching the selection made in the loop; a plain
  // setCurrentItem could reduce it to this one row.
  if (FocusRow)
    TagsVT->setCurrentItem(FocusRow, 0, QItemSelectionModel::NoUpdate);
  TagsVT->setSortingEnabled(true);
  // Layout.Sort holds the column plus one, with the sign as direction: 2 is column 1 ascending, -1
  // is column 0 descending, and 0 means by name.
  if (Layout.Sort != 0)
    TagsVT->sortByColumn(std::abs(Layout.Sort) - 1, Layout.Sort > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
  else
    TagsVT->sortByColumn(TagColumn, Qt::AscendingOrder);
  FTagsLoading = false;
  FCurrentTag.clear();
  // Scrolling waits until after the sort, which moves the rows.
  if (FocusRow)
    TagsVT->scrollToItem(FocusRow, QAbstractItemView::PositionAtCenter);
  // UpdateColors goes first, because MeasureTags reads the colour box and the tag colours it
  // reloads.
  UpdateColors();
  MeasureTags();
  EditBtn->setEnabled(!SelectedTags().isEmpty());
  DelBtn->setEnabled(!SelectedTags().isEmpty());
}

void TTagExplorerForm::MeasureTags()
{
  const QString Text = TagFilterEd->text().trimmed().toLower();
  const int Line = ByColorCB->currentIndex();
  const TColor Wanted = Line >= 2 ? static_cast<TColor>(ByColorCB->itemData(Line).toInt()) : clNone;
  bool SelectionChanged = false;
  {
    // Deselecting several rows is reported once, by the call at the end, instead of row by row.
    const QSignalBlocker Blocker(TagsVT);
    for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
    {
      QTreeWidgetItem* Row = TagsVT->topLevelItem(I);
      const QString Tag = Row->data(TagColumn, TagRole).toString();
      const TColor Color = GetTagColor(Tag);
      const bool Hidden = (!FSearchInItems && !Text.isEmpty() && !Tag.toLower().contains(Text)) ||
                          (Line == 1 && Color != clNone) || (Line >= 2 && Color != Wanted);
      if (Hidden && Row->isSelected())
      {
        Row->setSelected(false);
        SelectionChanged = true;
      }
      Row->setHidden(Hidden);
    }
  }
  TagsVT->viewport()->update();
  if (SelectionChanged)
    TagsFocusChanged();
}

// Rebuilds the colour box from the colours in use, one swatch per colour, and keeps the user's
// choice where it can.
void TTagExplorerForm::UpdateColors()
{
  // The choice is kept as a colour and not just as a line, since the lines can shift when tags
  // change.
  const TColor Chosen = ByColorCB->currentIndex() >= 2 ? static_cast<TColor>(ByColorCB->currentData().toInt()) : clNone;
  const int ChosenLine = std::max(ByColorCB->currentIndex(), 0);
  ByColorCB->clear();
  ByColorCB->addItem(GetLangSubStr(ColorFilterText, 0), static_cast<int>(clNone));
  ByColorCB->addItem(GetLangSubStr(ColorFilterText, 1), static_cast<int>(clNone));
  LoadTagsColors(FDB);
  QList<TColor> Listed;
  for (const TTagCount& Tag : FTags)
  {
    const TColor Color = GetTagColor(Tag.Tag);
    if (Color != clNone && !Listed.contains(Color))
    {
      Listed << Color;
      ByColorCB->addItem(QString(), static_cast<int>(Color));
    }
  }
  int Line = ChosenLine == 1 ? 1 : 0;
  if (ChosenLine >= 2 && Listed.contains(Chosen))
    Line = 2 + static_cast<int>(Listed.indexOf(Chosen));
  ByColorCB->setCurrentIndex(Line);
}

void TTagExplorerForm::TagsFocusChanged()
{
  const bool Any = !SelectedTags().isEmpty();
  EditBtn->setEnabled(Any);
  DelBtn->setEnabled(Any);
  if (FTagsLoading)
    return;
  StoreItemColumns();
  FCancelSearch = true;
  // Starting a running QTimer restarts it, so quick changes of the selection merge into one
  // timeout.
  UpdateTimer->start();
}

void TTagExplorerForm::TagsPMPopup()
{
  const QStringList Tags = SelectedTags();
  TagDeleteMI->setEnabled(!Tags.isEmpty());
  TagPropMI->setEnabled(Tags.size() == 1);
  QFont Bold = TagAddMI->font();
  // Bold marks the likely command: add with nothing selected, otherwise properties.
  Bold.setBold(Tags.isEmpty());
  TagAddMI->setFont(Bold);
  Bold.setBold(!Tags.isEmpty());
  TagPropMI->setFont(Bold);
}

void TTagExplorerForm::TagAddMIClick()
{
  QString Name;
  if (TagProperties(this, FDB, Name))
  {
    // The new tag may have another colour than the one filtered by, so the colour filter is reset
    // to let its row show.
    ByColorCB->setCurrentIndex(0);
    UpdateTags(Name);
  }
  TagsVT->setFocus();
}

void TTagExplorerForm::TagPropMIClick()
{
  if (SelectedTags().size() != 1)
    return;
  const QTreeWidgetItem* Current = TagsVT->currentItem();
  const QString OldName =
    Current && Current->isSelected() ? Current->data(TagColumn, TagRole).toString() : SelectedTags().first();
  // TagProperties writes the resulting name into Name, so the old one is kept apart for the
  // comparison below.
  QString Name = OldName;
  if (!TagProperties(this, FDB, Name))
    return;
  if (Name != OldName)
  {
    if (FItem)
    {
      FItem->RenameTag(OldName, Name);
      FCurrentItemTags = FItem->GetTags().replace(QLatin1String(", "), QLatin1String(","));
    }
    if (!FCurrentItemTags.isEmpty())
    {
      QStringList Tags = ReadTagsText(FCurrentItemTags);
      Tags.removeIf([&OldName](const QString& T) { return T.compare(OldName, Qt::CaseInsensitive) == 0; });
      FCurrentItemTags = TagsText(Tags);
    }
  }
  UpdateTags(Name);
  TagsVT->setFocus();
}

void TTagExplorerForm::TagDeleteMIClick()
{
  // A copy of the names, because the loop deletes the rows they come from.
  const QStringList Tags = SelectedTags();
  if (Tags.isEmpty() ||
      PromptMessageBox(GetLangStr(DeleteTagsText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  for (const QString& Tag : Tags)
  {
    // The delete is passed on as a rename to an empty name.
    TagsRename(FDB, Tag, QString());
    StoreTagsColors(FDB);
    if (FItem)
      FItem->RemoveTag(Tag);
    QStringList ItemTags = ReadTagsText(FCurrentItemTags);
    ItemTags.removeIf([&Tag](const QString& T) { return T.compare(Tag, Qt::CaseInsensitive) == 0; });
    FCurrentItemTags = TagsText(ItemTags);
    FTags.erase(std::remove_if(FTags.begin(), FTags.end(),
                               [&Tag](const TTagCount& T) { return T.Tag.compare(Tag, Qt::CaseInsensitive) == 0; }),
                FTags.end());
    // Deleting a QTreeWidgetItem also takes it out of its tree, and a nullptr from TagRow is
    // harmless to delete.
    delete TagRow(Tag);
  }
  UpdateColors();
  TagsFocusChanged();
}
