/*
 * Lets the user edit a tag's name, colour and shortcut, and stores the result. TagProperties fills
 * a TTagPropDialog, runs it modally and writes to the vault and the settings after OK. While the
 * dialog is open its handlers just check input and collect answers: ShortCutHKChange notes which
 * commands or which tag would lose the key, and TagProperties later takes it from them. The colour
 * box depends on fixed line numbers shared by the loader, the delegate and ColorCBSelect.
 */
#include "relations/tags/TagPropDialog.h"

#include "controls/HotKeyEdit.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/ComboLoaders.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagChips.h"
#include "model/items/TagStore.h"

#include <QColorDialog>
#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 8610;
constexpr int NewTagCaptionText = /*lang*/ 8613;
constexpr int NameText = /*lang*/ 652;
constexpr int ColorText = /*lang*/ 8611;
constexpr int ShortCutText = /*lang*/ 710;
constexpr int NoneText = /*lang*/ 899;
constexpr int MoreColorsText = /*lang*/ 1437;
constexpr int ShortCutTakenText = /*lang*/ 1505;
constexpr int ThisTagText = /*lang*/ 8602;
constexpr int TagExistsText = /*lang*/ 8612;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;

// The role the shared colour loader stores a colour in.
constexpr int ColorRole = Qt::UserRole;

// Blanks are no part of a tag name: the key is swallowed before it reaches the box.
class TNoBlankFilter : public QObject
{
public:
  using QObject::QObject;

protected:
  // Catches a typed blank only; blanks that arrive in another way, such as by pasting, are removed
  // in TagEdChange.
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QLatin1String(" "))
      return true;
    return QObject::eventFilter(watched, event);
  }
};

// None as text, the fixed colours as swatches over the whole line, the custom colour as a
// square swatch before "more".
class TColorLineDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    const bool Selected = Option.state & QStyle::State_Selected;
    Painter->save();
    Painter->fillRect(Option.rect, Selected ? Option.palette.highlight() : Option.palette.base());
    const QColor Text = Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text);
    Painter->setPen(Text);
    const int Line = Index.row();
    if (Line == TTagPropDialog::NoColorLine)
      Painter->drawText(Option.rect.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GetLangStr(NoneText));
    else
    {
      QRect Swatch = Option.rect;
      if (Line == TTagPropDialog::CustomColorLine)
      {
        // The custom line's swatch is a square as high as the line, which leaves room for the text
        // beside it.
        Swatch.setWidth(Swatch.height());
        Painter->drawText(Option.rect.adjusted(Swatch.width() + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          GetLangStr(MoreColorsText));
      }
      // The frame drawn below reaches one pixel past the rectangle at the right and bottom, so -2
      // there gives the same one-pixel margin as at the left and top.
      Swatch.adjust(1, 1, -2, -2);
      Painter->fillRect(Swatch, ColorToQColor(Index.data(ColorRole).value<uint32_t>()));
      Painter->drawRect(Swatch);
    }
    Painter->restore();
  }
};

// What the closed box shows of a line: the lines are drawn by the delegate in the list only,
// so each also carries its text or a swatch of its colour.
void ShowLineClosed(QComboBox* Combo, int Line)
{
  if (Line == TTagPropDialog::NoColorLine)
  {
    Combo->setItemText(Line, GetLangStr(NoneText));
    return;
  }
  // The icon is a picture of the colour at this moment, so this has to run again whenever the
  // line's colour data changes, as ColorCBSelect does.
  QPixmap Swatch(Combo->iconSize());
  Swatch.fill(ColorToQColor(Combo->itemData(Line, ColorRole).value<uint32_t>()));
  Combo->setItemIcon(Line, QIcon(Swatch));
}

bool DefaultPickColor(QWidget* Owner, TColor& Color)
{
  const QColor Chosen = QColorDialog::getColor(ColorToQColor(Color), Owner);
  // A cancelled colour dialog returns an invalid colour; Color then keeps its value.
  if (!Chosen.isValid())
    return false;
  Color = QColorToColor(Chosen);
  return true;
}
}

// Windows colour values (0x00BBGGRR); silver and grey stand twice.
const QList<TColor> TTagPropDialog::FixedColors = {
  0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00,
  0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0, 0x808080, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};

