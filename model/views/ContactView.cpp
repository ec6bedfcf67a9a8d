/*
 * Supplies the contact table with captions, cell texts, row order and columns, all drawn from the
 * TContactList it owns and that list's field definitions. A sort reaches CompareItem, which passes
 * one sort key after another to CompareContact and turns to fixed tie-breakers when they all come
 * out equal. CompareContact handles the pseudo-fields by their ids and looks any other id up in
 * the definitions. Load lets the base class read the stored layout first, because the later steps
 * add to and remove from the columns it leaves in FFields.
 */
#include "model/views/ContactView.h"

#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "model/types/ContactList.h"

namespace
{
constexpr int GroupsText = /*lang*/ 220;
constexpr int PictureText = /*lang*/ 230;

// Text that gives no date becomes the default TDateTime, so contacts without a date still compare
// and end up side by side.
TDateTime DateOf(const QString& Text)
{
  return ZELKStrToDateDef(Text, DefaultFormatSettings(), TDateTime());
}
}

TContactView::TContactView(TDB& DB, int Status, bool CollectedAdr)
  : TView(DB, ViewID), FContacts(std::make_unique<TContactList>(DB, Status, CollectedAdr, false))
{
  FDefSortField = ContactField::FirstName;
}

TContactView::~TContactView() = default;

QString TContactView::GetFieldName(int32_t idField) const
{
  if (idField == PictureField)
    return GetLangStr(PictureText);
  return ItemFieldName(FContacts->GetFields(), idField, GroupsField, GroupsText);
}

TZELKItemList& TContactView::GetDataList()
{
  return *FContacts;
}

QString TContactView::GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat)
{
  (void)ExportFormat;
  return static_cast<TContact&>(Item).GetFieldByID(idField);
}

int CompareContact(TContact& A, TContact& B, int32_t K)
{
  switch (K)
  {
  case 0: return A.FIndex - B.FIndex;
  case TContactView::GroupsField: return AnsiCompareText(A.GetGroupNames(), B.GetGroupNames());
  case TContactView::StatusField: return A.GetStatus() - B.GetStatus();
  case TContactView::AttachmentsField: return AnsiCompareText(A.GetAttachmentNames(), B.GetAttachmentNames());
  case TContactView::CreatedField: return CompareDateTime(A.FCreated, B.FCreated);
  case TContactView::LastChangedField: return CompareDateTime(A.FLastChanged, B.FLastChanged);
  case TContactView::TagsField: return AnsiCompareText(A.GetTags(), B.GetTags());
  }
  const TContactFieldList& Fields = A.GetFieldDefs();
  // The definitions of A serve for both contacts. An id without a definition gives -1, which
  // leaves both texts empty: the contacts then count as equal and the next key decides.
  const int Index = Fields.IndexOfField(K, true);
  const QString TextA = Index < 0 ? QString() : A.GetField(Index);
  const QString TextB = Index < 0 ? QString() : B.GetField(Index);
  if (Index >= 0 && Fields.Items(Index)->GetType() == ftDate)
    return CompareDateTime(DateOf(TextA), DateOf(TextB));
  return AnsiCompareText(TextA, TextB);
}

int TContactView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  TContact& A = *static_cast<TContact*>(Item1);
  TContact& B = *static_cast<TContact*>(Item2);
  if (const int Result = CompareBySortKeys([&](int32_t Field) { return CompareContact(A, B, Field); }))
    return Result;
  // These run ascending even when the sort keys are descending, since no sign is applied here.
  for (int32_t Field : {ContactField::FirstName, ContactField::LastName, LastChangedField})
    if (const int Result = CompareContact(A, B, Field))
      return Result;
  return 0;
}

void TContactView::Load(int64_t idParent)
{
  TView::Load(idParent);
  const TContactFieldList& Definitions = FContacts->GetFields();
  AddColumnsOfFieldsInUse(Definitions, NotesField, NewFieldWidth,
                          [this](TField& Field) { Field.FIndex = FFields->Count(); });
  // The computed columns stay, the photo's among them, which no definition names either.
  DropColumnsOfFieldsNotInUse(Definitions, GroupsField, PictureField);
  ShowOnlyInLinksPanel({ContactField::FirstName, ContactField::LastName, ContactField::Company, LastChangedField});
}
