/*
 * Reads the list at a text cursor, lets the user change it in a dialog and writes the result back.
 * EditList runs the whole path: ListChoiceAt reads the document, Prepare fills the controls,
 * Choice reads them and ApplyListChoice changes the text, on OK only. A row of the style box is an
 * index into BulletStyles or NumberStyles, as the checked kind decides, so Prepare, KindClick and
 * Choice must agree on the list.
 */
#include "controls/ListDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "richtext/StyleConversion.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
// The context menu item that opens it is text 370.
constexpr int CaptionText = /*lang*/ 3624;
constexpr int NoneText = /*lang*/ 3617;
constexpr int BulletsText = /*lang*/ 3622;
constexpr int NumbersText = /*lang*/ 3623;
constexpr int StyleText = /*lang*/ 3618;
constexpr int BulletStylesText = /*lang*/ 3619;
constexpr int NumberStylesText = /*lang*/ 3620;
constexpr int LevelText = /*lang*/ 3621;
constexpr int MaxLevel = 9;

// Any style outside BulletStyles counts as a number, so a list in a style this dialog does not
// offer is taken for numbering.
bool IsBullet(QTextListFormat::Style style)
{
  return TListDialog::BulletStyles.contains(style);
}

// The button gets no caption here: its tag carries the negated text number, and the captions come
// with SetLangStr in Prepare.
QRadioButton* NewRadio(QWidget* parent, const char* name, int text)
{
  auto* radio = new QRadioButton(parent);
  radio->setObjectName(name);
  SetTag(radio, -text);
  return radio;
}
}

// The order must match the lines of the text BulletStylesText: KindClick fills the box from that
// text, and Choice turns the row back into a style by position. Row 1, counted from 0, is
// ListCircle.
const QList<QTextListFormat::Style> TListDialog::BulletStyles = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                                QTextListFormat::ListSquare};
const QList<QTextListFormat::Style> TListDialog::NumberStyles = {
  QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperAlpha,
  QTextListFormat::ListLowerRoman, QTextListFormat::ListUpperRoman};

TListChoice ListChoiceAt(const QTextCursor& cursor)
{
  TListChoice choice;
  if (const QTextList* list = cursor.currentList())
  {
    choice.Style = list->format().style();
    choice.Kind = IsBullet(choice.Style) ? TListChoice::lkBullets : TListChoice::lkNumbers;
    choice.Level = std::clamp(list->format().indent(), 1, MaxLevel);
  }
  return choice;
}

void ApplyListChoice(QTextCursor& cursor, const TListChoice& choice)
{
  cursor.beginEditBlock();
  // The old lists go first, so that paragraphs from several lists end up in the one new list; for
  // lkNone this is all that happens.
  RemoveLists(cursor);
  if (choice.Kind != TListChoice::lkNone)
  {
    QTextListFormat format;
    format.setStyle(choice.Style);
    format.setIndent(std::clamp(choice.Level, 1, MaxLevel));
    cursor.createList(format);
  }
  cursor.endEditBlock();
}

TListDialog::TListDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("ListDialog");
  SetTag(this, -CaptionText);
  NoneRB = NewRadio(this, "NoneRB", NoneText);
  BulletsRB = NewRadio(this, "BulletsRB", BulletsText);
  NumbersRB = NewRadio(this, "NumbersRB", NumbersText);
  StyleCB = new QComboBox(this);
  StyleCB->setObjectName("StyleCB");
  LevelUD = new QSpinBox(this);
  LevelUD->setObjectName("LevelUD");
  LevelUD->setRange(1, MaxLevel);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  auto* layout = new QVBoxLayout(this);
  auto* kinds = new QHBoxLayout;
  for (QRadioButton* kind : {NoneRB, BulletsRB, NumbersRB})
  {
    kinds->addWidget(kind);
    // A switch toggles two buttons, one off and one on; only the one going on refills the styles.
    connect(kind, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        KindClick();
    });
  }
  kinds->addStretch(1);
  layout->addLayout(kinds);
  auto* form = new QFormLayout;
  form->addRow(NewLangLabel(this, StyleText, StyleCB), StyleCB);
  form->addRow(NewLangLabel(this, LevelText, LevelUD), LevelUD);
  layout->addLayout(form);
  layout->addStretch(1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // Comes after the connections and after StyleCB and LevelUD exist, since it runs KindClick at
  // once.
  NoneRB->setChecked(true);
  resize(320, 170);
}

void TListDialog::Prepare(const TListChoice& choice)
{
  SetLangStr(this);
  (choice.Kind == TListChoice::lkBullets   ? BulletsRB
   : choice.Kind == TListChoice::lkNumbers ? NumbersRB
                                           : NoneRB)
    ->setChecked(true);
  // Called outright, because setChecked on a button that is already checked emits nothing, and the
  // styles must be in the box before a row is chosen.
  KindClick();
  const QList<QTextListFormat::Style>& styles = NumbersRB->isChecked() ? NumberStyles : BulletStyles;
  // A style not in the list gives -1 from indexOf and so falls on row 0.
  StyleCB->setCurrentIndex(std::max(0, int(styles.indexOf(choice.Style))));
  LevelUD->setValue(choice.Level);
  // The texts are in now: the dialog opens as large as they need, centred at that size.
  resize(size().expandedTo(minimumSizeHint()));
}

void TListDialog::KindClick()
{
  // The looks of the kind chosen; none has none.
  const QSignalBlocker block(StyleCB);
  StyleCB->clear();
  if (!NoneRB->isChecked())
    StyleCB->addItems(GetLangStr(NumbersRB->isChecked() ? NumberStylesText : BulletStylesText).split(u'\r'));
  StyleCB->setCurrentIndex(StyleCB->count() > 0 ? 0 : -1);
  StyleCB->setEnabled(!NoneRB->isChecked());
  LevelUD->setEnabled(!NoneRB->isChecked());
}

TListChoice TListDialog::Choice() const
{
  TListChoice choice;
  choice.Kind = BulletsRB->isChecked()   ? TListChoice::lkBullets
                : NumbersRB->isChecked() ? TListChoice::lkNumbers
                                         : TListChoice::lkNone;
  const QList<QTextListFormat::Style>& styles = choice.Kind == TListChoice::lkNumbers ? NumberStyles : BulletStyles;
  // An empty box has row -1, which is read as row 0: with no list chosen the style is ListDisc.
  choice.Style = styles.value(std::max(0, StyleCB->currentIndex()), styles.first());
  choice.Level = LevelUD->value();
  return choice;
}

bool EditList(QWidget* owner, QTextCursor& cursor)
{
  TListDialog dialog(owner);
  dialog.Prepare(ListChoiceAt(cursor));
  if (dialog.ShowParentModal() != IDOK)
    return false;
  ApplyListChoice(cursor, dialog.Choice());
  return true;
}
