/*
 * Builds one dialog with pages for a picture and for a table, fills it, and hands back what the
 * user chose. A caller fills it with either SetGraphic or SetTable, both of which take the other
 * kind's pages off the tab control. Picture results are then read with ImageWidthResult,
 * ImageHeightResult and ResultImage, while GetTable writes the table choices into the document,
 * which stays untouched until then. Sub-dialogs only change members such as FBorderWidth,
 * FCellSpacing and the side arrays. FUpdatingCombos is shared by the handlers: while it is set,
 * values put in by code are not taken for the user's input.
 */
#include "app/notes/RVItemProp.h"

#include "app/notes/ColorCombo.h"
#include "app/notes/TableBackDialog.h"
#include "app/notes/TableBorderDialog.h"
#include "app/notes/TableSpacingDialog.h"
#include "app/notes/VisibleSidesDialog.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "richtext/TableCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 3700;
constexpr int ImageText = /*lang*/ 141;
constexpr int LayoutText = /*lang*/ 6005;
constexpr int TableText = /*lang*/ 144;
constexpr int CellsText = /*lang*/ 3708;
constexpr int PreviewText = /*lang*/ 1570;
constexpr int ChangeImageText = /*lang*/ 8804;
constexpr int SaveImageText = /*lang*/ 19;
constexpr int TransparencyText = /*lang*/ 4001;
constexpr int TransparentText = /*lang*/ 8802;
constexpr int SizeText = /*lang*/ 8809;
constexpr int WidthText = /*lang*/ 3702;
constexpr int HeightText = /*lang*/ 8810;
constexpr int DefaultSizeText = /*lang*/ 8811;
constexpr int ProportionalText = /*lang*/ 8812;
constexpr int ResetText = /*lang*/ 58;
constexpr int PercentText = /*lang*/ 3711;
// One text with three entries, fetched by GetLangSubStr. Their order is the type index used
// throughout: 0 automatic, 1 percent, 2 pixels.
constexpr int WidthTypesText = /*lang*/ 3720;
constexpr int AutomaticWidthText = /*lang*/ 3719;
constexpr int CellWidthText = /*lang*/ 3709;
constexpr int AutomaticCellWidthText = /*lang*/ 3743;
constexpr int PaddingText = /*lang*/ 3717;
constexpr int SpacingText = /*lang*/ 3721;
constexpr int BackgroundText = /*lang*/ 1331;
constexpr int TableBorderText = /*lang*/ 3724;
constexpr int TableBorderCaptionText = /*lang*/ 3765;
constexpr int VisibleSidesText = /*lang*/ 3726;
constexpr int BorderColorText = /*lang*/ 3747;
constexpr int AutomaticColorText = /*lang*/ 3714;
constexpr int ColorText = /*lang*/ 3704;
constexpr int NoColorText = /*lang*/ 3715;
constexpr int VAlignText = /*lang*/ 3727;
// Four entries: the first three go with CellAlignments by index, the fourth stands for a cell with
// none of those alignments.
constexpr int CellVAlignsText = /*lang*/ 3712;
constexpr int CannotLoadText = /*lang*/ 343;
constexpr int ErrorText = /*lang*/ 80;
// The longest side in pixels that LoadImage accepts: 8000 passes, 8001 is refused.
constexpr int ImageLoadLimit = 8000;

QSpinBox* NewLength(QWidget* parent, const char* name, int maximum)
{
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  // 0 shows as an empty field: no value of its own.
  spin->setRange(0, maximum);
  // The text is a space because Qt takes an empty special value text as none set, and would then
  // show the 0.
  spin->setSpecialValueText(QStringLiteral(" "));
  return spin;
}

QWidget* NewPage(QTabWidget* pc, const char* name, int text)
{
  auto* page = new QWidget(pc);
  page->setObjectName(name);
  pc->addTab(page, GetLangStr(text));
  return page;
}

// The index is that of the radio button in rgCellVAlign, so this order and the order of the button
// texts must change together. SetTable searches it to tick a button and GetTable indexes it to
// write the alignment.
const QTextCharFormat::VerticalAlignment CellAlignments[3] = {QTextCharFormat::AlignTop, QTextCharFormat::AlignMiddle,
                                                              QTextCharFormat::AlignBottom};
}  // namespace

