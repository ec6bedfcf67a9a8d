/*
 * Lets the user pick several entries from one list, categories or tags, and hands the choice back
 * as text keys. SelectCategories and SelectCatTags both go through RunDialog, which fills the list
 * before the dialog is shown and reads the keys back only after OK. Each row carries its key,
 * colour and drawing style as item data, so the delegate paints and SelectedKeys collects without
 * going back to the database or the tag list.
 */
#include "controls/SelCatDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/Category.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 1795;
constexpr int TagsCaptionText = /*lang*/ 3229;
constexpr int NoCategoryText = /*lang*/ 1160;
constexpr int UntaggedText = /*lang*/ 1161;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;

constexpr int KeyRole = Qt::UserRole;
constexpr int ColorRole = Qt::UserRole + 1;
constexpr int ChipRole = Qt::UserRole + 2;  // drawn as a tag: a coloured chip

// Entries with their colour: a category's square before the name, a tag as a chip; a selected
// entry framed in the caption colour.
class TSelCatDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(r, selected ? palette.highlight() : palette.base());
    if (selected)
    {
      painter->setPen(palette.color(QPalette::Active, QPalette::Highlight).darker(140));
      // drawRect paints one pixel beyond the width and height it is given, so the frame is shrunk
      // by one to stay inside the row.
      painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const TColor color = static_cast<TColor>(index.data(ColorRole).toInt());
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    if (index.data(ChipRole).toBool())
    {
      const QString shown = " " + text + " ";
      QRect box = r.adjusted(SPix(5), 2, 0, 0);
      if (color != clNone)
      {
        // The chip is measured from the padded text, in the same box and with the same flags as
        // the drawText below, so the two stay aligned; the blanks give it its side margins.
        QRect chip = painter->fontMetrics().boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        chip.translate(1, 0);
        chip.setHeight(chip.height() + 1);
        painter->fillRect(chip, ColorToQColor(color));
        // Black even in a selected row, where the chip's colour and not the highlight lies behind
        // the text.
        painter->setPen(Qt::black);
      }
      painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    }
    else
    {
      // Row 0 is the entry for items without a category and gets no square. Its text is still
      // indented like the others, by the row height plus 2: 20 pixels in a row 18 high.
      if (index.row() > 0)
        DrawCategory(*painter, r.left() + 2, r.top() + 2, color, r.height() - 4);
      painter->drawText(r.adjusted(r.height() + 2, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        text);
    }
    painter->restore();
  }
};

void AddEntry(QListWidget* list, const QString& text, const QString& key, TColor color, bool chip, bool selected)
{
  // Passing the list to the constructor appends the item and gives the list ownership; setSelected
  // below works only on an item that is already in a list.
  auto* item = new QListWidgetItem(text, list);
  // Tags stand a little apart for their chips.
  item->setSizeHint(QSize(0, SPix(list, chip ? 18 : 16) + 2));
  item->setData(KeyRole, key);
  item->setData(ColorRole, static_cast<int>(color));
  item->setData(ChipRole, chip);
  item->setSelected(selected);
}
}

TSelCatDialog::TSelCatDialog(QWidget* owner) : TParentModalForm(owner)
{
  setWindowTitle(GetLangStr(CaptionText));
  CategoriesLB = new QListWidget(this);
  CategoriesLB->setSelectionMode(QAbstractItemView::MultiSelection);
  CategoriesLB->setUniformItemSizes(true);
  CategoriesLB->setItemDelegate(new TSelCatDelegate(CategoriesLB));
  CategoriesLB->setMinimumSize(SPix(209), SPix(253));
  OKBtn = new QPushButton(GetLangStr(OKText), this);
  OKBtn->setDefault(true);
  OKBtn->setEnabled(false);
  CancelBtn = new QPushButton(GetLangStr(CancelText), this);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(OKBtn, QDialogButtonBox::AcceptRole);
  buttons->addButton(CancelBtn, QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(SPix(16), SPix(16), SPix(16), SPix(12));
  layout->addWidget(CategoriesLB);
  layout->addWidget(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(CategoriesLB, &QListWidget::itemSelectionChanged, this, [this] { CategoriesLBClick(); });
}

void TSelCatDialog::FormShow(TDB& db, const QStringList& keys)
{
  CategoriesLB->clear();
  AddEntry(CategoriesLB, GetLangStr(NoCategoryText), "0", clNone, false, keys.contains("0"));
  TCategoryList categories(db);
  categories.Load(CategoryTypeBit(ctCategory));
  for (int i = 0; i < categories.Count(); ++i)
  {
    const TCategory* category = categories.Items(i);
    const QString key = QString::number(category->FidCategory);
    AddEntry(CategoriesLB, category->GetName(), key, category->FColor, false, keys.contains(key));
  }
  // Selecting entries above signals a change, but when no key matches there may be no signal, so
  // the OK button is brought up to date by hand.
  CategoriesLBClick();
}

void TSelCatDialog::FormTagsShow(const QStringList& keys)
{
  setWindowTitle(GetLangStr(TagsCaptionText));
  CategoriesLB->clear();
  AddEntry(CategoriesLB, GetLangStr(UntaggedText), UntaggedKey, clNone, true, keys.contains(UntaggedKey));
  // The key is the tag list's own spelling: a given key "work" selects the tag "Work", and
  // SelectedKeys then returns "Work".
  for (const QString& tag : Params::Tags.TagNames)
    AddEntry(CategoriesLB, tag, tag, GetTagColor(tag), true, keys.contains(tag, Qt::CaseInsensitive));
  CategoriesLBClick();
}

QStringList TSelCatDialog::SelectedKeys() const
{
  QStringList keys;
  for (int i = 0; i < CategoriesLB->count(); ++i)
    if (CategoriesLB->item(i)->isSelected())
      keys << CategoriesLB->item(i)->data(KeyRole).toString();
  // With 4 of 4 entries selected the result is empty, with 3 of 4 it holds three keys. In a list
  // with just the first entry, selecting that one counts as all.
  if (keys.size() == CategoriesLB->count())
    keys.clear();
  return keys;
}

void TSelCatDialog::CategoriesLBClick()
{
  OKBtn->setEnabled(!CategoriesLB->selectedItems().isEmpty());
}

namespace
{
bool RunDialog(QStringList& keys, QWidget* owner, const std::function<void(TSelCatDialog&)>& fill)
{
  TSelCatDialog dialog(owner);
  fill(dialog);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  // The fill callbacks read the same keys the result goes into, so keys is written only here, once
  // the dialog has closed with OK.
  keys = dialog.SelectedKeys();
  return true;
}
}

bool SelectCategories(TDB& db, QStringList& keys, QWidget* owner)
{
  return RunDialog(keys, owner, [&](TSelCatDialog& dialog) { dialog.FormShow(db, keys); });
}

bool SelectCatTags(TDB&, QStringList& keys, QWidget* owner)
{
  return RunDialog(keys, owner, [&](TSelCatDialog& dialog) { dialog.FormTagsShow(keys); });
}
