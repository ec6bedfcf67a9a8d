/*
 * Narrows the list by the values of single columns. A filter is kept as text lines of field id,
 * "=" and value, and each line names a value that was left unselected. ShowFilterWindow collects a
 * column's values and opens the pop-up, whose Closed signal leads to FilterFormClose; on OK that
 * replaces the column's lines, saves them for the selected group and updates the list. In
 * FFilter.Filters no value at all means filtering is off, while an empty list means it is on with
 * nothing excluded.
 */
#include "app/contacts/ContactsForm.h"

#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "model/items/Template.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "relations/columns/FilterForm.h"

#include <QAction>
#include <QHeaderView>
#include <QSet>
#include <algorithm>

// The column filters: the Filter command, the pop-up of one column's values and what its OK
// leaves in the focused group's saved filter.

namespace
{
constexpr int EmptyValueText = /*lang*/ 1981;
constexpr int32_t CreatedField = 93;
constexpr int32_t LastChangedField = 94;
constexpr int32_t TagsField = 95;
}

void TContactsForm::StoreGroupFilter(const QString& Lines)
{
  TTemplate* Saved = FSavedFilters->FindTemplate(QString::number(GetSelectedGroupID()), true);
  Saved->SetType(ttContactsFilter);
  Saved->FText.SetText(Lines);
  Saved->Store(false);
}

TFilterForm* TContactsForm::FilterPopup() const
{
  return static_cast<TFilterForm*>(FFilterForm.data());
}

void TContactsForm::FilterExecute()
{
  FlushPreview();
  StoreColumns();
  if (FFilter.Filters)
  {
    // Switching the filter off deletes the saved filters of all groups, not just that of the
    // selected one.
    FFilter.Filters.reset();
    FSavedFilters->DeleteAllTemplates();
  }
  else
  {
    FFilter.Filters = QStringList();
    StoreGroupFilter(QString());
  }
  FilterAction->setChecked(FFilter.Filters.has_value());
  FCurCustTemplateID = 0;
  ContactsVT->header()->viewport()->update();
  UpdateContacts(GetContactsSelection(false), false);
}

void TContactsForm::ShowFilterWindow(int32_t idField)
{
  if (TFilterForm* Open = FilterPopup())
    Open->close();
  auto* Popup = new TFilterForm(this);
  // The pop-up deletes itself once closed, so nothing may hold on to its pointer beyond the Closed
  // signal.
  Popup->setAttribute(Qt::WA_DeleteOnClose);
  FFilterForm = Popup;
  connect(Popup, &TFilterForm::Closed, this, [this, Popup](int Result) { FilterFormClose(*Popup, Result); });
  Popup->FFieldID = idField;
  const int Column = FContView->FindFieldColumn(idField);
  const TContactFieldList& Fields = Contacts().GetFields();
  const int Index = Fields.IndexOfField(idField, true);
  Popup->Dates = idField == CreatedField || idField == LastChangedField ||
                 (Index >= 0 && Fields.Items(Index)->GetType() == ftDate);
  Popup->AndVisible = idField == TagsField;

  // The values of the contacts the list would show without this column's filter.
  QSet<QString> Seen;
  bool Empty = false;
  const auto Add = [&](const QString& Value) {
    if (Value.isEmpty())
      Empty = true;
    else if (!Seen.contains(Value))
    {
      Seen.insert(Value);
      Popup->FVariants << Value;
    }
  };
  TContactList& List = ShownContactList();
  TContactGroup* Group = IsCollAdrActive() ? nullptr : GetSelectedGroup();
  // Sets the filter up for this group, search text and account, so it has to come before the loop
  // asks Visible.
  FFilter.Prepare(Group, SearchText(), IsCollAdrActive() ? 0 : GetSelectedidAccount());
  for (int I = 0; I < List.Count(); ++I)
  {
    TContact& Contact = *List.Items(I);
    if (!FFilter.Visible(Contact, idField))
      continue;
    if (idField == TagsField)
    {
      // Each tag is an entry of its own: "work, family" adds "work" and "family". A contact
      // without tags counts towards the empty entry.
      const QString Tags = Contact.GetTags();
      if (Tags.trimmed().isEmpty())
        Empty = true;
      for (const QString& Tag : Tags.split(u',', Qt::SkipEmptyParts))
        Add(Tag.trimmed());
    }
    else
      Add(FFilter.StringForFilter(Contact, idField));
  }
  if (Empty)
    Popup->FVariants << GetLangStr(EmptyValueText);

  // This column's lines of the filter, the empty entry as its text.
  QStringList Previous;
  // The "=" is part of the prefix; without it, field 9 would also match the lines of field 93.
  const QString Name = QString::number(idField) + u'=';
  for (const QString& Line : FFilter.Filters.value_or(QStringList()))
    if (Line.startsWith(Name))
    {
      const QString Value = Line.mid(Name.size());
      Previous << (Value.isEmpty() ? GetLangStr(EmptyValueText) : Value);
    }
  Popup->SetPreviousFilter(Previous);
  Popup->Loaded();

  // Right-aligned with the column, just under the header.
  QPoint Place(0, 0);
  if (Column >= 0)
  {
    const QHeaderView& Header = *ContactsVT->header();
    const int Right = Header.sectionViewportPosition(Column) + Header.sectionSize(Column);
    Place = ContactsVT->viewport()->mapToGlobal(QPoint(Right - Popup->width(), 0));
    const QPoint ListLeft = ContactsVT->viewport()->mapToGlobal(QPoint(0, 0));
    // The condition comes down to Right > 0, a column whose right edge is still in view. With
    // Right at 100 and a pop-up 250 wide, the left edge would be at -150 and is moved to the
    // list's own left edge.
    if (Right - Popup->width() > -Popup->width())
      Place.setX(std::max(Place.x(), ListLeft.x()));
  }
  Popup->move(Place.x(), Place.y() - 1);
  Popup->show();
}

void TContactsForm::FilterFormClose(TFilterForm& Popup, int Result)
{
  FLastFilterFieldID = Popup.FFieldID;
  // A newer pop-up may have taken this one's place already, and its pointer must survive.
  if (FFilterForm == &Popup)
    FFilterForm = nullptr;
  FFilterClosed.start();
  if (Result != TFilterForm::mrOK)
    return;
  QStringList Lines = FFilter.Filters.value_or(QStringList());
  const QString Name = QString::number(Popup.FFieldID) + u'=';
  // Only this column's lines go, so the filters of the other columns stay as they are.
  Lines.erase(std::remove_if(Lines.begin(), Lines.end(), [&Name](const QString& Line) { return Line.startsWith(Name); }),
              Lines.end());
  const QString Empty = GetLangStr(EmptyValueText);
  // The reverse of what ShowFilterWindow does: the empty entry's text is saved as nothing after
  // the "=", which keeps the saved filter independent of the language.
  for (const QString& Value : Popup.FNotSelected)
    Lines << Name + (Value == Empty ? QString() : Value);
  FFilter.Filters = Lines;
  FilterAction->setChecked(true);
  StoreGroupFilter(Lines.join(u'\n'));
  ContactsVT->header()->viewport()->update();
  UpdateContacts(GetContactsSelection(false), false);
}