// Builds the pages for both kinds of object; SetGraphic or SetTable later removes those that don't
// apply. Signals are connected after the controls they use exist, and the combo boxes are filled
// before they are connected, so that adding the first item doesn't run a handler.
TfrmRVItemProp::TfrmRVItemProp(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("frmRVItemProp");
  SetTag(this, -CaptionText);
  pc = new QTabWidget(this);
  pc->setObjectName("pc");

  tsImage = NewPage(pc, "tsImage", ImageText);
  img = new QLabel(tsImage);
  img->setObjectName("img");
  img->setAlignment(Qt::AlignCenter);
  img->setMinimumSize(SPix(this, 200), SPix(this, 150));
  img->setFrameShape(QFrame::StyledPanel);
  btnChangeImage = new QPushButton(tsImage);
  btnChangeImage->setObjectName("btnChangeImage");
  SetTag(btnChangeImage, -ChangeImageText);
  connect(btnChangeImage, &QPushButton::clicked, this, [this] { ChangeImageClick(); });
  btnSaveImage = new QPushButton(tsImage);
  btnSaveImage->setObjectName("btnSaveImage");
  SetTag(btnSaveImage, -SaveImageText);
  connect(btnSaveImage, &QPushButton::clicked, this, [this] { SaveImageClick(); });
  gbTransp = new QGroupBox(tsImage);
  gbTransp->setObjectName("gbTransp");
  SetTag(gbTransp, -TransparencyText);
  cbTransp = NewLangCheckBox(gbTransp, "cbTransp", TransparentText);
  (new QVBoxLayout(gbTransp))->addWidget(cbTransp);
  auto* imageGrid = new QGridLayout(tsImage);
  imageGrid->addWidget(NewLangLabel(tsImage, PreviewText), 0, 0);
  // The preview spans rows 1 to 3 beside the two buttons. Row 3 takes the spare height, which
  // keeps the buttons at the top.
  imageGrid->addWidget(img, 1, 0, 3, 1);
  imageGrid->addWidget(btnChangeImage, 1, 1);
  imageGrid->addWidget(btnSaveImage, 2, 1);
  imageGrid->addWidget(gbTransp, 4, 0, 1, 2);
  imageGrid->setRowStretch(3, 1);

  tsImgLayout = NewPage(pc, "tsImgLayout", LayoutText);
  gbSize = new QGroupBox(tsImgLayout);
  gbSize->setObjectName("gbSize");
  SetTag(gbSize, -SizeText);
  seWidth = NewLength(gbSize, "seWidth", 30000);
  seHeight = NewLength(gbSize, "seHeight", 30000);
  seWidthPrc = NewLength(gbSize, "seWidthPrc", 3000);
  seHeightPrc = NewLength(gbSize, "seHeightPrc", 3000);
  cbImgScaleProportionally = NewLangCheckBox(gbSize, "cbImgScaleProportionally", ProportionalText);
  btnImgSizeReset = new QPushButton(gbSize);
  btnImgSizeReset->setObjectName("btnImgSizeReset");
  SetTag(btnImgSizeReset, -ResetText);
  lblDefSize2 = new QLabel(gbSize);
  lblDefSize2->setObjectName("lblDefSize2");
  auto* sizeGrid = new QGridLayout(gbSize);
  sizeGrid->addWidget(NewLangLabel(gbSize, WidthText, seWidth), 0, 0);
  sizeGrid->addWidget(seWidth, 0, 1);
  sizeGrid->addWidget(seWidthPrc, 0, 2);
  sizeGrid->addWidget(NewLangLabel(gbSize, PercentText), 0, 3);
  sizeGrid->addWidget(NewLangLabel(gbSize, HeightText, seHeight), 1, 0);
  sizeGrid->addWidget(seHeight, 1, 1);
  sizeGrid->addWidget(seHeightPrc, 1, 2);
  sizeGrid->addWidget(NewLangLabel(gbSize, PercentText), 1, 3);
  sizeGrid->addWidget(cbImgScaleProportionally, 2, 0, 1, 3);
  sizeGrid->addWidget(btnImgSizeReset, 2, 3);
  sizeGrid->addWidget(lblDefSize2, 3, 0, 1, 4);
  auto* layoutBox = new QVBoxLayout(tsImgLayout);
  layoutBox->addWidget(gbSize);
  layoutBox->addStretch(1);
  // valueChanged also fires when code calls setValue, so the four size fields would keep
  // triggering one another. SizeChanged and PercentChanged return at once while FUpdatingCombos is
  // set, which breaks that circle.
  connect(seWidth, &QSpinBox::valueChanged, this, [this] { SizeChanged(false); });
  connect(seHeight, &QSpinBox::valueChanged, this, [this] { SizeChanged(true); });
  connect(seWidthPrc, &QSpinBox::valueChanged, this, [this] { PercentChanged(false); });
  connect(seHeightPrc, &QSpinBox::valueChanged, this, [this] { PercentChanged(true); });
  // Ticking the box brings the sizes into proportion at once, without waiting for the next edit.
  // Unticking it changes nothing, as MakeProportional returns when the box is off.
  connect(cbImgScaleProportionally, &QCheckBox::toggled, this, [this] { MakeProportional(); });
  connect(btnImgSizeReset, &QPushButton::clicked, this, [this] { ShowOwnSize(); });

  tsTable = NewPage(pc, "tsTable", TableText);
  cmbTWType = new QComboBox(tsTable);
  cmbTWType->setObjectName("cmbTWType");
  for (int type = 0; type < 3; ++type)
    cmbTWType->addItem(GetLangSubStr(WidthTypesText, type));
  seTableWidth = new QSpinBox(tsTable);
  seTableWidth->setObjectName("seTableWidth");
  lblTableDefWidth = NewLangLabel(tsTable, AutomaticWidthText);
  seCellHPadding = new QSpinBox(tsTable);
  seCellHPadding->setObjectName("seCellHPadding");
  seCellHPadding->setRange(0, 100);
  cmbTableColor = new TColorCombo(tsTable, "cmbTableColor", NoColorText);
  seHRC = new QSpinBox(tsTable);
  seHRC->setObjectName("seHRC");
  seHRC->setRange(0, 1000);
  // The header row count has no visible field. This hidden box only carries it from SetTable to
  // GetTable.
  seHRC->hide();
  auto* tableGrid = new QGridLayout(tsTable);
  tableGrid->addWidget(NewLangLabel(tsTable, WidthText, cmbTWType), 0, 0);
  tableGrid->addWidget(cmbTWType, 0, 1);
  tableGrid->addWidget(seTableWidth, 0, 2);
  // Shares its grid place with seTableWidth: ShowWidth shows one and hides the other, depending on
  // the width type.
  tableGrid->addWidget(lblTableDefWidth, 0, 2);
  tableGrid->addWidget(NewLangLabel(tsTable, PaddingText, seCellHPadding), 1, 0);
  tableGrid->addWidget(seCellHPadding, 1, 1);
  tableGrid->addWidget(NewLangLabel(tsTable, ColorText, cmbTableColor), 2, 0);
  tableGrid->addWidget(cmbTableColor, 2, 1);
  btnTableBack = new QPushButton(tsTable);
  btnTableBack->setObjectName("btnTableBack");
  SetTag(btnTableBack, -BackgroundText);
  tableGrid->addWidget(btnTableBack, 2, 2, Qt::AlignLeft);
  // The table's colour as chosen so far, when one is.
  connect(btnTableBack, &QPushButton::clicked, this, [this] {
    BackgroundClick(cmbTableColor->State() == TColorCombo::csColor ? cmbTableColor->Color() : QColor());
  });
  btnSpacing = new QPushButton(tsTable);
  btnSpacing->setObjectName("btnSpacing");
  SetTag(btnSpacing, -SpacingText);
  tableGrid->addWidget(btnSpacing, 3, 0, Qt::AlignLeft);
  btnTableBorder = new QPushButton(tsTable);
  btnTableBorder->setObjectName("btnTableBorder");
  SetTag(btnTableBorder, -TableBorderText);
  tableGrid->addWidget(btnTableBorder, 4, 0, Qt::AlignLeft);
  btnTableVisibleBorders = new QPushButton(tsTable);
  btnTableVisibleBorders->setObjectName("btnTableVisibleBorders");
  SetTag(btnTableVisibleBorders, -VisibleSidesText);
  tableGrid->addWidget(btnTableVisibleBorders, 4, 1, Qt::AlignLeft);
  // The two arrays change only on OK, and only then is FTableSidesChanged set. Without that flag
  // GetTable would write sides to the edge cells after a visit that never touched them.
  connect(btnTableVisibleBorders, &QPushButton::clicked, this, [this] {
    TfrmRVVisibleSides dialog(this);
    dialog.SetSides(FTableSides, FTableSidesDefined);
    if (dialog.ShowParentModal() != IDOK)
      return;
    dialog.GetSides(FTableSides, FTableSidesDefined);
    FTableSidesChanged = true;
  });
  tableGrid->setRowStretch(5, 1);
  connect(btnTableBorder, &QPushButton::clicked, this, [this] { TableBorderClick(); });
  connect(btnSpacing, &QPushButton::clicked, this, [this] { SpacingClick(); });
  tableGrid->setColumnStretch(2, 1);
  connect(cmbTWType, &QComboBox::currentIndexChanged, this, [this] { cmbTWTypeClick(); });
  // Percent and pixels are remembered separately, so switching the type back and forth brings back
  // the number last entered for it. Changes made by ShowWidth itself are skipped, or its clamping
  // to a new range would overwrite them.
  connect(seTableWidth, &QSpinBox::valueChanged, this, [this](int value) {
    if (FUpdatingCombos)
      return;
    (cmbTWType->currentIndex() == 1 ? FTableWidthPrc : FTableWidth) = value;
  });

  tsCells = NewPage(pc, "tsCells", CellsText);
  cmbCellColor = new TColorCombo(tsCells, "cmbCellColor", NoColorText);
  rgCellVAlign = new QGroupBox(tsCells);
  rgCellVAlign->setObjectName("rgCellVAlign");
  SetTag(rgCellVAlign, -VAlignText);
  auto* alignBox = new QVBoxLayout(rgCellVAlign);
  for (int item = 0; item < 4; ++item)
  {
    CellVAlignRB[item] = new QRadioButton(GetLangSubStr(CellVAlignsText, item), rgCellVAlign);
    alignBox->addWidget(CellVAlignRB[item]);
  }
  cmbCellBWType = new QComboBox(tsCells);
  cmbCellBWType->setObjectName("cmbCellBWType");
  for (int type = 0; type < 3; ++type)
    cmbCellBWType->addItem(GetLangSubStr(WidthTypesText, type));
  seCellBestWidth = new QSpinBox(tsCells);
  seCellBestWidth->setObjectName("seCellBestWidth");
  lblCellDefWidth = NewLangLabel(tsCells, AutomaticCellWidthText);
  auto* cellGrid = new QGridLayout(tsCells);
  cellGrid->addWidget(NewLangLabel(tsCells, CellWidthText, cmbCellBWType), 0, 0);
  cellGrid->addWidget(cmbCellBWType, 0, 1);
  cellGrid->addWidget(seCellBestWidth, 0, 2);
  // Shares its grid place with seCellBestWidth, as the two table width controls do.
  cellGrid->addWidget(lblCellDefWidth, 0, 2);
  cellGrid->addWidget(NewLangLabel(tsCells, ColorText, cmbCellColor), 1, 0);
  cellGrid->addWidget(cmbCellColor, 1, 1);
  btnCellBack = new QPushButton(tsCells);
  btnCellBack->setObjectName("btnCellBack");
  SetTag(btnCellBack, -BackgroundText);
  cellGrid->addWidget(btnCellBack, 1, 2, Qt::AlignLeft);
  // The cells' own colours may differ: their dialog starts without one.
  connect(btnCellBack, &QPushButton::clicked, this, [this] { BackgroundClick(QColor()); });
  cellGrid->addWidget(rgCellVAlign, 2, 0, 1, 3);
  connect(cmbCellBWType, &QComboBox::currentIndexChanged, this, [this] { cmbCellBWTypeClick(); });
  // Zero is the blank shown while the cells' widths differ, so it is not stored as a width.
  connect(seCellBestWidth, &QSpinBox::valueChanged, this, [this](int value) {
    if (FUpdatingCombos || seCellBestWidth->isHidden() || value == 0)
      return;
    // A width typed while the cells differ is in pixels.
    if (cmbCellBWType->currentIndex() < 0)
    {
      // Stored before the type changes, because the change runs cmbCellBWTypeClick, which puts
      // FCellWidth back into the field. In the other order the number just typed would be replaced
      // by the older one.
      FCellWidth = value;
      FUpdatingCombos = true;
      cmbCellBWType->setCurrentIndex(2);
      FUpdatingCombos = false;
      return;
    }
    (cmbCellBWType->currentIndex() == 1 ? FCellWidthPrc : FCellWidth) = value;
  });
  btnCellVisibleBorders = new QPushButton(tsCells);
  btnCellVisibleBorders->setObjectName("btnCellVisibleBorders");
  SetTag(btnCellVisibleBorders, -VisibleSidesText);
  cmbCellBorderColor = new TColorCombo(tsCells, "cmbCellBorderColor", AutomaticColorText);
  lblCellBorderColor = NewLangLabel(tsCells, BorderColorText, cmbCellBorderColor);
  cellGrid->addWidget(lblCellBorderColor, 3, 0);
  cellGrid->addWidget(cmbCellBorderColor, 3, 1, 1, 2);
  cellGrid->addWidget(btnCellVisibleBorders, 4, 0, Qt::AlignLeft);
  cellGrid->setRowStretch(5, 1);
  // No changed flag is needed here, unlike for the table's sides: GetTable writes only sides
  // marked as defined, and for an untouched one that is the value the cells already agreed on.
  connect(btnCellVisibleBorders, &QPushButton::clicked, this, [this] {
    TfrmRVVisibleSides dialog(this);
    dialog.SetSides(FCellSides, FCellSidesDefined);
    if (dialog.ShowParentModal() == IDOK)
      dialog.GetSides(FCellSides, FCellSidesDefined);
  });
  cellGrid->setColumnStretch(2, 1);

  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pc, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // Runs last because the buttons and group boxes above were given only a tag with a text number,
  // so they must exist by now.
  SetLangStr(this);
  resize(SPix(this, 420), SPix(this, 340));
}

