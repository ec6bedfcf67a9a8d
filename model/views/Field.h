#pragma once

#include <QString>
#include <cstdint>

#include "model/items/ObjectList.h"

class TFbSQL;
class TFieldList;
class TView;

// A field id or other whole number of a layout or sort-key text: an optional sign and decimal
// digits, blanks around allowed; anything else raises EConvertError.
int32_t StrToInt(const QString& Text);

// One column of a list view: the field id it shows, whether it is shown, its width in pixels
// and its position. Columns are stored per database user, view (the table id) and parent in
// the table Fields, read and written through FieldEditView (the connected user's rows); the
// rows of user -1 under parent 0 are the default layouts new vaults get.
class TField
{
public:
  // Modified and visible, width and position 0, parent 0.
  explicit TField(TFieldList* List);

  // FName when set, else the view's caption of the field id.
  QString GetName() const;
  bool GetVisible() const { return FVisible; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetIndex() const { return FIndex; }
  // A different value is kept and flags the column modified; an equal one changes nothing.
  void SetVisible(bool Value);
  void SetWidth(int32_t Value);
  void SetIndex(int32_t Value);

  // One row of the layout select: field id, visible, width, position, default visible,
  // default width, parent. A null visible or width takes the default; a null position reads
  // as -1. The column is not modified afterwards.
  void LoadFromSQL(TFbSQL& Row);
  // Binds P0 visible, P1 width, P2 position, P3 field id, P4 the view's current parent (not
  // the row's), P5 the table id; executes; clears the modified flag.
  void StoreToSQL(TFbSQL& Statement);
  // Inside the list's write transaction: nothing unless modified; else updates the row of the
  // view's current parent, inserting it when there was none, so a layout read from the
  // defaults or from parent 0 is written under the current parent the first time it changes
  // there.
  void Store();

  TFieldList* FList;
  bool FModified = true;
  int32_t FidField = 0;
  int64_t FidParent = 0;  // of the row the column was read from; 0 for a default row
  bool FVisible = true;
  int32_t FWidth = 0;
  int32_t FIndex = 0;  // -1 when the stored row has none
  QString FName;
};

// The columns of one list view, which owns the list; the table id of every column row is the
// view's id.
class TFieldList : public TObjectList<TField>
{
public:
  explicit TFieldList(TView* View);

  // Replaces the columns with the layout of the view's current parent: for the pseudo-parents
  // of the factory layout (-9999, -9998) the defaults alone; for parent 0 the user's parent-0
  // layout over the defaults; for any other parent the rows stored for it, completed by the
  // parent-0 layout for the fields it has no row for.
  void Load();
  // Every modified column in one write transaction; no statement when none is modified.
  void Store();
  // Deletes the user's rows of the current parent, then loads.
  void Reset();
  // Deletes the user's row of the column at Index under the current parent; the column leaves
  // the list only when a row went.
  void DeleteField(int Index);

  bool GetModified() const;
  // Searched from the last column; -1 when none. The caption search is exact, letter case
  // included.
  int IndexOfField(int32_t ID) const;
  int IndexOfField(const QString& Caption) const;
  TField* FindField(int32_t ID) const;
  TField* AddNew();
  TField* InsertNew(int Index);
  // Applies a layout given as "id=value,id=value,…": each pair naming a column makes it
  // visible when the value is positive, gives it the value's absolute as width (at most what
  // the width column holds) and the next position from 0; pairs naming no column are skipped
  // and take no position; columns not named keep their settings. A pair that is not two
  // decimal integers raises EConvertError, the pairs before it applied.
  void LoadFromStr(const QString& Text);

  TView* FView;
  int32_t FidTable;
};