// Builds the controls and connects them. The name, colour and shortcut are filled in afterwards by
// TagProperties.
TTagPropDialog::TTagPropDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("TagPropDialog");
  setWindowTitle(GetLangStr(CaptionText));
  Label1 = new QLabel(GetLangStr(NameText), this);
  Label2 = new QLabel(GetLangStr(ColorText), this);
  Label11 = new QLabel(GetLangStr(ShortCutText), this);
  TagEd = new QLineEdit(this);
  TagEd->setObjectName("TagEd");
  Label1->setBuddy(TagEd);
  // The filter is a child of the edit box and is deleted with it.
  TagEd->installEventFilter(new TNoBlankFilter(TagEd));
  ColorCB = new QComboBox(this);
  ColorCB->setObjectName("ColorCB");
  ColorCB->setMaxVisibleItems(10);
  ColorCB->setItemDelegate(new TColorLineDelegate(ColorCB));
  ShortCutHK = new THotKeyEdit(this);
  ShortCutHK->setObjectName("ShortCutHK");
  OKBtn = new QPushButton(GetLangStr(OKText), this);
  // As the default button, OK also answers the Enter key, and goes through the same check as a
  // click.
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(GetLangStr(CancelText), this);

  auto* Grid = new QGridLayout;
  Grid->setHorizontalSpacing(SPix(this, 12));
  Grid->addWidget(Label1, 0, 0);
  Grid->addWidget(TagEd, 0, 1);
  Grid->addWidget(Label2, 1, 0);
  Grid->addWidget(ColorCB, 1, 1);
  Grid->addWidget(Label11, 2, 0);
  Grid->addWidget(ShortCutHK, 2, 1);
  Grid->setColumnMinimumWidth(1, SPix(this, 200));
  auto* Buttons = new QDialogButtonBox(this);
  Buttons->addButton(OKBtn, QDialogButtonBox::AcceptRole);
  Buttons->addButton(CancelBtn, QDialogButtonBox::RejectRole);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(SPix(this, 16), SPix(this, 16), SPix(this, 16), SPix(this, 12));
  Layout->addLayout(Grid);
  Layout->addSpacing(SPix(this, 8));
  Layout->addWidget(Buttons);

  connect(TagEd, &QLineEdit::textChanged, this, [this] { TagEdChange(); });
  // The activated signal comes from the user's choice and not from setting the index in code, so
  // loading the box does not open the colour dialog. It also fires when the current line is chosen
  // again, which lets the user change a custom colour.
  connect(ColorCB, &QComboBox::activated, this, [this](int Line) { ColorCBSelect(Line); });
  ShortCutHK->OnChange = [this](THotKeyEdit*) { ShortCutHKChange(); };
  // OK closes only through its check.
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TTagPropDialog::showEvent(QShowEvent* event)
{
  // The boxes are already filled when the dialog is shown, so FormShow can tell a new tag from an
  // existing one by the name.
  TParentModalForm::showEvent(event);
  FormShow();
}

void TTagPropDialog::FormShow()
{
  SetLangStr(this);
  // The title for a new tag is set after SetLangStr so that it is the one that stands.
  if (TagEd->text().isEmpty())
    setWindowTitle(GetLangStr(NewTagCaptionText));
  // The answers start empty at each showing, whatever happened while the key was being preset.
  FShortCutIndexesToReplace.clear();
  FTagShortCutToReplace.clear();
  // Sets the initial state of OK: disabled for a new tag, whose name is still empty.
  TagEdChange();
}

void TTagPropDialog::TagEdChange()
{
  QString Text = TagEd->text();
  if (Text.contains(u' '))
  {
    // The cursor moves back by the number of blanks before it: with "my tag" and the cursor at 6,
    // it ends up at 5 in "mytag".
    const int Cursor = TagEd->cursorPosition() - Text.left(TagEd->cursorPosition()).count(u' ');
    Text.remove(u' ');
    TagEd->setText(Text);  // runs this again, then without blanks
    TagEd->setCursorPosition(Cursor);
    // The nested call made by setText has already set the state of OK for the cleaned name.
    return;
  }
  OKBtn->setEnabled(!Text.isEmpty());
}

void TTagPropDialog::ColorCBSelect(int Line)
{
  if (Line != CustomColorLine)
    return;
  // The line's present colour is the starting point for the dialog. On cancel the custom line
  // stays chosen and keeps that colour.
  TColor Color = ColorCB->itemData(Line, ColorRole).value<uint32_t>();
  // An unset PickColor is an empty std::function, which tests false and gives way to the default
  // dialog.
  const auto& Pick = PickColor ? PickColor : DefaultPickColor;
  if (Pick(this, Color))
  {
    ColorCB->setItemData(Line, QVariant::fromValue<uint32_t>(Color), ColorRole);
    ShowLineClosed(ColorCB, Line);
  }
  ColorCB->update();
}

TColor TTagPropDialog::SelectedColor() const
{
  return ColorCB->currentData(ColorRole).value<uint32_t>();
}