// Shows a picture with its present size; a width or height of 0 or less means it has none of its
// own and leaves that field blank. The natural size must be stored before UpdatePercent runs,
// since the percentages are worked out from it.
void TfrmRVItemProp::SetGraphic(const QImage& picture, int width, int height, bool bitmap)
{
  // removeTab takes a page off the tab control without deleting it, so pointers to controls on it
  // stay valid.
  for (QWidget* page : {tsTable, tsCells})
    pc->removeTab(pc->indexOf(page));
  FShown = picture;
  FImageWidth = picture.width();
  FImageHeight = picture.height();
  FBitmap = bitmap;
  gbTransp->setVisible(bitmap);
  ShowNaturalSize();
  FUpdatingCombos = true;
  seWidth->setValue(qMax(0, width));
  seHeight->setValue(qMax(0, height));
  FUpdatingCombos = false;
  UpdatePercent(false);
  UpdatePercent(true);
  FUpdatingCombos = true;
  // Proportional is ticked when no size is set or both percentages agree. A 200 by 100 picture
  // shown at 100 by 50 gives 50 and 50, so it is ticked; shown at 100 by 100 it gives 50 and 100,
  // so it is not. The flag is set around this so that the tick itself doesn't alter the sizes.
  cbImgScaleProportionally->setChecked((width <= 0 && height <= 0) ||
                                       seWidthPrc->value() == seHeightPrc->value());
  FUpdatingCombos = false;
  FLastChangedIsHeight = false;
}

