#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QColor>
#include <QImage>
#include <QTextFrameFormat>
#include <QSize>
#include <QString>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTextCursor;
class QTextTable;
class QTextTableCell;
class TColorCombo;

// The properties of an item of a note's page: a picture (the picture itself, replaced or saved,
// and its size in pixels or per cent of its own, kept in proportion) or a table (its width,
// padding and colour, and the selected cells' colour and vertical alignment). Nothing changes
// until OK; the caller writes the result back as one step to undo.
class TfrmRVItemProp : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TfrmRVItemProp(QWidget* owner);

  // A picture of its own size natural, shown at width × height (0: its own size); bitmap: a
  // picture without an alpha channel of its own, which alone may be made transparent.
  void SetGraphic(const QImage& picture, int width, int height, bool bitmap);
  // The width and height to store (0: the picture's own), and the picture loaded in place of
  // the item's, null when the item keeps its own.
  int ImageWidthResult() const;
  int ImageHeightResult() const;
  const QImage& NewImage() const { return FNewImage; }
  // The new picture as it is stored: a bitmap made transparent when that is ticked.
  QImage ResultImage() const;
  QString ImageFileName() const { return FImageFileName; }
  // The picture's own size shown.
  QSize NaturalSize() const { return QSize(FImageWidth, FImageHeight); }
  // Loads a picture file in place of the shown one (the replace button asks for the file).
  bool LoadImage(const QString& fileName);

  // Fills the table pages from the table and, when the cursor has cells of it selected or
  // is in one, its cells page; GetTable writes them back as one step to undo.
  // laidOutWidth: the table's width on the page, which pixels start from.
  void SetTable(QTextTable& table, const QTextCursor& cursor, int laidOutWidth = 0);
  void GetTable(QTextTable& table, const QTextCursor& cursor) const;

  // Width type of the table: 0 automatic, 1 per cent, 2 pixels.
  void cmbTWTypeClick();
  // Width type of the selected cells, as the table's; -1 when they differ.
  void cmbCellBWTypeClick();

  QTabWidget* pc;
  QWidget* tsImage;
  QWidget* tsImgLayout;
  QWidget* tsTable;
  QWidget* tsCells;
  QLabel* img;
  QPushButton* btnChangeImage;
  QPushButton* btnSaveImage;
  QGroupBox* gbTransp;
  QCheckBox* cbTransp;
  QGroupBox* gbSize;
  QSpinBox* seWidth;
  QSpinBox* seHeight;
  QSpinBox* seWidthPrc;
  QSpinBox* seHeightPrc;
  QCheckBox* cbImgScaleProportionally;
  QPushButton* btnImgSizeReset;
  QLabel* lblDefSize2;
  QComboBox* cmbTWType;
  QSpinBox* seTableWidth;
  QLabel* lblTableDefWidth;
  QSpinBox* seCellHPadding;
  TColorCombo* cmbTableColor;
  QPushButton* btnTableBack;
  QSpinBox* seHRC;
  QPushButton* btnSpacing;
  QPushButton* btnTableBorder;
  QPushButton* btnTableVisibleBorders;
  QComboBox* cmbCellBWType;
  QSpinBox* seCellBestWidth;
  QLabel* lblCellDefWidth;
  TColorCombo* cmbCellColor;
  QPushButton* btnCellBack;
  QGroupBox* rgCellVAlign;
  QRadioButton* CellVAlignRB[4];
  QPushButton* btnCellVisibleBorders;
  QLabel* lblCellBorderColor;
  TColorCombo* cmbCellBorderColor;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  // Shows a width of the type (-1 mixed, 0 automatic, 1 per cent, 2 pixels) in its field.
  void ShowWidth(int type, QSpinBox* field, QLabel* automatic, int percent, int pixels);
  // The size rules, guarded so that the fields updating each other do not loop.
  void SizeChanged(bool height);
  void PercentChanged(bool height);
  void MakeProportional();
  void UpdatePercent(bool height);
  // Both sizes emptied: the picture's own size.
  void ShowOwnSize();
  void ShowNaturalSize();
  void ChangeImageClick();
  void SaveImageClick();
  // The spacing dialog, for the one spacing our tables keep between their cells.
  void SpacingClick();
  // The border dialog for the table's border: none, sunken, raised or flat, width and colour.
  void TableBorderClick();
  // The background dialog of the table or the cells, its preview in the colour given.
  void BackgroundClick(const QColor& color);
  // The cells' sides and border colour are offered only while the table has a border.
  void UpdateCellBorderControls();
  // Each outer side (0 left, 1 top, 2 right, 3 bottom) of each cell on the table's edge.
  static void ForEachEdgeSide(QTextTable& table, const std::function<void(QTextTableCell&, size_t)>& act);
  bool FUpdatingCombos = false;
  bool FLastChangedIsHeight = false;
  int FImageWidth = 0, FImageHeight = 0;
  QImage FShown;
  QImage FNewImage;
  QString FImageFileName;
  // The table's width in pixels and in per cent, kept across changes of the type.
  int FTableWidth = 0, FTableWidthPrc = 100;
  // The selected cells' width in pixels and in per cent of the table.
  int FCellWidth = 0, FCellWidthPrc = 100;
  // Pixels between the cells; negative: the cells share their borders.
  int FCellSpacing = 0;
  // The table's border: width in pixels (0 none), look and colour (invalid: automatic).
  int FBorderWidth = 0;
  QTextFrameFormat::BorderStyle FBorderStyle = QTextFrameFormat::BorderStyle_Solid;
  QColor FBorderColor;
  bool FBorderChanged = false;
  // The selected cells' sides (left, top, right, bottom) and whether they agree on each.
  std::array<bool, 4> FCellSides{true, true, true, true};
  std::array<bool, 4> FCellSidesDefined{true, true, true, true};
  // The table's sides: its edge cells' outer sides, and whether they agree on each.
  std::array<bool, 4> FTableSides{true, true, true, true};
  std::array<bool, 4> FTableSidesDefined{true, true, true, true};
  bool FTableSidesChanged = false;
  bool FCells = false;
  bool FBitmap = false;
};
