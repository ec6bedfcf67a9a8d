#pragma once

#include "model/types/BaseField.h"

#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDB;
class TDateFieldFrame;
class TTagEditFrame;

// A two-column grid of an item's fields: the name at the left, the value at the right, a row per
// field and a last row for the groups. An address block is one tall row holding a grid of its
// parts. Each kind of field has its own control floating over its value cell (a date's calendar
// and reminder strip, a choice list, a check box, a dial button, a check list's button, the
// formatted-text editor of a text row made when the row is selected); a control shows only while
// its row is in view. The host fills the rows and reacts to the signals: the grid keeps the texts
// and never writes an item itself.
class TFieldsGrid : public QTableWidget
{
  Q_OBJECT

public:
  // One part of an address block.
  struct TPart
  {
    int32_t idField = 0;
    QString Name;  // without the block's name
    QString Value;
  };

  explicit TFieldsGrid(QWidget* parent = nullptr);
  ~TFieldsGrid() override;

  // The vault and the item the date frames read and keep their reminders for (none: calendars
  // alone); the date frames' controls and the others are disabled while the item is read-only.
  void SetItem(TDB* DB, int64_t idItem, bool ItemReadOnly);
  // Typing into the grid and its controls are off (the editor's read-only box or lock); texts
  // stay selectable.
  void SetReadOnly(bool Value);
  bool ReadOnly() const { return FReadOnly; }

  // Rows. A field row at the position given (-1: before the groups row); its value as tag text
  // for text and internet fields, the shown text for the others. ValueTexts are the choices of a
  // list, a check list or a yes/no field.
  int InsertFieldRow(int At, int32_t idField, const QString& Name, TFieldType Kind, const QStringList& ValueTexts,
                     const QString& Value);
  int InsertAddressRow(int At, int32_t idBlock, const QString& BlockName, const std::vector<TPart>& Parts);
  // Rebuilds an existing row for another field (the row's control is made again).
  void SetFieldRow(int Row, int32_t idField, const QString& Name, TFieldType Kind, const QStringList& ValueTexts,
                   const QString& Value);
  void SetAddressRow(int Row, int32_t idBlock, const QString& BlockName, const std::vector<TPart>& Parts);
  void SetGroupsRow(const QString& Title, const QString& Names);
  void RemoveFieldRow(int Row);
  void ClearRows();
  // The rows above the groups row.
  int FieldRowCount() const;
  // The height of a one-line row.
  int DefaultRowHeight() const;
  int GroupsRow() const { return FGroupsRow ? rowCount() - 1 : -1; }
  int32_t RowField(int Row) const;
  TFieldType RowKind(int Row) const;
  int RowOfField(int32_t idField) const;
  // The row of an address block holding that part, -1.
  int RowOfPart(int32_t idPart) const;

  // Values; setting one fires no signal.
  QString Value(int Row) const;
  void SetValue(int Row, const QString& Value);
  QString PartValue(int32_t idPart) const;
  void SetPartValue(int32_t idPart, const QString& Value);
  void SetRowName(int Row, const QString& Name);

  // The controls of a row, null when it has none of that kind.
  TDateFieldFrame* DateFrame(int Row) const;
  QComboBox* Combo(int Row) const;
  QCheckBox* CheckBox(int Row) const;
  QPushButton* DialButton(int Row) const;
  QPushButton* CheckListButton(int Row) const;
  QTableWidget* Parts(int Row) const;
  QPushButton* MapButton(int Row) const;
  TTagEditFrame* Overlay(int Row) const;

  // The grey texts an empty name or value of a field row shows while it is not the focused
  // grid's current cell (none for a check list); empty: none.
  void SetPlaceholders(const QString& Name, const QString& Value);
  QString Placeholder(int Row, int Column) const;
  // Column 0 as wide as its widest name plus 40, column 1 the rest.
  void SetWidths();
  // The row buttons by the current row: delete not for the fixed fields, up below the first
  // row, down above the last field row.
  void UpdateAllFieldsButtons();
  // Places every control over its cell, each shown only while its row is in view.
  void PlaceControls();
  // The formatted-text editor over a text or internet row; FlushTEFs lets go of every other row's.
  void CreateTEFForRow(int Row);
  void FlushTEFs(int KeepRow);
  // The link under a point of a cell, '' for none.
  QString GetLinkURL(int Column, int Row, const QPoint& Pos) const;
  // The check-list dialog over a check-list row, the field's items offered under its name; true
  // when the user changed the row's ticked items.
  bool EditCheckListRow(int Row, const QString& Name, const QStringList& Items);
  // Exchanges a row with the next or previous one (Step -1 or 1) and selects it.
  void MoveRow(int Row, int Step);
  // The in-place editor of a date or phone row while it is open.
  QLineEdit* InplaceEditor() const;
  // The text of the hint under a date row: the date format.
  static QString DateHint();