// Updates the preview and the text with the natural size. FShown itself keeps its full size; only
// the pixmap is reduced.
void TfrmRVItemProp::ShowNaturalSize()
{
  // Each side is limited by itself and the picture is then fitted into that box with its
  // proportions kept. With a preview of 200 by 150, a 1000 by 100 picture gets a 200 by 100 box
  // and is drawn at 200 by 20. A picture that fits is not enlarged.
  const QSize shown = FShown.size().boundedTo(img->minimumSize());
  img->setPixmap(QPixmap::fromImage(FShown.size().width() > img->minimumWidth() ||
                                        FShown.size().height() > img->minimumHeight()
                                      ? FShown.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                      : FShown));
  lblDefSize2->setText(GetLangStr(DefaultSizeText).arg(FImageWidth).arg(FImageHeight));
}

// Returns pixels, or 0 when the field is blank and the picture has no width set, so a caller must
// not take 0 as a real width. ImageHeightResult works the same way.
int TfrmRVItemProp::ImageWidthResult() const
{
  return seWidth->value();
}

int TfrmRVItemProp::ImageHeightResult() const
{
  return seHeight->value();
}

// Works out one percentage from its size field and the natural size: 100 pixels of a natural 300
// give 33. A blank size counts as 100 percent, and an unknown natural size gives a blank
// percentage.
void TfrmRVItemProp::UpdatePercent(bool height)
{
  QSpinBox* size = height ? seHeight : seWidth;
  QSpinBox* percent = height ? seHeightPrc : seWidthPrc;
  const int natural = height ? FImageHeight : FImageWidth;
  // The earlier state is restored, not simply cleared, because callers such as MakeProportional
  // still have the flag set and go on changing fields afterwards.
  const bool updating = FUpdatingCombos;
  FUpdatingCombos = true;
  if (natural <= 0)
    percent->setValue(0);
  else if (size->value() == 0)
    percent->setValue(100);
  else
    percent->setValue(qRound(size->value() * 100.0 / natural));
  FUpdatingCombos = updating;
}

