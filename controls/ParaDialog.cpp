/*
 * Lets the user edit a paragraph's alignment, indents, spacing and line spacing beside a live
 * preview. The constructor builds the controls without texts or values, so Prepare has to run
 * before the dialog is shown. From then on a change in a control runs a handler that first brings
 * dependent controls into line and then redraws the preview from PreviewInfo. FFilling holds the
 * handlers back while Prepare loads the controls. Values reads the controls back, and the two Edit
 * functions apply the result through ApplyParaValues when the dialog closes with IDOK.
 */
#include "controls/ParaDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
// Numbers of language texts. Controls carry them negated as their tags, and the texts come in when
// Prepare calls SetLangStr.
constexpr int CaptionText = /*lang*/ 3600;
constexpr int AlignmentText = /*lang*/ 3601;
constexpr int AlignmentsText = /*lang*/ 3602;
constexpr int IndentsText = /*lang*/ 3603;
constexpr int LeftText = /*lang*/ 3604;
constexpr int RightText = /*lang*/ 3605;
constexpr int FirstLineText = /*lang*/ 3606;
constexpr int FirstLineKindsText = /*lang*/ 3607;
constexpr int SpacingText = /*lang*/ 3608;
constexpr int BeforeText = /*lang*/ 3609;
constexpr int AfterText = /*lang*/ 3610;
constexpr int LineSpacingText = /*lang*/ 3611;
// The kinds of line spacing (text 3612 is the toolbar palette's rows).
constexpr int LineSpacingsText = /*lang*/ 3616;
constexpr int PreviewText = /*lang*/ 3614;
constexpr int SampleText = /*lang*/ 3615;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
// The upper limit of the spin boxes, and of the line spacing in per cent, where 1000 is a factor
// of 10.
constexpr int MaxValue = 1000;
// The index in FirstLineCB that makes the first-line indent negative; the language text's parts
// have to keep this order.
constexpr int Hanging = 1;

QSpinBox* NewSpin(QWidget* parent, const char* name)
{
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(0, MaxValue);
  return spin;
}

QComboBox* NewList(QWidget* parent, const char* name)
{
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  return combo;
}

// A list's lines from the parts of a language text.
void FillList(QComboBox* combo, int text)
{
  // Clearing and refilling move the current index, which would otherwise run the handlers for
  // choices the user did not make.
  const QSignalBlocker block(combo);
  combo->clear();
  // The text holds the lines separated by carriage returns, and their order gives the indexes the
  // code compares with.
  combo->addItems(GetLangStr(text).split(u'\r'));
}

QPushButton* NewButton(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  return button;
}
}

TUpDown::TUpDown(QWidget* parent, int minimum, int maximum, int step)
  : QWidget(parent), FMinimum(minimum), FMaximum(maximum), FStep(step)
{
  UpBtn = new QToolButton(this);
  UpBtn->setArrowType(Qt::UpArrow);
  DownBtn = new QToolButton(this);
  DownBtn->setArrowType(Qt::DownArrow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* arrow : {UpBtn, DownBtn})
  {
    arrow->setAutoRepeat(true);
    // The arrows take no focus, so it stays where the user was typing.
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(arrow);
  }
  // Both arrows go through SetPosition, so stepping stops at the limits: from 995 a step of 10
  // gives 1000.
  connect(UpBtn, &QToolButton::clicked, this, [this] { SetPosition(FPosition + FStep); });
  connect(DownBtn, &QToolButton::clicked, this, [this] { SetPosition(FPosition - FStep); });
}

// OnChanging is called even when the clamped value equals the old one, so the listener's controls
// are brought into line after each call.
void TUpDown::SetPosition(int position)
{
  FPosition = std::clamp(position, FMinimum, FMaximum);
  if (OnChanging)
    OnChanging(FPosition);
}

