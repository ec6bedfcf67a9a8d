#pragma once

#include <QString>
#include <cstdint>

#include "model/views/View.h"

// The model of a search result: full items of any kind that the caller holds and sorts
// itself with CompareItem; the view has no list of its own. View id 10.
class TSearchView : public TView
{
public:
  static constexpr int32_t ViewID = 10;
  static constexpr int32_t KindField = 1001;
  static constexpr int32_t TitleField = 1002;
  static constexpr int32_t CreatedField = 1003;
  static constexpr int32_t LocationField = 1004;
  static constexpr int32_t CategoryField = 1005;
  static constexpr int32_t AttachmentsField = 1006;
  static constexpr int32_t LastChangedField = 1008;
  static constexpr int32_t TagsField = 1010;
  static constexpr int32_t NotesField = 1099;

  explicit TSearchView(TDB& DB);

  QString GetFieldName(int32_t idField) const override;
  // The same caption, for callers.
  QString GetName(int32_t idField) const { return GetFieldName(idField); }
  // The caller's list is no part of the view: not to be called.
  TZELKItemList& GetDataList() override;
  // 0 when either is missing; by each sort key (negative: descending), then by title and
  // creation.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
};

// The texts of a search result row, for an item of any kind (by the type in its id).
// Its notes as one plain line of at most 255 characters.
QString ItemNotes(TZELKItem& Item);
// A tag text as one plain line: trimmed, line breaks and tabs as blanks, cut to 255 characters
// with "..." at the end.
QString Linearize(const QString& Text);
QString ItemSubj(TZELKItem& Item);
// A note's path; empty for kinds without a location.
QString ItemLocation(TZELKItem& Item);
// Empty for kinds without a category.
QString ItemCategory(TZELKItem& Item);