// Blanks both sizes, so the results are 0 and the picture goes by its natural size; the
// percentages then show 100. Both fields are cleared under the flag, or clearing the width first
// would let MakeProportional fill it again from the height.
void TfrmRVItemProp::ShowOwnSize()
{
  FUpdatingCombos = true;
  seWidth->setValue(0);
  seHeight->setValue(0);
  FUpdatingCombos = false;
  UpdatePercent(false);
  UpdatePercent(true);
}

// Runs when the user edits a size: it updates that side's percentage, remembers the side as the
// leading one, and lets the other side follow if the sizes are tied.
void TfrmRVItemProp::SizeChanged(bool height)
{
  if (FUpdatingCombos)
    return;
  FUpdatingCombos = true;
  UpdatePercent(height);
  FLastChangedIsHeight = height;
  // Must be cleared before the next call, because MakeProportional does nothing while the flag is
  // set.
  FUpdatingCombos = false;
  MakeProportional();
}

// Derives one size from the other by the natural proportions, when the box is ticked. For a 400 by
// 300 picture a width of 200 gives a height of 150. With both sizes blank there is nothing to
// scale, and the picture stays at its own size.
void TfrmRVItemProp::MakeProportional()
{
  if (FUpdatingCombos || !cbImgScaleProportionally->isChecked())
    return;
  const bool widthEmpty = seWidth->value() == 0, heightEmpty = seHeight->value() == 0;
  if (widthEmpty && heightEmpty)
    return;
  // With one size empty the filled one leads.
  const bool fromHeight = widthEmpty != heightEmpty ? widthEmpty : FLastChangedIsHeight;
  FUpdatingCombos = true;
  // At least 1 is written, as a 0 would turn the field blank and mean no size at all. The natural
  // side used as divisor is checked first, so an empty picture causes no division by zero.
  if (fromHeight && FImageHeight > 0)
    seWidth->setValue(qMax(1, qRound(double(seHeight->value()) * FImageWidth / FImageHeight)));
  else if (!fromHeight && FImageWidth > 0)
    seHeight->setValue(qMax(1, qRound(double(seWidth->value()) * FImageHeight / FImageWidth)));
  UpdatePercent(false);
  UpdatePercent(true);
  FUpdatingCombos = false;
}

// The reverse of SizeChanged: the size follows from the percentage. 50 percent of a natural height
// of 300 gives 150, and a blank percentage counts as 100.
void TfrmRVItemProp::PercentChanged(bool height)
{
  if (FUpdatingCombos)
    return;
  FUpdatingCombos = true;
  const auto sizeFromPercent = [this](bool ofHeight) {
    QSpinBox* percent = ofHeight ? seHeightPrc : seWidthPrc;
    const int natural = ofHeight ? FImageHeight : FImageWidth;
    if (natural > 0)
      (ofHeight ? seHeight : seWidth)->setValue(qRound((percent->value() == 0 ? 100 : percent->value()) * natural / 100.0));
  };
  sizeFromPercent(height);
  FLastChangedIsHeight = height;
  if (cbImgScaleProportionally->isChecked())
  {
    (height ? seWidthPrc : seHeightPrc)->setValue((height ? seHeightPrc : seWidthPrc)->value());
    sizeFromPercent(!height);
  }
  FUpdatingCombos = false;
}

// Takes a picture file as the new picture. Members are set only after the pixels were read, so
// when it returns false the dialog still shows the picture it had.
bool TfrmRVItemProp::LoadImage(const QString& fileName)
{
  QImageReader reader(fileName);
  // Read from the file's header. A format that can't tell its size this way gives an invalid one,
  // and the file is then refused.
  const QSize size = reader.size();
  const bool bitmap = reader.format().compare("bmp", Qt::CaseInsensitive) == 0;
  // The size is checked before the pixels are read.
  if (!size.isValid() || size.width() > ImageLoadLimit || size.height() > ImageLoadLimit)
    return false;
  const QImage picture = reader.read();
  if (picture.isNull())
    return false;
  FNewImage = picture;
  FImageFileName = fileName;
  FShown = picture;
  FBitmap = bitmap;
  // The natural size must be in place before ShowOwnSize below, which works out the percentages
  // from it.
  FImageWidth = picture.width();
  FImageHeight = picture.height();
  // The sizes shown stand for the old picture's: the new one shows at its own size.
  ShowOwnSize();
  gbTransp->setVisible(FBitmap);
  ShowNaturalSize();
  return true;
}

// Returns a null image when no new picture was loaded, so a caller can tell that the old one
// stays. Transparency is applied only to a newly loaded bmp file with the box ticked.
QImage TfrmRVItemProp::ResultImage() const
{
  if (FNewImage.isNull() || !FBitmap || !cbTransp->isChecked())
    return FNewImage;
  // The colour of the bottom-left pixel becomes transparent, as a bitmap's automatic colour.
  QImage transparent = FNewImage.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = transparent.pixel(0, transparent.height() - 1);
  for (int y = 0; y < transparent.height(); ++y)
  {
    // Matching pixels are cleared wherever they lie, not only those joined to the corner. The
    // comparison is exact, so a slightly different shade stays opaque.
    auto* line = reinterpret_cast<QRgb*>(transparent.scanLine(y));
    for (int x = 0; x < transparent.width(); ++x)
      if (line[x] == key)
        line[x] = qRgba(0, 0, 0, 0);
  }
  return transparent;
}

// A cancelled file dialog gives an empty name, which is passed over without a message.
void TfrmRVItemProp::ChangeImageClick()
{
  const QString fileName =
    QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.png *.jpg *.jpeg *.bmp *.gif"));
  if (!fileName.isEmpty() && !LoadImage(fileName))
    PromptMessageBox(GetLangStr(CannotLoadText), GetLangStr(ErrorText), MB_OK | MB_ICONERROR);
}