TRVParaDialog::TRVParaDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("RVParaDialog");
  SetTag(this, -CaptionText);
  AlignmentCB = NewList(this, "AlignmentCB");
  GroupBox2 = new QGroupBox(this);
  SetTag(GroupBox2, -IndentsText);
  IndLeftUD = NewSpin(GroupBox2, "IndLeftUD");
  IndRightUD = NewSpin(GroupBox2, "IndRightUD");
  FirstLineCB = NewList(GroupBox2, "FirstLineCB");
  FistLineUD = NewSpin(GroupBox2, "FistLineUD");
  GroupBox3 = new QGroupBox(this);
  SetTag(GroupBox3, -SpacingText);
  SpBeforeUD = NewSpin(GroupBox3, "SpBeforeUD");
  SpAfterUD = NewSpin(GroupBox3, "SpAfterUD");
  LineSpasingCB = NewList(GroupBox3, "LineSpasingCB");
  LineSpacingEd = new QLineEdit(GroupBox3);
  LineSpacingEd->setObjectName("LineSpacingEd");
  LineSpacingUD = new TUpDown(GroupBox3, 0, MaxValue, 10);
  LineSpacingUD->setObjectName("LineSpacingUD");
  GroupBox4 = new QGroupBox(this);
  SetTag(GroupBox4, -PreviewText);
  RV = new QTextEdit(GroupBox4);
  RV->setObjectName("RV");
  RV->setReadOnly(true);
  RV->setFocusPolicy(Qt::NoFocus);
  RV->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RV->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RV->setMinimumSize(313, 110);
  OKBtn = NewButton(this, "OKBtn", OKText);
  OKBtn->setDefault(true);
  CancelBtn = NewButton(this, "CancelBtn", CancelText);

  auto* layout = new QVBoxLayout(this);
  auto* alignment = new QHBoxLayout;
  alignment->addWidget(NewLangLabel(this, AlignmentText, AlignmentCB));
  alignment->addWidget(AlignmentCB, 1);
  layout->addLayout(alignment);
  auto* indents = new QGridLayout(GroupBox2);
  indents->addWidget(NewLangLabel(GroupBox2, LeftText, IndLeftUD), 0, 0);
  indents->addWidget(IndLeftUD, 0, 1);
  indents->addWidget(NewLangLabel(GroupBox2, FirstLineText, FirstLineCB), 0, 2);
  indents->addWidget(FirstLineCB, 0, 3);
  indents->addWidget(NewLangLabel(GroupBox2, RightText, IndRightUD), 1, 0);
  indents->addWidget(IndRightUD, 1, 1);
  indents->addWidget(FistLineUD, 1, 3);
  indents->setColumnStretch(1, 1);
  indents->setColumnStretch(3, 1);
  layout->addWidget(GroupBox2);
  auto* spacing = new QGridLayout(GroupBox3);
  spacing->addWidget(NewLangLabel(GroupBox3, BeforeText, SpBeforeUD), 0, 0);
  spacing->addWidget(SpBeforeUD, 0, 1);
  spacing->addWidget(NewLangLabel(GroupBox3, LineSpacingText, LineSpasingCB), 0, 2);
  spacing->addWidget(LineSpasingCB, 0, 3, 1, 2);
  spacing->addWidget(NewLangLabel(GroupBox3, AfterText, SpAfterUD), 1, 0);
  spacing->addWidget(SpAfterUD, 1, 1);
  spacing->addWidget(LineSpacingEd, 1, 3);
  spacing->addWidget(LineSpacingUD, 1, 4);
  spacing->setColumnStretch(1, 1);
  spacing->setColumnStretch(3, 1);
  layout->addWidget(GroupBox3);
  auto* preview = new QVBoxLayout(GroupBox4);
  preview->addWidget(RV);
  layout->addWidget(GroupBox4, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  connect(OKBtn, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  // These controls affect nothing but the preview. The left and first-line indents depend on each
  // other and have handlers of their own.
  for (QComboBox* combo : {AlignmentCB})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
  for (QSpinBox* spin : {IndRightUD, SpBeforeUD, SpAfterUD})
    connect(spin, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
  connect(IndLeftUD, &QSpinBox::valueChanged, this, [this] { IndLeftChange(); });
  connect(FirstLineCB, &QComboBox::currentIndexChanged, this, [this] { FirstLineChange(); });
  connect(FistLineUD, &QSpinBox::valueChanged, this, [this] { FirstLineChange(); });
  // The first three kinds stand for 100, 150 and 200 per cent. The fourth leaves the present value
  // alone, to be set by the arrows or the box.
  connect(LineSpasingCB, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!FFilling && index >= 0 && index < 3)
      LineSpacingUD->SetPosition(100 + 50 * index);
  });
  LineSpacingUD->OnChanging = [this](int value) { LineSpacingChanging(value); };
  // textEdited is sent for the user's typing but not for setText, so the text LineSpacingChanging
  // writes does not come back here.
  connect(LineSpacingEd, &QLineEdit::textEdited, this, [this] { LineSpacingEdChange(); });
  // The preview keeps its 313 × 110 and the rows their fonts' height: taller than 385.
  resize(345, 440);
}

