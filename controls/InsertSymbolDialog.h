#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QWidget>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

// The characters of a range of code points, 28 a row, for the symbol grid. Cells past the
// range's end are empty, and cells of code points that are no characters of their own (the
// surrogate halves, U+FFFE and U+FFFF) are disabled: alone they would make a tab's text
// invalid UTF-8.
class TSymbolModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  static constexpr int Columns = 28;
  using QAbstractTableModel::QAbstractTableModel;

  void SetRange(int offset, int endPos);
  int Offset() const { return FOffset; }
  int EndPos() const { return FEndPos; }
  // The code point of a cell; -1 past the range's end.
  int CodeAt(int row, int column) const;
  // Whether a code point may be chosen on its own.
  static bool IsChoosable(int code);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  int FOffset = 0x20;
  int FEndPos = 0xFFFF;
};

// The magnifier over the selected cell: its character enlarged, the clicks going through to the
// grid below.
class TZoomPanel : public QWidget
{
  Q_OBJECT

public:
  explicit TZoomPanel(QWidget* parent);
  QString TextW;
  QString FontName;
  int DefWidth = 0;

protected:
  void paintEvent(QPaintEvent* event) override;
};

// One Unicode character picked from a grid in a chosen font, optionally within one of 19
// blocks; the magnifier shows the selected character once the grid has had the focus.
class TfrmRVInsertSymbol : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TfrmRVInsertSymbol(QWidget* owner);

  // The block table: first and last code of each entry, entry 0 being every character.
  struct TBlock
  {
    int First, Last;
  };
  static const TBlock Blocks[20];

  // The font to show (the first font when the name is none the list knows); no cell selected.
  void Init(const QString& fontName);
  // The selected character (0 when none may be chosen) and the grid's font.
  int SelectedCode() const;
  QString FontName() const { return FFontName; }
  // Shows the entries' ranges: the block at table index.
  void SelectBlock(int tableIndex);

  QFontComboBox* cmbFont;
  QCheckBox* AlwaysFontCB;
  QLabel* lblBlock;
  QListWidget* cmbBlock;
  QTableView* dg;
  TSymbolModel* Model;
  QLabel* Label1;
  TZoomPanel* Panel;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void FontChanged();
  void BlockChanged();
  // The label, the OK button and the magnifier follow the selected cell.
  void SelectionChanged();
  void UpdateFontHeight();

  QString FFontName;
  bool FSelected = false;
  int FFontHeight = 12;
};

// The font the dialog starts with after its box was ticked; empty when it was not. For the run.
QString& SymbolFontName();

// Lets the user pick a character. On OK, character is the code point chosen and fontName the
// grid's font, and the answer is true; fontName is the font to start with. With chooseOnly the
// OK button says so (a bullet character is chosen rather than inserted).
bool ShowSymbolDialog(QWidget* owner, QString& fontName, int& character, bool chooseOnly);