// Saves FShown at its full size, without the sizes chosen on the layout page or the transparent
// colour. The data is PNG whatever extension the name has.
void TfrmRVItemProp::SaveImageClick()
{
  const QString fileName =
    QFileDialog::getSaveFileName(this, QString(), QStringLiteral("picture.png"), QStringLiteral("PNG (*.png)"));
  if (!fileName.isEmpty() && !FShown.save(fileName, "PNG"))
    PromptMessageBox(GetLangStr(CannotLoadText), GetLangStr(ErrorText), MB_OK | MB_ICONERROR);
}

void TfrmRVItemProp::cmbTWTypeClick()
{
  ShowWidth(cmbTWType->currentIndex(), seTableWidth, lblTableDefWidth, FTableWidthPrc, FTableWidth);
}

void TfrmRVItemProp::cmbCellBWTypeClick()
{
  ShowWidth(cmbCellBWType->currentIndex(), seCellBestWidth, lblCellDefWidth, FCellWidthPrc, FCellWidth);
}

// Sets a width field up for a type: percent runs from 1 to 100, pixels from 1 to 30000, and for
// automatic the field gives way to the label. It serves both the table's width and the cells'.
void TfrmRVItemProp::ShowWidth(int type, QSpinBox* field, QLabel* automatic, int percent, int pixels)
{
  // Keeps the stored widths intact: going from 500 pixels to percent, setRange first cuts the
  // field to 100, and that would otherwise be stored as the percentage.
  FUpdatingCombos = true;
  // Mixed widths (-1): an empty field in pixels.
  field->setSpecialValueText(type < 0 ? QStringLiteral(" ") : QString());
  field->setRange(type < 0 ? 0 : 1, type == 1 ? 100 : 30000);
  field->setValue(type == 1 ? percent : type == 2 ? pixels : 0);
  FUpdatingCombos = false;
  field->setVisible(type != 0);
  automatic->setVisible(type == 0);
}

// Fills the table pages, and the cells page if the cursor selects cells in this table. It reads
// the table without changing it.
void TfrmRVItemProp::SetTable(QTextTable& table, const QTextCursor& cursor, int laidOutWidth)
{
  for (QWidget* page : {tsImage, tsImgLayout})
    pc->removeTab(pc->indexOf(page));
  const QTextTableFormat format = table.format();
  // The width shown for pixels: the table's as laid out, or as stored in pixels.
  FTableWidth = qMax(1, TableWidth(table) > 0 ? TableWidth(table) : laidOutWidth);
  FTableWidthPrc = 100;
  int type = 0;
  // One number holds the kind and the amount of a width: above 0 is pixels, below 0 is percent, 0
  // is automatic. So -50 shows as 50 percent. The cells' best widths use the same signs.
  if (TableWidth(table) > 0)
    type = 2;
  else if (TableWidth(table) < 0)
  {
    FTableWidthPrc = -TableWidth(table);
    type = 1;
  }
  cmbTWType->setCurrentIndex(type);
  // Called directly as well, because setCurrentIndex sends no signal when the index stays the
  // same, as it does for type 0 in a new dialog.
  cmbTWTypeClick();
  seCellHPadding->setValue(qRound(format.cellPadding()));
  cmbTableColor->SetColorOrDefault(format.background().style() != Qt::NoBrush ? format.background().color() : QColor());
  seHRC->setValue(format.headerRowCount());
  FCellSpacing = TableCellSpacing(table);
  const bool bordered = format.border() > 0 && format.borderStyle() != QTextFrameFormat::BorderStyle_None;
  // A border that is drawn counts as at least 1, so one of 0.4 doesn't round down to 0.
  // FBorderWidth above 0 therefore means that the table has a border.
  FBorderWidth = bordered ? qMax(1, qRound(format.border())) : 0;
  FBorderStyle = format.borderStyle();
  FBorderColor = TableBorderColor(format);
  // The table's sides are its edge cells' outer sides; a side is grey while they differ.
  FTableSides = {true, true, true, true};
  FTableSidesDefined = {true, true, true, true};
  bool firstOnSide[4] = {true, true, true, true};
  // The first edge cell met on a side gives its value, and a later one that differs marks the side
  // as undefined.
  ForEachEdgeSide(table, [&](QTextTableCell& cell, size_t side) {
    const bool visible = CellVisibleSides(cell)[side];
    if (firstOnSide[side])
      FTableSides[side] = visible;
    else if (FTableSides[side] != visible)
      FTableSidesDefined[side] = false;
    firstOnSide[side] = false;
  });
  UpdateCellBorderControls();

  const TTableBounds bounds = TableSelectionBounds(cursor);
  // GetTable relies on this too: without a selection in this table the cell controls are never
  // filled, so they must not be written back.
  FCells = bounds.Valid() && bounds.Table == &table;
  if (!FCells)
  {
    pc->removeTab(pc->indexOf(tsCells));
    return;
  }
  // A cell's share of the table to start from when a type is chosen.
  const int columns = qMax(1, table.columns());
  // For example, a table 600 pixels wide with 4 columns suggests 150 pixels or 25 percent for a
  // cell. The width of the first selected cell, if it has one, replaces the figure of its kind
  // further down.
  FCellWidthPrc = qMax(1, qRound(double(FTableWidthPrc) / columns));
  FCellWidth = qMax(1, qRound(double(FTableWidth) / columns));
  // The first selected cell fills the controls; a cell that differs empties them.
  bool first = true, colorsDiffer = false, alignsDiffer = false, borderColorsDiffer = false;
  bool widthsDiffer = false;
  int cellWidth = 0;
  QColor color, borderColor;
  QTextCharFormat::VerticalAlignment align = QTextCharFormat::AlignNormal;
  for (int row = bounds.TopRow; row < bounds.TopRow + bounds.RowSpan; ++row)
    for (int column = bounds.LeftColumn; column < bounds.LeftColumn + bounds.ColumnSpan; ++column)
    {
      const QTextTableCell cell = table.cellAt(row, column);
      // cellAt returns a merged cell for every position it covers. Only its top-left position is
      // taken, so it is compared once.
      if (cell.row() != row || cell.column() != column)
        continue;
      const QTextCharFormat cellFormat = cell.format();
      const QColor cellColor =
        cellFormat.background().style() != Qt::NoBrush ? cellFormat.background().color() : QColor();
      const std::array<bool, 4> sides = CellVisibleSides(cell);
      if (first)
      {
        color = cellColor;
        align = cellFormat.verticalAlignment();
        FCellSides = sides;
        FCellSidesDefined = {true, true, true, true};
        borderColor = CellBorderColor(cell);
        cellWidth = CellBestWidth(table, cell);
        first = false;
        continue;
      }
      widthsDiffer = widthsDiffer || CellBestWidth(table, cell) != cellWidth;
      borderColorsDiffer = borderColorsDiffer || CellBorderColor(cell) != borderColor;
      for (size_t side = 0; side < 4; ++side)
        FCellSidesDefined[side] = FCellSidesDefined[side] && sides[side] == FCellSides[side];
      colorsDiffer = colorsDiffer || cellColor != color;
      alignsDiffer = alignsDiffer || cellFormat.verticalAlignment() != align;
    }
  if (cellWidth > 0)
    FCellWidth = cellWidth;
  else if (cellWidth < 0)
    FCellWidthPrc = -cellWidth;
  // Index -1 selects no type and stands for differing widths; ShowWidth then shows a blank pixel
  // field.
  cmbCellBWType->setCurrentIndex(widthsDiffer ? -1 : cellWidth > 0 ? 2 : cellWidth < 0 ? 1 : 0);
  cmbCellBWTypeClick();
  if (colorsDiffer)
    cmbCellColor->SetEmpty();
  else
    cmbCellColor->SetColorOrDefault(color);
  if (!alignsDiffer)
  {
    // An alignment not found in CellAlignments falls to the fourth button. When the cells differ
    // no button is ticked, and GetTable then leaves their alignments alone.
    int item = 3;
    for (int i = 0; i < 3; ++i)
      if (CellAlignments[i] == align)
        item = i;
    CellVAlignRB[item]->setChecked(true);
  }
  if (borderColorsDiffer)
    cmbCellBorderColor->SetEmpty();
  else
    cmbCellBorderColor->SetColorOrDefault(borderColor);
  UpdateCellBorderControls();
}