// Can be called again on the same dialog: lists, limits, values and sample are all replaced.
void TRVParaDialog::Prepare(const TParaInfo& paragraph, int minLeft, int minRight, int previewMarginLeft,
                            int previewMarginRight)
{
  SetLangStr(this);
  FFilling = true;
  FillList(AlignmentCB, AlignmentsText);
  FillList(FirstLineCB, FirstLineKindsText);
  FillList(LineSpasingCB, LineSpacingsText);
  // The minimums go in before the values, because a spin box clamps what it is given: an indent of
  // -20 would become 0 under a minimum of 0.
  IndLeftUD->setMinimum(minLeft);
  IndRightUD->setMinimum(minRight);
  AlignmentCB->setCurrentIndex(paragraph.Alignment);
  // The sign is split from the size: -20 shows as the hanging kind with 20, and Values joins them
  // again.
  FirstLineCB->setCurrentIndex(paragraph.FirstIndent < 0 ? Hanging : 0);
  FistLineUD->setValue(std::abs(paragraph.FirstIndent));
  IndLeftUD->setValue(paragraph.LeftIndent);
  IndRightUD->setValue(paragraph.RightIndent);
  SpBeforeUD->setValue(paragraph.SpaceBefore);
  SpAfterUD->setValue(paragraph.SpaceAfter);
  FFilling = false;
  // Its type is not looked at: the value shows as per cent.
  LineSpacingUD->SetPosition(paragraph.LineSpacing);

  // The sample around the paragraph set, in grey, and the paragraph itself.
  const QString sample = (GetLangStr(SampleText) + u' ').repeated(5);
  // The root frame's margins stand in for the page's, so that a negative indent has room to show.
  QTextDocument* document = RV->document();
  document->clear();
  QTextFrameFormat margins = document->rootFrame()->frameFormat();
  margins.setLeftMargin(previewMarginLeft);
  margins.setRightMargin(previewMarginRight);
  document->rootFrame()->setFrameFormat(margins);
  QTextCursor cursor(document);
  QTextCharFormat around;
  around.setForeground(Qt::gray);
  cursor.insertText(sample, around);
  // The sample makes three blocks, numbered 0 to 2; UpdatePreview relies on the middle one being
  // number 1.
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.insertText(sample, QTextCharFormat());
  cursor.insertBlock(QTextBlockFormat(), around);
  cursor.insertText(sample, around);
  UpdatePreview();
  // The texts are in now: the dialog opens as large as they need, centred at that size.
  resize(size().expandedTo(minimumSizeHint()));
}

// The reverse of Prepare. A list without a current line has index -1, which counts as alignment 0.
// Fields without a control keep the defaults of TParaInfo.
TParaInfo TRVParaDialog::Values() const
{
  TParaInfo values;
  values.Alignment = std::max(0, AlignmentCB->currentIndex());
  values.LeftIndent = IndLeftUD->value();
  values.RightIndent = IndRightUD->value();
  values.FirstIndent = FirstLineCB->currentIndex() == Hanging ? -FistLineUD->value() : FistLineUD->value();
  values.SpaceBefore = SpBeforeUD->value();
  values.SpaceAfter = SpAfterUD->value();
  values.LineSpacing = LineSpacingUD->Position();
  values.LineSpacingPercent = true;
  return values;
}

// Distances are halved to suit the small preview, as EditRVParagraph halves the page margins. Line
// spacing is a proportion and stays as it is.
TParaInfo TRVParaDialog::PreviewInfo() const
{
  TParaInfo preview = Values();
  preview.SpaceBefore /= 2;
  preview.SpaceAfter /= 2;
  preview.LeftIndent /= 2;
  preview.RightIndent /= 2;
  preview.FirstIndent /= 2;
  return preview;
}

// Does nothing while Prepare is filling, when old and new values are mixed, or while the document
// has no second block, as when Prepare first sets the line spacing before inserting the sample.
void TRVParaDialog::UpdatePreview()
{
  if (FFilling)
    return;
  const QTextBlock middle = RV->document()->findBlockByNumber(1);
  if (!middle.isValid())
    return;
  QTextBlockFormat format = WithParaInfo(middle.blockFormat(), PreviewInfo());
  // The background covers the spacing, so that the spacing shows.
  format.setBackground(RV->palette().color(QPalette::AlternateBase));
  QTextCursor(middle).setBlockFormat(format);
}

