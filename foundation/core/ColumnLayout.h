#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The columns and sort keys of one list on screen as the list controls read and change them.
// The model's list view (TView) implements it; foundation/ui's tree helpers take it, as the
// controls cannot know the model.
//
// Columns are numbered in the order of the layout's fields; each shows one field id. A sort key
// is a signed field id, negative for descending; the first key is the main one.
class IColumnLayout
{
public:
  virtual ~IColumnLayout() = default;

  virtual int GetColumnCount() const = 0;
  // The field id of the column at Index; 0 outside the columns.
  virtual int32_t GetFieldID(int Index) const = 0;
  // The column that shows the field id, -1 when none does.
  virtual int FindFieldColumn(int32_t idField) const = 0;
  virtual QString GetFieldName(int32_t idField) const = 0;
  virtual bool GetColumnVisible(int Index) const = 0;
  virtual int32_t GetColumnWidth(int Index) const = 0;
  // The column's position on screen.
  virtual int32_t GetColumnPosition(int Index) const = 0;
  virtual void SetColumnVisible(int Index, bool Value) = 0;
  virtual void SetColumnWidth(int Index, int32_t Value) = 0;
  virtual void SetColumnPosition(int Index, int32_t Value) = 0;

  // The main sort key, or the default sort field when there is none.
  virtual int32_t GetSortField() const = 0;
  // Nothing when Value is the main key already; the default sort field empties the keys, any
  // other value becomes the single key.
  virtual void SetSortField(int32_t Value) = 0;
  // A click with Ctrl: the key of that field (either sign) flips its sign; else, when the last
  // key is that field, it flips; else the field joins as the least significant key, ascending.
  virtual void AddSortFiled(int32_t idField) = 0;
  // The sort keys as texts, the main one first.
  virtual const QStringList& GetSortFields() const = 0;

  // "field id=width" entries the controls keep while they fit columns into a control.
  virtual QStringList& GetPersistentWidths() = 0;

  // Reads the layout stored for the parent; writes the layout.
  virtual void Load(int64_t idParent) = 0;
  virtual void Store() = 0;
};