void TfrmRVItemProp::TableBorderClick()
{
  TfrmRVTableBrdr dialog(this);
  dialog.setWindowTitle(GetLangStr(TableBorderCaptionText));
  dialog.SetData(FBorderStyle, FBorderWidth, FBorderColor);
  if (dialog.ShowParentModal() != IDOK)
    return;
  // FBorderChanged makes GetTable write the border. The controls are refreshed afterwards, as a
  // border added or removed decides whether sides can be chosen.
  dialog.GetData(FBorderStyle, FBorderWidth, FBorderColor);
  FBorderChanged = true;
  UpdateCellBorderControls();
}

void TfrmRVItemProp::BackgroundClick(const QColor& color)
{
  TfrmRVTableBack dialog(this);
  dialog.Init(color);
  // The colour alone is the background that can be kept, and the colour is chosen on the page.
  dialog.ShowParentModal();
}

// Has to run after any change to FBorderWidth or FCellSpacing. It does more than tidy the page:
// GetTable checks whether these controls are hidden to decide if their values are written.
void TfrmRVItemProp::UpdateCellBorderControls()
{
  // Sides and their colour draw nothing in a table without a border.
  for (QWidget* control : {static_cast<QWidget*>(btnCellVisibleBorders), static_cast<QWidget*>(cmbCellBorderColor),
                           static_cast<QWidget*>(lblCellBorderColor)})
    control->setVisible(FBorderWidth > 0);
  // The table's outer edge is its edge cells' outer sides only while the cells share their
  // borders; cells set apart have a frame of the table's own around them, drawn whole.
  btnTableVisibleBorders->setVisible(FBorderWidth > 0 && FCellSpacing < 0);
}

// Calls act once for each side of a cell that lies on the table's outer edge, so a corner cell
// comes up at least twice and the cell of a one-cell table four times.
void TfrmRVItemProp::ForEachEdgeSide(QTextTable& table, const std::function<void(QTextTableCell&, size_t)>& act)
{
  for (int row = 0; row < table.rows(); ++row)
    for (int column = 0; column < table.columns(); ++column)
    {
      QTextTableCell cell = table.cellAt(row, column);
      if (cell.row() != row || cell.column() != column)
        continue;
      // Left, top, right, bottom, as the sides go.
      const bool edges[4] = {column == 0, row == 0, column + cell.columnSpan() >= table.columns(),
                             row + cell.rowSpan() >= table.rows()};
      for (size_t side = 0; side < 4; ++side)
        if (edges[side])
          act(cell, side);
    }
}

