/*
 * Decides which contacts the view shows. Prepare turns the group, the search text and the account
 * into kept state; Visible then tests one contact against that state and the filter switches, and
 * stops at the first test that fails. The search runs on upper-cased texts kept per contact, so
 * that a longer or changed search text does not gather them again. These texts belong to one find
 * field and are dropped when another is chosen.
 */
#include "app/contacts/ContactsFilter.h"

#include "foundation/core/LangTexts.h"
#include "foundation/text/TagFilter.h"
#include "model/items/ItemAccess.h"
#include "model/types/ContactContents.h"
#include "model/types/ContactGroup.h"
#include "model/views/ContactView.h"

namespace
{
constexpr int StatusNamesText = /*lang*/ 239;
constexpr int AttachmentsText = /*lang*/ 2304;
const QString TagsFieldName = QString::number(TContactView::TagsField);
}

TContactsFilter::TContactsFilter(TContactView& View) : FView(View) {}

void TContactsFilter::Prepare(TContactGroup* Group, const QString& SearchText, int32_t idAccount)
{
  // Kept apart from the member set, because an empty group must show no contact while no group at
  // all restricts nothing.
  FHasGroup = Group != nullptr;
  FMembers.clear();
  if (Group)
    for (const QString& ID : Group->GetLoadedContacts())
      FMembers.insert(ID);
  FidAccount = idAccount;
  FHasSearch = !SearchText.trimmed().isEmpty();
  FQuery = FHasSearch ? TFindQuery(PrepareFindText(SearchText)) : TFindQuery();
  if (FTextsField != FindFieldID())
  {
    FTexts.clear();
    FTextsField = FindFieldID();
  }
}

bool TContactsFilter::Visible(TContact& Contact, int32_t ExceptField)
{
  if (HidePrivate && Contact.GetStatus() == isPrivate)
    return false;
  if (!QFPass(Contact))
    return false;
  if (FHasGroup && !FMembers.contains(QString::number(Contact.GetidItem())))
    return false;
  if (FidAccount != 0 && Contact.GetidAccount() != FidAccount)
    return false;
  if (FHasSearch && !FQuery.Matches([&](const QString& Term) { return Find(Contact, Term); }))
    return false;
  return !Filters || InFilters(Contact, ExceptField);
}

bool TContactsFilter::IsContactVisible(TContact& Contact, TContactGroup* Group, int32_t ExceptField,
                                       const QString& SearchText, int32_t idAccount)
{
  // Rebuilds the member set and the query on each call; for a whole list, call Prepare once and
  // then Visible for each contact.
  Prepare(Group, SearchText, idAccount);
  return Visible(Contact, ExceptField);
}

bool TContactsFilter::QFPass(TContact& Contact) const
{
  // A switch that is off lets the contact pass; those that are on must all be met. With QFTags and
  // QFPhones on, a contact with a tag but no phone fails.
  return (!QFTags || !Contact.GetTags().isEmpty()) && (!QFAttachment || !Contact.GetAttachmentNames().isEmpty()) &&
         (!QFPhones || HasPhone(Contact)) && (!QFEMails || HasEMail(Contact)) && (!QFAddresses || HasAddress(Contact));
}

bool TContactsFilter::InFilters(TContact& Contact, int32_t ExceptField) const
{
  if (!Filters)
    return true;
  const QString Except = QString::number(ExceptField);
  for (const QString& Line : *Filters)
  {
    // Only the first equals sign splits, so a value may contain more. A plain line hides its
    // value: 5=Rome hides the contacts whose field 5 reads Rome. Once field 5 also has an include
    // line, Rome is the one value shown.
    const qsizetype Eq = Line.indexOf(u'=');
    const QString Name = Eq < 0 ? Line : Line.left(Eq);
    const QString Value = Eq < 0 ? QString() : Line.mid(Eq + 1);
    if (Name == Except || Name == TagsFieldName || Value == AndValue)
      continue;
    // A field with an include line shows only its listed values, so that line alone, listing
    // none, shows nothing; its value lines are tested through it.
    if (Value == IncludeValue)
    {
      if (!Filters->contains(Name + u'=' + StringForFilter(Contact, Name.toInt())))
        return false;
    }
    else if (!Filters->contains(Name + u'=' + IncludeValue) && Value == StringForFilter(Contact, Name.toInt()))
      return false;
  }
  // The loop skips the tag lines because a contact can have several tags; they are tested together
  // here, unless tags are the excepted field.
  return ExceptField == TContactView::TagsField || TagsInFilter(Contact.GetTags(), TagsFieldName, *Filters);
}

QString TContactsFilter::StringForFilter(TContact& Contact, int32_t idField) const
{
  switch (idField)
  {
  // A status beyond the listed names gives an empty text instead of reading past the list.
  case TContactView::StatusField: return GetLangStr(StatusNamesText).split(u'|').value(Contact.GetStatus());
  case TContactView::AttachmentsField:
    return Contact.GetAttachmentNames().isEmpty() ? QString() : GetLangStr(AttachmentsText);
  case TContactView::NotesField:
  {
    // Line breaks become spaces so that the value fits on one filter line; a CR LF pair leaves two
    // spaces.
    QString Text = FView.GetFieldText(Contact, idField, false);
    Text.replace(u'\r', u' ');
    Text.replace(u'\n', u' ');
    return Text;
  }
  default: return FView.GetFieldText(Contact, idField, false);
  }
}

int32_t TContactsFilter::FindFieldID() const
{
  // Zero or more is a field ID itself; negative values count menu entries from -1. With the
  // columns status, name, attachments and mail, -2 starts Entry at 1: name lowers it to 0 and mail
  // is returned. An entry past the last column gives -1.
  if (FindField >= 0)
    return FindField;
  // The find menu lists the columns but the status and the attachments.
  int Entry = -FindField - 1;
  for (int Column = 0; Column < FView.GetColumnCount(); ++Column)
  {
    const int32_t idField = FView.GetFieldID(Column);
    if (idField == TContactView::StatusField || idField == TContactView::AttachmentsField)
      continue;
    if (Entry-- == 0)
      return idField;
  }
  return -1;
}

void TContactsFilter::KeepText(TContact& Contact)
{
  TextOf(Contact);
}

// The reference points into FTexts, so use it before the next insertion or clearing.
const QString& TContactsFilter::TextOf(TContact& Contact)
{
  if (FTextsField != FindFieldID())
  {
    FTexts.clear();
    FTextsField = FindFieldID();
  }
  // One look-up for a kept text: a find tests every contact of the list against it.
  auto Kept = FTexts.constFind(&Contact);
  if (Kept != FTexts.constEnd())
    return *Kept;
  const int32_t idField = FTextsField;
  QString Text;
  if (idField == 0)
    Text = Contact.GetFullText();
  else if (idField > 0)
    Text = FView.GetFieldText(Contact, idField, false);
  // A negative field keeps an empty text. Because the text is upper-cased and Find compares
  // exactly, search terms must come in upper case.
  return *FTexts.insert(&Contact, Text.toUpper());
}

bool TContactsFilter::Find(TContact& Contact, const QString& Term)
{
  return TextOf(Contact).contains(Term);
}