// Keeps a hanging first line from starting left of the lowest left indent allowed. Here the left
// indent was changed, so the hanging part gives way: with a minimum of -40, a left indent of -30
// and a hang of 20, the line would start at -50, and the hang shrinks to 10.
void TRVParaDialog::IndLeftChange()
{
  if (!FFilling && FirstLineCB->currentIndex() == Hanging && FistLineUD->value() > 0 &&
      IndLeftUD->value() - FistLineUD->value() < IndLeftUD->minimum())
  {
    // Blocked so that FirstLineChange does not answer by moving the left indent the user is
    // setting.
    const QSignalBlocker block(FistLineUD);
    FistLineUD->setValue(IndLeftUD->value() - IndLeftUD->minimum());
  }
  UpdatePreview();
}

// The same rule seen from the other side: the first line was changed, so the left indent gives
// way. With a minimum of 0, a left indent of 10 and a hang of 30, the left indent rises to 30.
void TRVParaDialog::FirstLineChange()
{
  if (!FFilling && FirstLineCB->currentIndex() == Hanging &&
      IndLeftUD->value() - FistLineUD->value() < IndLeftUD->minimum())
  {
    const QSignalBlocker block(IndLeftUD);
    IndLeftUD->setValue(FistLineUD->value() + IndLeftUD->minimum());
  }
  UpdatePreview();
}

// Brings the list and the box into line with a new per cent, whether it came from the arrows, the
// list, the typed factor or Prepare. 150 selects the second kind and shows 1.5 in the user's
// locale; 125 selects the fourth and shows 1.25.
void TRVParaDialog::LineSpacingChanging(int value)
{
  {
    // Without this the list's handler would call SetPosition again from inside SetPosition.
    const QSignalBlocker block(LineSpasingCB);
    LineSpasingCB->setCurrentIndex(value == 100 ? 0 : value == 150 ? 1 : value == 200 ? 2 : 3);
  }
  // While the user types the factor, the box keeps what was typed.
  if (!FTyping)
    LineSpacingEd->setText(QLocale().toString(value / 100.0, 'g', 6));
  UpdatePreview();
}

// Turns the typed factor into per cent. Text that is no number, such as an empty box, sets the old
// position again. A factor of 20 is clamped to 1000 per cent while the box still shows 20.
void TRVParaDialog::LineSpacingEdChange()
{
  bool number = false;
  const double factor = QLocale().toDouble(LineSpacingEd->text().trimmed(), &number);
  FTyping = true;
  // Rounded rather than cut, since 1.15 * 100 comes out just under 115 in floating point.
  LineSpacingUD->SetPosition(number ? int(std::lround(factor * 100)) : LineSpacingUD->Position());
  FTyping = false;
}

// Goes from the block holding the selection's start through the one holding its end. Without a
// selection both are the caret's paragraph; a selection that ends at the very start of a paragraph
// takes that paragraph in too.
void ApplyParaValuesToSelection(QTextCursor& cursor, const TParaInfo& values)
{
  QTextDocument& document = *cursor.document();
  const QTextBlock last = document.findBlock(cursor.selectionEnd());
  // The edit block belongs to the document, so it also gathers the changes made through the other
  // cursors below.
  cursor.beginEditBlock();
  for (QTextBlock block = document.findBlock(cursor.selectionStart()); block.isValid(); block = block.next())
  {
    const TParaInfo paragraph = ParaInfoOf(block.blockFormat());
    // Equal paragraphs end with equal formats, which the document keeps once.
    if (!paragraph.StyleProtect)
      QTextCursor(block).setBlockFormat(WithParaInfo(block.blockFormat(), ApplyParaValues(paragraph, values)));
    // Tested after the change, so that the last paragraph is included.
    if (block == last)
      break;
  }
  cursor.endEditBlock();
}

// The controls start from the first selected paragraph, and on OK its values go to the whole
// selection.
bool EditRVParagraph(QWidget* owner, QTextEdit* editor)
{
  QTextCursor cursor = editor->textCursor();
  const QTextFrameFormat page = editor->document()->rootFrame()->frameFormat();
  // A left margin of 40 allows a left indent down to -40, which the preview shows as -20 inside a
  // margin of 20.
  const int left = qRound(page.leftMargin()), right = qRound(page.rightMargin());
  TRVParaDialog dialog(owner);
  dialog.Prepare(ParaInfoOf(editor->document()->findBlock(cursor.selectionStart()).blockFormat()), -left, -right,
                 left / 2, right / 2);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  ApplyParaValuesToSelection(cursor, dialog.Values());
  return true;
}

// Without a page the minimums stay 0, so a negative left or right indent shows as 0.
bool EditParaInfo(QWidget* owner, TParaInfo& paragraph)
{
  TRVParaDialog dialog(owner);
  dialog.Prepare(paragraph);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  paragraph = ApplyParaValues(paragraph, dialog.Values());
  return true;
}