void TfrmRVItemProp::SpacingClick()
{
  TfrmRVSpacing dialog(this);
  // Our tables keep one spacing between their cells, both ways, and none to the border: the
  // border column stays hidden and, as long as equal values are ticked, follows the cells'.
  dialog.Label6->hide();
  for (QSpinBox* border : {dialog.seLeft, dialog.seRight})
  {
    border->hide();
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->buddy() == border)
        label->hide();
  }
  dialog.SetSpacing(FCellSpacing, FCellSpacing, FCellSpacing, FCellSpacing);
  dialog.adjustSize();
  if (dialog.ShowParentModal() != IDOK)
    return;
  int borderH, cellH, cellV, borderV;
  bool borderHSet, cellHSet, cellVSet, borderVSet;
  dialog.GetSpacing(borderH, cellH, cellV, borderV, borderHSet, cellHSet, cellVSet, borderVSet);
  // The one spacing: the field that was changed, the horizontal one when both were.
  if (cellHSet && (cellH != FCellSpacing || !cellVSet))
    FCellSpacing = cellH;
  else if (cellVSet)
    FCellSpacing = cellV;
  UpdateCellBorderControls();
}

// Writes the choices to the table, then to the selected cells, then to the edge cells. The cursor
// should still hold the selection given to SetTable, since the cell controls were filled from it.
void TfrmRVItemProp::GetTable(QTextTable& table, const QTextCursor& cursor) const
{
  QTextCursor edit(table.document());
  // Joins the many format changes below into a single undo step; it must be paired with
  // endEditBlock at the end.
  edit.beginEditBlock();
  const int type = cmbTWType->currentIndex();
  SetTableWidth(table, type == 1 ? -qMin(100, FTableWidthPrc) : type == 2 ? FTableWidth : 0);
  // Read only after the width was written, so that setFormat below doesn't put back a format from
  // before it.
  QTextTableFormat format = table.format();
  format.setCellPadding(seCellHPadding->value());
  if (cmbTableColor->State() == TColorCombo::csColor)
    format.setBackground(cmbTableColor->Color());
  else if (cmbTableColor->State() == TColorCombo::csDefault)
    format.clearBackground();
  format.setHeaderRowCount(seHRC->value());
  // The border as the border dialog left it; a table whose border was not opened keeps its own.
  if (FBorderChanged)
  {
    format.setBorder(FBorderWidth);
    format.setBorderStyle(FBorderWidth > 0 ? FBorderStyle : QTextFrameFormat::BorderStyle_None);
    SetTableBorderColor(format, FBorderColor);
  }
  table.setFormat(format);
  // Cells sharing their borders are minus the width of the border they share.
  const bool bordered = format.borderStyle() != QTextFrameFormat::BorderStyle_None;
  // Uses the border just written, so a width changed in the border dialog reaches the spacing too:
  // a border of 3 gives -3, and a style of none gives -1. Spacing of 0 or more is written as it
  // is.
  SetTableCellSpacing(table, FCellSpacing < 0 ? (bordered ? -qRound(format.border()) : -1) : FCellSpacing);

  const TTableBounds bounds = TableSelectionBounds(cursor);
  if (FCells && bounds.Valid() && bounds.Table == &table)
  {
    int align = -1;
    for (int item = 0; item < 4; ++item)
      if (CellVAlignRB[item]->isChecked())
        align = item;
    // Mixed widths left alone leave each cell its own.
    const int widthType = cmbCellBWType->currentIndex();
    // Percent is stored as a negative number again: 25 percent becomes -25. For mixed widths the 0
    // here is not used, as the type is then -1.
    const int cellWidth = widthType == 1 ? -qMin(100, FCellWidthPrc) : widthType == 2 ? FCellWidth : 0;
    for (int row = bounds.TopRow; row < bounds.TopRow + bounds.RowSpan; ++row)
      for (int column = bounds.LeftColumn; column < bounds.LeftColumn + bounds.ColumnSpan; ++column)
      {
        QTextTableCell cell = table.cellAt(row, column);
        if (cell.row() != row || cell.column() != column)
          continue;
        QTextCharFormat cellFormat = cell.format();
        // An empty choice leaves every cell its own.
        if (cmbCellColor->State() == TColorCombo::csColor)
          cellFormat.setBackground(cmbCellColor->Color());
        else if (cmbCellColor->State() == TColorCombo::csDefault)
          cellFormat.clearBackground();
        if (align >= 0)
          cellFormat.setVerticalAlignment(align < 3 ? CellAlignments[align] : QTextCharFormat::AlignNormal);
        // Comes before the width, sides and border colour are set, because writing this earlier
        // copy of the format after them could undo them.
        cell.setFormat(cellFormat);
        if (widthType >= 0)
          SetCellBestWidth(table, cell, cellWidth);
        // A side the cells did not agree on stays as each cell has it.
        std::array<bool, 4> sides = CellVisibleSides(cell);
        for (size_t side = 0; side < 4; ++side)
          if (FCellSidesDefined[side])
            sides[side] = FCellSides[side];
        SetCellVisibleSides(cell, sides);
        // The automatic colour is none of the cell's own: it follows the table's.
        if (!cmbCellBorderColor->isHidden() && cmbCellBorderColor->State() != TColorCombo::csEmpty)
          SetCellBorderColor(cell, cmbCellBorderColor->State() == TColorCombo::csColor ? cmbCellBorderColor->Color()
                                                                                      : QColor());
      }
  }
  // The table's sides chosen go to its edge cells; a grey side leaves each cell its own.
  if (FTableSidesChanged && !btnTableVisibleBorders->isHidden())
    ForEachEdgeSide(table, [this](QTextTableCell& cell, size_t side) {
      if (!FTableSidesDefined[side])
        return;
      std::array<bool, 4> sides = CellVisibleSides(cell);
      sides[side] = FTableSides[side];
      SetCellVisibleSides(cell, sides);
    });
  edit.endEditBlock();
}
