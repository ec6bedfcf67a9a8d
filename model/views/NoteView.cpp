#include "model/views/NoteView.h"

#include "foundation/settings/LangStr.h"
#include "model/types/Note.h"

TNoteView::TNoteView(TDB& DB, bool Deleted) : TTreeView(DB, ViewID), FNotes(std::make_unique<TNoteList>(DB, Deleted))
{
  FDefSortField = 3;
}

TNoteView::~TNoteView() = default;

QString TNoteView::GetFieldName(int32_t idField) const
{
  switch (idField)
  {
  case 501: return GetLangStr(2800);
  case 506: return GetLangStr(1902);
  case 511: return GetLangStr(2810);
  case 513: return GetLangStr(2801);
  case 514: return GetLangStr(406);
  case 520: return GetLangStr(225);
  }
  return QString();
}

TZELKItemList& TNoteView::GetDataList()
{
  return *FNotes;
}
