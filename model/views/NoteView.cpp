/*
 * Couples the tree view to a list of notes. The constructor creates the list for live or trashed
 * notes, GetDataList hands it to the base class, and GetFieldName maps a column id to a language
 * text.
 */
#include "model/views/NoteView.h"

#include "foundation/settings/LangStr.h"
#include "model/types/Note.h"

namespace
{
// Column captions.
constexpr int KindText = /*lang*/ 2800;
constexpr int TitleText = /*lang*/ 1902;
constexpr int FolderText = /*lang*/ 2810;
constexpr int CreatedText = /*lang*/ 2801;
constexpr int LastChangedText = /*lang*/ 406;
constexpr int TagsText = /*lang*/ 225;
}

TNoteView::TNoteView(TDB& DB, bool Deleted) : TTreeView(DB, ViewID), FNotes(std::make_unique<TNoteList>(DB, Deleted))
{
  FDefSortField = 3;
}

TNoteView::~TNoteView() = default;

QString TNoteView::GetFieldName(int32_t idField) const
{
  switch (idField)
  {
  case 501: return GetLangStr(KindText);
  case 506: return GetLangStr(TitleText);
  case 511: return GetLangStr(FolderText);
  case 513: return GetLangStr(CreatedText);
  case 514: return GetLangStr(LastChangedText);
  case 520: return GetLangStr(TagsText);
  }
  return QString();
}

TZELKItemList& TNoteView::GetDataList()
{
  // The view owns the list, so the reference is valid only while the view lives.
  return *FNotes;
}