// Every program command with the key is asked about in turn (a No puts the tag's own key back
// and asks nothing more); then the first other tag with it.
void TTagPropDialog::ShortCutHKChange()
{
  // Answers belong to one key, so a new key drops those given for the one before.
  FShortCutIndexesToReplace.clear();
  FTagShortCutToReplace.clear();
  const uint16_t Key = ShortCutHK->ShortCut();
  // Zero stands for no shortcut and cannot clash with anything.
  if (Key == 0)
    return;
  const QString KeyText = ShortCutToText(Key);
  const auto Ask = [&](const QString& Owner) {
    return PromptMessageBox(
             FormatText(GetLangStr(ShortCutTakenText), {KeyText, Owner, KeyText, GetLangStr(ThisTagText)}),
             GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  const auto PutBack = [this] { ShortCutHK->SetShortCut(GetTagShortcut(TagEd->text())); };
  // Strips the ampersands that mark mnemonics in menu texts, so "&Edit" reads "Edit" in the
  // question.
  const auto CommandText = [](int TextId) { return GetLangStr(TextId).remove(u'&'); };
  QString Group;
  for (const Params::TShortCutRow& Row : Params::ShortCutTable)
  {
    // A row with the id 0 is a heading; its text is kept and put before the commands that follow,
    // giving "Group/Command" in the question. The order of the table therefore matters.
    if (Row.Id == 0)
    {
      Group = CommandText(Row.TextId);
      continue;
    }
    if (Params::GetShortCut(Row.Id, true) != Key)
      continue;
    if (!Ask(Group + "/" + CommandText(Row.TextId)))
    {
      PutBack();
      return;
    }
    // The command is just noted here; it keeps its key until the dialog is confirmed.
    FShortCutIndexesToReplace << Row.Id;
  }
  const TNameValueList& Tags = Params::Tags.TagShortcuts;
  for (int I = 0; I < Tags.Count(); ++I)
  {
    if (Tags.ValueAt(I).toUInt() != Key || Tags.Name(I) == TagEd->text())
      continue;
    if (Ask(GetLangStr(ThisTagText) + " \"" + Tags.Name(I) + "\""))
      FTagShortCutToReplace = Tags.Name(I);
    else
      PutBack();
    return;
  }
}

void TTagPropDialog::OKBtnClick()
{
  const QString Name = TagEd->text();
  // An unchanged name is accepted without a question. Otherwise the known names are searched
  // without regard to case, and any answer but Yes keeps the dialog open.
  if (Name != FOldTagName && Params::Tags.TagNames.contains(Name, Qt::CaseInsensitive) &&
      PromptMessageBox(FormatText(GetLangStr(TagExistsText), {Name}), GetLangStr(WarningCaptionText),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  ClearTagChips();
  done(IDOK);
}

void LoadTagColorsComboBox(QComboBox* Combo, const QList<TColor>& Colors, TColor Color)
{
  Combo->clear();
  Combo->addItem(QString(), QVariant::fromValue<uint32_t>(clNone));
  LoadColorsComboBox(Combo, Colors, true, Color);
  // Runs after the loader, because the icons are made from the colour data it stores.
  for (int Line = 0; Line < Combo->count(); ++Line)
    ShowLineClosed(Combo, Line);
}

// Name is both input and output, and it is left alone unless the user confirms. The writes after
// the dialog follow an order: the name, then the colour, then the shortcuts.
bool TagProperties(QWidget* Owner, TDB& DB, QString& Name)
{
  TTagPropDialog Dialog(Owner);
  Dialog.TagEd->setText(Name);
  Dialog.SetOldTagName(Name);
  Dialog.ColorCB->setFixedHeight(Dialog.TagEd->sizeHint().height());
  LoadTagColorsComboBox(Dialog.ColorCB, TTagPropDialog::FixedColors, GetTagColor(Name));
  Dialog.ShortCutHK->SetShortCut(GetTagShortcut(Name));
  // Nothing has been stored up to this point, so leaving here needs no undoing.
  if (Dialog.ShowParentModal() != IDOK)
    return false;
  const QString NewName = Dialog.TagEd->text();
  if (NewName != Name)
  {
    // An empty old name means a new tag, which has no items to rename and is just added to the
    // known names.
    if (!Name.isEmpty())
      TagsRename(DB, Name, NewName);
    else
      AddTagName(NewName);
    Name = NewName;
  }
  // The colour is stored under the resulting name, so the rename has to come first.
  SetTagColor(DB, Name, Dialog.SelectedColor());
  // The former owners lose the key before the tag receives it, so that two owners do not hold it
  // at once.
  for (int32_t Command : Dialog.ShortCutIndexesToReplace())
    Params::SetShortCut(Command, 0);
  if (!Dialog.TagShortCutToReplace().isEmpty())
    SetTagShortcut(Dialog.TagShortCutToReplace(), 0);
  SetTagShortcut(Name, Dialog.ShortCutHK->ShortCut());
  // The callback is optional, and it runs last so that it finds the final shortcuts.
  if (TTagPropDialog::OnShortCutsChanged)
    TTagPropDialog::OnShortCutsChanged();
  return true;
}