  QWidget* FieldsBtnPan;
  QToolButton* MoveUpBtn;
  QToolButton* MoveDownBtn;
  QToolButton* DelFieldBtn;
  QPushButton* MembershAllBtn;

  // The fields whose definition cannot be deleted.
  static bool Undeletable(int32_t idField) { return idField == 1 || idField == 2 || idField == 21 || idField == 80; }

signals:
  // A value typed into a cell, the text editor, a part of an address, or switched by Space or a
  // click (yes/no).
  void ValueEdited(int Row, int32_t idField, const QString& Value);
  void PartEdited(int Row, int32_t idPart, const QString& Value);
  // A date picked in a row's calendar, already written into the cell.
  void DatePicked(int Row, int32_t idField);
  void ReminderChanged(int Row, int32_t idField);
  // A choice or a check box changed.
  void ControlChanged(int Row, int32_t idField);
  void DialClicked(int Row, int32_t idField);
  void MapClicked(int Row, int32_t idBlock);
  void CheckListClicked(int Row, int32_t idField);
  void DeleteFieldClicked(int Row, int32_t idField);
  // Two rows exchanged their places by the row buttons.
  void RowsMoved(int Row, int Other);
  // Tab past the last row with nothing to take it, Shift+Tab before the first.
  void TabPastEnd(bool Backward);
  // A tag ("#" and a word) typed into a row's formatted-text editor, without its "#".
  void TagTyped(const QString& Tag);
  // A link in the cell of Row clicked, or its whole value double-clicked.
  void LinkClicked(const QString& Url, int Row);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // A field row dragged by its name to another field row moves there, step by step, as the
  // row buttons move it; never onto the groups row, and not while the grid is read-only.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

private:
  friend class TFieldsGridDelegate;
  struct TRow
  {
    int32_t idField = 0;
    TFieldType Kind = ftText;
    QStringList ValueTexts;
    QPointer<QWidget> Control;
    QPointer<QPushButton> MapBtn;
    QPointer<TTagEditFrame> Overlay;
  };

  void BuildRow(int Row, int32_t idField, const QString& Name, TFieldType Kind, const QStringList& ValueTexts,
                const QString& Value, const std::vector<TPart>* Parts);
  void FreeControls(TRow& Row);
  QWidget* MakeControl(int Row, TRow& Info, const QString& Value, const std::vector<TPart>* Parts);
  QTableWidget* MakeParts(TRow& Info, const std::vector<TPart>& Parts);
  QPushButton* RowButton(const QString& Name, QChar Glyph, int32_t idField);
  void UpdateRowHeight(int Row);
  bool RowInView(int Row) const;
  void SelectRow(int Row);
  void OnCurrentChanged(int Row, int Previous);
  // Space or a click on a yes/no or check-box row.
  void SwitchRow(int Row);
  bool IsEditingRow(int Row) const;
  void StartEditing();
  void CloseEditor();
  // Tab and Shift+Tab: the next or previous row, past the ends the window's next control.
  void TabKey(bool next);
  void CellEdited(int Row, const QString& Text);
  bool PartsKey(QTableWidget& Parts, QKeyEvent& Key);
  bool OverlayKey(int Row, int& Key, Qt::KeyboardModifiers Shift);
  void LeaveForRow(int Row);
  int PartsOwner(const QObject* Parts) const;
  QString RowLinkText(int Row) const;

  std::vector<TRow> FRows;
  bool FGroupsRow = false;
  QString FNamePlaceholder;
  QString FValuePlaceholder;
  bool FReadOnly = false;
  bool FItemReadOnly = false;
  bool FSetting = false;
  // The row pressed on by its name, and whether it is being dragged.
  int FDragRow = -1;
  QPoint FDragStart;
  bool FDragging = false;
  TDB* FDB = nullptr;
  int64_t FidItem = 0;
  int FEditorRow = -1;
  QPointer<QLineEdit> FEditor;
};
