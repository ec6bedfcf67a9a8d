/*
 * Keeps a contact or contact group as two parallel value lists, plain and HTML, indexed by
 * position in the field list, and carries them between setters, database rows and streams. A
 * setter normalises the value, puts it in place and then lets AfterValueChange rebuild the subject
 * and note changed dates. Store works from the flags left behind: it writes the row first, then
 * the yearly events of date fields, then the picture or the group's contacts, within one
 * transaction. The picture is read from the database on first use. Group or contact is decided by
 * the list that holds the item.
 */
#include "model/types/Contact.h"

#include <QBuffer>
#include <QIODevice>
#include <QRandomGenerator>
#include <algorithm>
#include <optional>

#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/HTMLText.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "model/items/PackedFields.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/types/PassEntry.h"
#include "model/types/Category.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

namespace
{
constexpr int YesText = /*lang*/ 27;
// FieldsData holds the first bytes of the packed values, FieldsData2 the rest.
constexpr qsizetype FieldsDataBytes = 3000;
// Upper limit in bytes for one stored value; StoredValue cuts to it.
constexpr qsizetype MaxFieldBytes = 0xFFFF;
// The stock categories of birthdays and anniversaries, made again when deleted.
constexpr int32_t BirthdayCategory = 8;
constexpr int32_t AnniversaryCategory = 9;
constexpr TColor BirthdayColour = 15051605;
constexpr TColor AnniversaryColour = 13029029;

// The pieces of a check-list value that its value list knows, in the value's order.
// A check list's ticked values as comma text, a value holding a comma in double quotes.
QStringList KnownPieces(const QString& Value, const QStringList& Known)
{
  // Ticks that the value list no longer knows drop out here, both when a check list is shown and
  // when it is set from plain text.
  QStringList Pieces;
  for (const QString& Piece : ReadCommaList(Value))
    if (Known.contains(Piece))
      Pieces << Piece;
  return Pieces;
}

// The generator the colours come from: seed := seed * 134775813 + 1, draw := (seed * range) >> 32.
uint32_t Draw(uint32_t& Seed, uint32_t Range)
{
  // The seed wraps modulo 2^32 on purpose, and the product is widened to 64 bits so that its upper
  // half is the draw, from 0 to Range - 1. With seed 1 the next seed is 134775814, and 134775814 *
  // 200 >> 32 gives 6.
  Seed = Seed * 134775813u + 1u;
  return static_cast<uint32_t>((static_cast<uint64_t>(Seed) * Range) >> 32);
}

uint32_t ColourFrom(uint32_t& Seed)
{
  // Each channel lies in 25..224, which keeps out the darkest and lightest values. The draws must
  // stay in the order red, green, blue, as each advances the seed: from seed 0 they give 25, 31
  // and 197, the colour 0x191FC5. Another order would recolour contacts whose colour is worked out
  // from their id.
  const uint32_t R = Draw(Seed, 200) + 25;
  const uint32_t G = Draw(Seed, 200) + 25;
  const uint32_t B = Draw(Seed, 200) + 25;
  return (R << 16) | (G << 8) | B;
}

// The first letter or digit from Position on; its index or -1.
qsizetype NextLetterOrDigit(const QString& Text, qsizetype Position)
{
  for (; Position < Text.size(); ++Position)
    if (Text[Position].isLetterOrNumber())
      return Position;
  return -1;
}
}

uint32_t NewAvatarColour()
{
  // Seeded once per run and advanced by each call, so contacts created one after another take
  // successive colours of a single sequence.
  static uint32_t Seed = QRandomGenerator::global()->generate();
  return ColourFrom(Seed);
}

uint32_t TContact::AvatarColourOf(uint32_t Seed)
{
  // Seed is a copy, so the same seed gives the same colour on each call; LoadFromSQL relies on
  // this for rows without a colour.
  return ColourFrom(Seed);
}

// A new item takes its kind and default account from the list and a random colour at once, so a
// colour is there before the first store.
TContact::TContact(TContactList* List)
  : TTypedFieldValuesItem(List, List->IsGroupList() ? itContGroup : itContact), FidAccount(List->FDefaultidAccount),
    FAvaColor(NewAvatarColour())
{
}

// Account and, for a contact, colour are left to LoadFromSQL, which takes them from the row.
TContact::TContact(TContactList* List, TFromRow Row) : TTypedFieldValuesItem(List, Row) {}

TContact::~TContact() = default;

TContactList* TContact::GetContactList() const
{
  // The cast is unchecked; it holds because both constructors accept nothing but a TContactList.
  return static_cast<TContactList*>(FList);
}

bool TContact::IsGroup() const
{
  // The list decides, not the item. LoadFromSQL and Store cast to TContactGroup on the strength of
  // this answer, so a group list must hold TContactGroup objects.
  return GetContactList()->IsGroupList();
}

TBaseFieldList& TContact::BaseFields() const
{
  return GetContactList()->GetFields();
}

// ---------------------------------------------------------------------------------------------
// Reading values

QString TContact::GetField(int Index) const
{
  // Returns the text to show, which can differ from what FFields holds. A position without a value
  // reads as empty, and a value without a field definition comes back raw.
  const TContactField* Field = FieldAt(Index);
  const QString Value = Index >= 0 && Index < FFields.size() ? FFields[Index] : QString();
  if (!Field)
    return Value;
  // Must come before the test for an empty value: an unanswered yes/no field shows its second
  // text. With the texts "Yes" and "No", "1" reads as "Yes", while "0" and an empty value read as
  // "No".
  if (Field->FType == ftYesNo && Index < GetFieldDefs().EnabledCount())
  {
    // "1" is yes; vaults saved before the value was stored as "1" hold the yes text itself.
    const QStringList Texts = Field->FValues.Lines();
    const bool Yes = Value == QLatin1String("1") || (!Value.isEmpty() && Value == Texts.value(0));
    return Texts.value(Yes ? 0 : 1);
  }
  if (Value.isEmpty())
    return Value;
  // Being non-empty is what counts as ticked; the stored text itself is not shown.
  if (Field->GetType() == ftCheckBox)
    return GetLangSubStr(YesText, 0);
  // A choice since removed from the value list reads as empty, though FFields still holds it.
  if (Field->FType == ftComboBox)
    return Field->FValues.Lines().contains(Value) ? Value : QString();
  // Shown with a comma and a space between the pieces, whereas Normalise keeps them with a bare
  // comma.
  if (Field->FType == ftCheckList)
    return WriteCommaList(KnownPieces(Value, Field->FValues.Lines()), QStringLiteral(", "));
  return Value;
}

QString TContact::GetFieldHTML(int Index)
{
  // Only enabled text fields have HTML of their own to return; for other types the result is the
  // display text of GetField, so it must not be taken for the stored value.
  const TContactField* Field = FieldAt(Index);
  if (!Field || Field->FType != ftText || Index >= GetFieldDefs().EnabledCount())
    return GetField(Index);
  // Has to run before FFieldsHTML is read, since the links in the values are loaded on demand.
  LoadValueLinks(true);
  return Index < FFieldsHTML.size() ? FFieldsHTML[Index] : QString();
}

// ---------------------------------------------------------------------------------------------
// Setting values

bool TContact::Normalise(int Index, QString& Value, bool HTML) const
{
  // Rewrites Value into the form the lists keep. False means there is no such field; a value that
  // cannot be used is changed or emptied and still accepted.
  const TContactField* Field = FieldAt(Index);
  if (!Field)
    return false;
  switch (Field->GetType())
  {
  case ftDate:
    // Text that is no date empties the field instead of being refused, so setting it clears a date
    // entered earlier. HTML is reduced to plain text for the test alone; a valid value keeps its
    // wording.
    if (StrToContactDate(HTML ? PlainOfStoredHTML(Value) : Value).IsNone())
      Value.clear();
    break;
  case ftYesNo:
    // Expects the shown text, not the stored digit: with "Yes" as the first text, "Yes" becomes
    // "1" and anything else non-empty becomes "0". Empty stays empty, which keeps "unanswered"
    // apart from "no".
    if (!Value.isEmpty())
      Value = Value == Field->FValues.Lines().value(0) ? QStringLiteral("1") : QStringLiteral("0");
    break;
  case ftCheckList:
    // With "red" and "blue" known, "blue,green,red" is kept as "blue,red". HTML input is left as
    // it comes.
    if (!HTML)
      Value = WriteCommaList(KnownPieces(Value, Field->FValues.Lines()), QStringLiteral(","));
    break;
  default: break;
  }
  // Notes are the one field whose text does not go through CheckChar.
  if (Field->FidField != ContactField::Notes)
    Value = CheckChar(Value);
  return true;
}

void TContact::AfterValueChange(int Index)
{
  // Runs after the new value is in the lists, because the subject is built from them. Index must
  // be one that Normalise has accepted, as the field is used without a null test.
  Changed();
  DropHidden(Index);
  const TContactField* Field = FieldAt(Index);
  const int32_t id = Field->FidField;
  // Lets Store rewrite the event of just this date when the subject has not changed.
  if (Field->FType == ftDate || Field->GetType() == ftDate)
    FDateFieldChanged.insert(id);
  if (id != ContactField::FirstName && id != ContactField::LastName && id != ContactField::Company &&
      id != ContactField::GroupName)
    return;
  // A group's subject is the value just set. A contact's is first and last name, trimmed so that a
  // lone name has no stray space, and the company only when both names are empty.
  if (IsGroup())
    FSubject = FFields[Index];
  else
  {
    const TContactFieldList& Fields = GetFieldDefs();
    const QString Name = (GetField(Fields.IndexOfField(ContactField::FirstName)) + u' ' +
                          GetField(Fields.IndexOfField(ContactField::LastName)))
                           .trimmed();
    FSubject = Name.isEmpty() ? GetField(Fields.IndexOfField(ContactField::Company)) : Name;
  }
  // The subject is part of each date event's title, so this makes Store go through all date fields
  // and not just the changed ones.
  FSubjectChanged = true;
}

void TContact::SetField(int Index, const QString& Value)
{
  if (GetNetworkReadOnly() || Index < 0)
    return;
  // Reach comes first and the size is tested afterwards, so a position that still has no place in
  // the list is ignored without an error.
  Reach(Index);
  if (Index >= FFields.size())
    return;
  QString Normal = Value;
  // If either step refuses, AfterValueChange does not run, so neither the subject nor the noted
  // dates are touched by it.
  if (!Normalise(Index, Normal, false) || !PutValue(Index, Normal))
    return;
  AfterValueChange(Index);
}

void TContact::SetFieldHTML(int Index, const QString& Value)
{
  if (GetNetworkReadOnly() || Index < 0)
    return;
  Reach(Index);
  if (Index >= FFieldsHTML.size())
    return;
  QString Normal = Value;
  if (!Normalise(Index, Normal, true) || !PutValueHTML(Index, Normal))
    return;
  AfterValueChange(Index);
  FFieldsHTMLLinksLoaded = true;
}

void TContact::SetFullName(const QString& Value)
{
  // Splits at the second space if there is one, otherwise at the first: "Anna Lee" gives "Anna"
  // and "Lee", "Anna Maria Lee" gives "Anna Maria" and "Lee", and "Anna Maria van Lee" gives "Anna
  // Maria" and "van Lee".
  qsizetype Split = Value.indexOf(u' ');
  if (Split >= 0 && Value.indexOf(u' ', Split + 1) >= 0)
    Split = Value.indexOf(u' ', Split + 1);
  if (Split < 0)
  {
    // A single word sets the first name alone; the last name keeps its value.
    SetFieldByID(ContactField::FirstName, Value);
    return;
  }
  SetFieldByID(ContactField::FirstName, Value.left(Split));
  SetFieldByID(ContactField::LastName, Value.mid(Split + 1));
}

void TContact::SetidAccount(int32_t Value)
{
  if (GetNetworkReadOnly() || Value == FidAccount)
    return;
  // Called while FidAccount still holds the old account; after the assignment that state would be
  // gone.
  DoBeforeChange();
  FidAccount = Value;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Texts

QString TContact::GetInitials(bool LastNameFirst)
{
  // Takes one initial from each name: "Anna" and "Lee" give "AL", or "LA" with the last name
  // first. If the leading name is empty, the first non-empty fallback text supplies both initials
  // from its first two words, so the company "Acme Trading" gives "AT".
  const int32_t FirstID = LastNameFirst ? ContactField::LastName : ContactField::FirstName;
  const int32_t SecondID = LastNameFirst ? ContactField::FirstName : ContactField::LastName;
  QString S = GetFieldByID(FirstID);
  bool TwoWords = false;
  if (S.isEmpty())
  {
    TwoWords = true;
    for (const QString& Next : {GetFieldByID(SecondID), GetFieldByID(ContactField::Company), FSubject, GetFullText()})
      if (!Next.isEmpty())
      {
        S = Next;
        break;
      }
  }
  // Leading quotes, brackets and other signs are passed over; a text without a letter or digit has
  // no initials.
  const qsizetype First = NextLetterOrDigit(S, 0);
  if (First < 0)
    return QString();
  QString Result = S[First];
  if (!TwoWords)
  {
    const QString Second = GetFieldByID(SecondID);
    const qsizetype Initial = NextLetterOrDigit(Second, 0);
    if (Initial >= 0)
      Result += Second[Initial];
    if (Second.size() < 2)
      TwoWords = true;
  }
  if (TwoWords)
  {
    // Skips the rest of the first word, then looks for the start of the next: "Anna Maria" without
    // a last name gives "AM".
    qsizetype P = First + 1;
    while (P < S.size() && S[P].isLetterOrNumber())
      ++P;
    const qsizetype Next = NextLetterOrDigit(S, P);
    if (Next >= 0)
      Result += S[Next];
  }
  return QLocale().toUpper(Result);
}

QString TContact::GetShortText() const
{
  const TContactFieldList& Fields = GetFieldDefs();
  // Trimming removes the line break left over when there is no company or no subject.
  return (FSubject + QLatin1String("\r\n") + GetField(Fields.IndexOfField(ContactField::Company))).trimmed();
}

QString TContact::GetGroupNames()
{
  // The loaded flag belongs to the list, so the first contact asked makes the list load the names.
  // UpdateGroupNames reads them again for this contact alone.
  if (!GetContactList()->FGrNamesLoaded)
    GetContactList()->LoadGroupNames();
  return FGroupNames;
}

void TContact::UpdateGroupNames()
{
  ReadGroupNames(
    QStringLiteral("select Subject from Assignees A left join GroupEditView G on idTask=G.idContact "
                   "where A.idContact=:P0 and G.Status=0 and idTask in(select idContact from GroupEditView)"));
}

QString TContact::GetFirstAddress()
{
  // Block stays 0 until an address part with a value turns up, then holds that part's parent id.
  // Filled parts of the same block are added, and the first part of another block ends the search.
  // Fields of other types in between do not end it.
  const TContactFieldList& Fields = GetFieldDefs();
  QString Result;
  int32_t Block = 0;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const TContactField* Field = Fields.Items(I);
    if (Field->GetType() != ftAddress)
      continue;
    if (Block == 0)
    {
      if (GetField(I).isEmpty())
        continue;
      Block = Field->GetidParent();
    }
    else if (Field->GetidParent() != Block)
      break;
    if (!GetField(I).isEmpty())
      Result += GetField(I) + u' ';
  }
  return Result.trimmed();
}

QString TContact::GetFirstEMail()
{
  // Goes by content as well as type, since an internet field may hold something other than a mail
  // address; the first one that passes wins.
  const TContactFieldList& Fields = GetFieldDefs();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if (Fields.Items(I)->GetType() == ftInternet && IsEmailOrWName(GetField(I).trimmed()))
      return GetField(I).trimmed();
  return QString();
}

QString TContact::GetFirstPhone()
{
  const TContactFieldList& Fields = GetFieldDefs();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if (Fields.Items(I)->GetType() == ftPhone && !GetField(I).trimmed().isEmpty())
      return GetField(I).trimmed();
  return QString();
}

QString TContact::GetForNoteText()
{
  const TContactFieldList& Fields = GetFieldDefs();
  QString Text;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const TContactField* Field = Fields.Items(I);
    QString Part;
    if (Field->GetType() == ftAddress)
    {
      // A block contributes once, at its head: its parts, one a line.
      if (Field->GetidParent() != Field->FidField)
        continue;
      // Counts on the parts of a block following its head without a gap: the first field with
      // another parent ends the block.
      for (int J = I; J < Fields.EnabledCount() && Fields.Items(J)->GetidParent() == Field->FidField; ++J)
        if (!GetField(J).isEmpty())
          Part += GetField(J) + QLatin1String("\r\n");
      // Drops the break after the last part, as the common code below adds one for each
      // contribution.
      while (Part.endsWith(u'\n') || Part.endsWith(u'\r') || Part.endsWith(u' '))
        Part.chop(1);
    }
    else
      Part = GetField(I);
    if (!Part.isEmpty())
      Text += Part + QLatin1String("\r\n");
  }
  return Text;
}

QString TContact::GetFullText()
{
  return (GetForNoteText() + QLatin1String("\r\n") + GetTags()).trimmed();
}

bool TContact::IsEmpty()
{
  // Tests FHasPicture and not FPicture, so the answer does not require reading the picture.
  return ValuesEmpty() && GetAttachmentNames().isEmpty() && !FHasPicture;
}

// ---------------------------------------------------------------------------------------------
// Picture

void TContact::WirePicture()
{
  // The handler keeps a bare this. FPicture is owned by the same contact and goes with it, so the
  // handler has a live object to call.
  FPicture->OnChange = [this] { PictureChange(); };
}

void TContact::PictureChange()
{
  // Marks the picture and not the row. Store tests FPictureChanged by itself, and StorePicture
  // writes this time along with the picture.
  FLastChanged = Clock::Now();
  FPictureChanged = true;
}

TPicture& TContact::GetPicture()
{
  // Reads the picture on the first call; FHasPicture, known from the row, saves the query when
  // there is none. The returned reference lasts until FPicture is reset, as SetPicture without an
  // image, LoadFromSQL and a full Assign do.
  if (!FPicture)
  {
    FPicture = std::make_unique<TPicture>();
    if (FHasPicture && !IsGroup())
    {
      TSQL& SQL = GetDB().PrepareReadSQL(
        QStringLiteral("select Picture from %1 where idContact=:P0").arg(GetContactList()->FLoadTable));
      TStatementCloser Closer(SQL);
      SQL.Params(0).SetAsInt64(FidItem);
      SQL.ExecQuery();
      if (!SQL.Eof() && !SQL.Fields(0).IsNull())
      {
        QBuffer Stream;
        // The data must be set before opening, because QBuffer ignores setData while it is open.
        Stream.setData(SQL.Fields(0).AsBytes());
        Stream.open(QIODevice::ReadOnly);
        try
        {
          PictureLoadFromStream(*FPicture, Stream, FImageCropRect);
        }
        catch (const EInvalidGraphic&)
        {
          // A damaged picture shows none; the contact's other data stay usable.
          FPicture->Clear();
        }
      }
    }
    WirePicture();
    FPictureChanged = false;
  }
  return *FPicture;
}

void TContact::SetPicture(const TPicture* Picture)
{
  // A null Picture asks for removal and goes through even if none is set; an empty one is ignored
  // unless there is a picture to remove.
  const bool HasImage = Picture && !Picture->Empty();
  if (IsGroup() || GetNetworkReadOnly() || (Picture && !HasImage && !FHasPicture))
    return;
  if (HasImage)
  {
    if (!FPicture)
    {
      FPicture = std::make_unique<TPicture>();
      WirePicture();
    }
    // Copied by way of bytes, so the caller keeps its own object. The handler is attached before
    // this, so that the load can report the change.
    FPicture->LoadFromBytes(Picture->SaveToBytes(), Picture->Format());
  }
  else
  {
    // No picture object is left to report the change, so it is noted directly.
    FPicture.reset();
    PictureChange();
  }
  FHasPicture = HasImage;
}

void TContact::SetImageCropRect(const TRect& Rect)
{
  if (Rect == FImageCropRect)
    return;
  FImageCropRect = Rect;
  PictureChange();
}

QByteArray TContact::PictureBytes()
{
  // FHasPicture is tested first, so a contact without a picture never reaches the load in
  // GetPicture.
  if (!FHasPicture || GetPicture().Empty())
    return QByteArray();
  // A rectangle without width or height means uncropped: Left 10 with Right 10 passes no rectangle
  // on.
  const bool Cropped = FImageCropRect.Right > FImageCropRect.Left && FImageCropRect.Bottom > FImageCropRect.Top;
  return PictureStreamBytes(FPicture->SaveToBytes(), Cropped ? &FImageCropRect : nullptr);
}

void TContact::StorePicture(bool InTransaction)
{
  if (!FPictureChanged)
    return;
  // Store passes true because it already has a transaction open; a direct caller can pass false.
  TWriteTransaction Transaction(GetDB(), InTransaction);
  const QByteArray Bytes = PictureBytes();
  if (!Bytes.isEmpty())
  {
    TSQL& SQL = GetDB().PrepareWriteSQL(
      1, QStringLiteral("update ContactEditView set LastChanged=:P0,Picture=:P1 where idContact=:P2"));
    SetAsDateTime(SQL.Params(0), FLastChanged);
    SQL.Params(1).SetAsBytes(Bytes);
    SQL.Params(2).SetAsInt64(FidItem);
    SQL.ExecQuery();
  }
  else
  {
    TSQL& SQL = GetDB().PrepareWriteSQL(
      1, QStringLiteral("update ContactEditView set LastChanged=:P0,Picture=null where idContact=:P1"));
    SetAsDateTime(SQL.Params(0), FLastChanged);
    SQL.Params(1).SetAsInt64(FidItem);
    SQL.ExecQuery();
  }
  Transaction.Commit();
  // Cleared after the commit, so a write that throws leaves the picture marked for the next store.
  FPictureChanged = false;
}

// ---------------------------------------------------------------------------------------------
// Copy

int TContact::AddBlockOf(TContactFieldList& Mine, const TContactField& Part)
{
  // The whole block comes along, under the same ids, so that its parts stay one address and
  // a part holding a value is copied even when the block's first field is empty.
  const int32_t Block = Part.GetidParent();
  if (!Mine.FindField(Block) && Mine.AddAddress(Part.GetAddressName(), Block) < 0)
    return -1;
  const TContactFieldList& Theirs = *static_cast<const TContactFieldList*>(Part.GetList());
  // Just the enabled parts missing here are added; parts already present keep their own
  // definition.
  for (int I = 0; I < Theirs.EnabledCount(); ++I)
  {
    const TContactField* Other = Theirs.Items(I);
    const int32_t id = Other->GetidField();
    if (Other->GetType() == ftAddress && Other->GetidParent() == Block && !Mine.FindField(id))
      Mine.AddAddressField(Other->GetName(), Block, id);
  }
  return Mine.IndexOfField(Part.GetidField(), true);
}

void TContact::Assign(const TZELKItem& Item, bool FullCopy)
{
  // Has two modes. A full copy duplicates the state including picture flags and hidden fields, and
  // is allowed on a read-only contact; otherwise the contents are taken over as an edit. A source
  // that is not a contact, or is this one, is left to the base class.
  const auto* Source = dynamic_cast<const TContact*>(&Item);
  if (!Source || Source == this || (GetNetworkReadOnly() && !FullCopy))
  {
    TZELKItem::Assign(Item, FullCopy);
    return;
  }
  // The const is cast away because GetFieldHTML and GetPicture may load data on demand in the
  // source.
  TContact& From = const_cast<TContact&>(*Source);
  FidAccount = From.FidAccount;
  FFields.clear();
  FFieldsHTML.clear();
  TContactFieldList& Mine = GetFieldDefs();
  const TContactFieldList& Theirs = From.GetFieldDefs();
  for (int I = 0; I < Theirs.EnabledCount(); ++I)
  {
    const TContactField* Field = Theirs.Items(I);
    const QString Value = From.GetFieldHTML(I);
    int32_t idField = Field->GetidField();
    // Fields are matched by id, not position. One missing here is created only if the source has a
    // value for it, so copying does not add empty fields.
    if (!Mine.FindField(idField))
    {
      if (From.GetField(I).isEmpty())
        continue;
      const int Position = Field->GetType() == ftAddress ? AddBlockOf(Mine, *Field) : Mine.AddField(*Field);
      if (Position < 0)
        continue;
      idField = Mine.Items(Position)->GetidField();
    }
    // Copied as stored: a date or a choice is already in its stored form.
    const int Index = PositionForSet(idField, Value.isEmpty());
    if (Index < 0)
      continue;
    Reach(Index);
    if (Index < FFieldsHTML.size())
    {
      // For types other than text, Value is merely display text, such as "Yes" for a stored "1",
      // so both stored lists are copied directly. For text, the plain form is derived from the
      // HTML.
      FFieldsHTML[Index] = Field->FType == ftText ? Value : From.FFieldsHTML.value(I);
      FFields[Index] = Field->FType == ftText ? PlainOfStoredHTML(Value) : From.FFields.value(I);
    }
  }
  FFieldsHTMLLinksLoaded = true;
  // Makes the next Store rewrite the date events, whose titles carry the subject.
  FSubjectChanged = true;
  FSubject = From.FSubject;
  FGroupNames = From.FGroupNames;
  if (!IsGroup())
  {
    if (FullCopy)
    {
      // A picture the source has not loaded stays unloaded here; only the flags and the crop
      // rectangle come over.
      FPicture.reset();
      if (From.FPicture)
      {
        FPicture = std::make_unique<TPicture>();
        FPicture->LoadFromBytes(From.FPicture->SaveToBytes(), From.FPicture->Format());
        WirePicture();
      }
      FHasPicture = From.FHasPicture;
      FPictureChanged = From.FPictureChanged;
      FImageCropRect = From.FImageCropRect;
    }
    else if (From.FHasPicture)
    {
      // Goes through the setters so that the picture is marked for storing. A source without a
      // picture leaves the present one in place.
      SetPicture(&From.GetPicture());
      SetImageCropRect(From.FImageCropRect);
    }
  }
  FAvaColor = From.FAvaColor;
  TZELKItem::Assign(Item, FullCopy);
  if (FullCopy)
    FHiddenFields = From.FHiddenFields;
  FModified = true;
}

// ---------------------------------------------------------------------------------------------
// Rows

void TContact::ReadValue(int Index, const QByteArray& Stored)
{
  // Undoes StoredValue: a date is stored as a whole day number and becomes text again, and
  // anything that is not a number becomes an empty date. Both lists must already reach Index.
  QString Value = QString::fromUtf8(Stored);
  if (FieldAt(Index)->GetType() == ftDate)
  {
    bool Number = false;
    const int Day = Value.toInt(&Number);
    Value = Number ? FormatContactDate(TDateTime(Day)) : QString();
  }
  FFieldsHTML[Index] = Value;
  FFields[Index] = PlainOfStoredHTML(Value);
}

void TContact::LoadFromSQL(TFbSQL& Row)
{
  // Columns are read by number: 10 is the account, and from 11 on the meaning differs between
  // groups and contacts. The selects of the two list kinds must keep this order.
  ReadCommonColumns(Row);
  FidAccount = Row.Fields(10).AsInteger();
  if (IsGroup())
  {
    FidParent = Row.Fields(11).AsInt64();
    FIndex = Row.Fields(12).IsNull() ? 0 : Row.Fields(12).AsInteger();
    static_cast<TContactGroup*>(this)->FExpanded = Row.Fields(13).AsInteger() == 1;
    FHasPicture = false;
  }
  else
  {
    FHasPicture = !Row.Fields(11).IsNull() && Row.Fields(11).AsInt64() != 0;
    FAvaColor = static_cast<uint32_t>(Row.Fields(12).AsInteger());
    // A stored 0 means no colour yet. Deriving it from the id gives the contact the same colour on
    // each load without writing the row.
    if (FAvaColor == 0)
      FAvaColor = AvatarColourOf(static_cast<uint32_t>(FidItem));
  }
  // The object now matches its row, so the cached picture and the change flags go; GetPicture
  // reads the picture anew when asked.
  FPicture.reset();
  FPictureChanged = false;
  FModified = false;
  FUserDataModified = false;
  FAttNamesLoaded = false;
  FSubjectChanged = false;
  FDateFieldChanged.clear();
  FIsStored = true;
  FSubjectOrig = FSubject;
}

QByteArray TContact::StoredValue(int Index)
{
  if (FFieldsHTML[Index].isEmpty())
    return {};
  // Stored as a day number, so the value does not depend on how dates are written as text.
  if (FieldAt(Index)->GetType() == ftDate)
    return QByteArray::number(static_cast<qint64>(StrToContactDate(PlainOfStoredHTML(FFieldsHTML[Index])).Value()));
  // The answer, not the text it shows: the texts of the field may be renamed later.
  if (FieldAt(Index)->GetType() == ftYesNo && Index < FFields.size())
    return FFields[Index].toUtf8();
  // Cut twice. The first cut limits characters, which bounds the conversion, as each takes at
  // least one byte; the second limits bytes. 40,000 letters "é" pass the first but make 80,000
  // bytes and are shortened by the second.
  return LeftUTF8(StoreURLToLinks(GetFieldHTML(Index)).left(MaxFieldBytes).toUtf8(), MaxFieldBytes);
}

void TContact::StoreToSQL(TFbSQL& Statement)
{
  // The insert and the update statement share this numbering, with the id last. Parameter 9 is the
  // parent for a group and the avatar colour for a contact.
  BindCommonParams(Statement, FieldsDataBytes);
  Statement.Params(8).SetAsInteger(FidAccount);
  if (IsGroup())
    Statement.Params(9).SetAsInt64(FidParent);
  else
    Statement.Params(9).SetAsInteger(static_cast<int32_t>(FAvaColor));
  Statement.Params(10).SetAsInt64(FidItem);
  Statement.ExecQuery();
  FModified = false;
}

void TContact::Store(bool InTransaction)
{
  auto* Group = IsGroup() ? static_cast<TContactGroup*>(this) : nullptr;
  // The row, per-user data, picture and a group's contacts each have their own flag; with none
  // set, no transaction is opened.
  if (!FModified && !FUserDataModified && !FPictureChanged && !(Group && Group->FContactsModified))
    return;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  // The base store writes the row, links, per-user row and attachments; the flags it leaves
  // behind are those of the row only.
  const bool Modified = FModified;
  StoreItem(
    true,
    [this](bool New) {
      TZELKItemList* List = GetList();
      StoreToSQL(GetDB().PrepareWriteSQL(1, New ? List->FStoreNewSQL : List->FStoreUpdSQL));
    },
    [this, Group] {
      if (!Group)
        return;
      TSQL& Update = GetDB().PrepareWriteSQL(
        1, QStringLiteral("update GroupUserDataView set GroupIndex=:P0,Expanded=:P1 where idContact=:P2"));
      Update.Params(0).SetAsInteger(FIndex);
      Update.Params(1).SetAsInteger(Group->FExpanded ? 1 : 0);
      Update.Params(2).SetAsInt64(FidItem);
      Update.ExecQuery();
      // No row touched means this group has no per-user row yet, so one is inserted.
      if (Update.RowsAffected() == 0)
      {
        TSQL& Insert = GetDB().PrepareWriteSQL(
          1, QStringLiteral("insert into GroupUserDataView (GroupIndex,Expanded,idContact) values(:P0,:P1,:P2)"));
        Insert.Params(0).SetAsInteger(FIndex);
        Insert.Params(1).SetAsInteger(Group->FExpanded ? 1 : 0);
        Insert.Params(2).SetAsInt64(FidItem);
        Insert.ExecQuery();
      }
    });
  if (Modified && !Group)
  {
    const TContactFieldList& Fields = GetFieldDefs();
    // Runs over Count and not EnabledCount: for a disabled date field StoreDateField sees no date
    // and deletes its event.
    for (int I = 0; I < Fields.Count(); ++I)
    {
      const TContactField* Field = Fields.Items(I);
      if (Field->FType == ftDate && (FSubjectChanged || FDateFieldChanged.contains(Field->GetidField())))
        StoreDateField(I);
    }
  }
  FDateFieldChanged.clear();
  FSubjectChanged = false;
  // Comes after the row is written, because the picture is stored by an update that needs the row
  // to exist. True joins the transaction opened above.
  if (!IsGroup())
    StorePicture(true);
  if (Group)
    Group->StoreContacts(true);
  Transaction.Commit();
  FSubjectOrig = FSubject;
}

void TContact::StoreIndex(int64_t idParent)
{
  if (!FUserDataModified)
    return;
  // The position is kept per parent and item, so one contact can stand at different places under
  // different parents. Update first, insert if there was no row.
  TSQL& Update =
    GetDB().PrepareWriteSQL(1, QStringLiteral("update IndexView set ItemIndex=:P0 where idParent=:P1 and idItem=:P2"));
  Update.Params(0).SetAsInteger(FIndex);
  Update.Params(1).SetAsInt64(idParent);
  Update.Params(2).SetAsInt64(FidItem);
  Update.ExecQuery();
  if (Update.RowsAffected() == 0)
  {
    TSQL& Insert = GetDB().PrepareWriteSQL(
      1, QStringLiteral("insert into IndexView (ItemIndex,idParent,idItem) values(:P0,:P1,:P2)"));
    Insert.Params(0).SetAsInteger(FIndex);
    Insert.Params(1).SetAsInt64(idParent);
    Insert.Params(2).SetAsInt64(FidItem);
    Insert.ExecQuery();
  }
  FUserDataModified = false;
}

// ---------------------------------------------------------------------------------------------
// Stream form

void TContact::StoreValuesToStream(QIODevice& Stream)
{
  // LoadFromStream reads the parts in this order: common data, plain values, HTML values, colour,
  // then the picture. A change to one side needs the same change on the other.
  TZELKItem::StoreToStream(Stream);
  QString Plain;
  for (const QString& Value : FFields)
    Plain += Value + QLatin1String("\r\n");
  StoreStrToStream(Stream, Plain);
  // Called for its side effect: with a text field at position 0 it loads the links into
  // FFieldsHTML before that list is written.
  GetFieldHTML(0);
  StoreStrToStream(Stream, PassFieldsToDelimitedText(FFieldsHTML));
  StoreValueToStream<uint32_t>(Stream, FAvaColor);
}

void TContact::StoreToStream(QIODevice& Stream)
{
  StoreValuesToStream(Stream);
  const QByteArray Bytes = PictureBytes();
  // The length goes first, and 0 with no bytes after it stands for no picture.
  StoreValueToStream<int32_t>(Stream, static_cast<int32_t>(Bytes.size()));
  Stream.write(Bytes);
}

void TContact::LoadFromStream(QIODevice& Stream)
{
  // Everything is read into local variables before the values are replaced, so a stream that fails
  // up to TakeStreamRows leaves the field values as they were.
  TStreamRows Rows = ReadStreamRows(Stream);
  const QString Plain = LoadStrFromStream(Stream);
  const QString HTML = LoadStrFromStream(Stream);
  const uint32_t Colour = LoadValueFromStream<uint32_t>(Stream);
  QByteArray Picture;
  if (!IsGroup())
  {
    const int32_t Size = LoadCountFromStream(Stream, 1);
    // Checked before the bytes are read, so a wrong length cannot ask for a huge block of memory.
    if (Size > MaxPictureFileBytes)
      throw EReadError(QStringLiteral("The contact's picture is larger than %1 bytes.").arg(MaxPictureFileBytes));
    Picture = LoadBytesFromStream(Stream, Size);
  }
  TakeStreamRows(Rows);
  FFieldsHTML = DelimitedTextToPassFields(HTML);
  FFields = TextToLines(Plain);
  // The plain values are split at line breaks, so a value with a break inside yields too many: two
  // fields, one holding two lines, come out as three. The plain list is then rebuilt from the HTML
  // list, whose format keeps the values apart.
  if (FFields.size() != FFieldsHTML.size())
  {
    FFields.clear();
    for (const QString& Value : FFieldsHTML)
      FFields << TagTextToText(Value);
  }
  FFieldsHTMLLinksLoaded = true;
  FAvaColor = Colour;
  if (IsGroup())
    return;
  FHasPicture = !Picture.isEmpty();
  FPicture.reset();
  if (FHasPicture)
  {
    FPicture = std::make_unique<TPicture>();
    QBuffer Buffer(&Picture);
    Buffer.open(QIODevice::ReadOnly);
    try
    {
      PictureLoadFromStream(*FPicture, Buffer, FImageCropRect);
    }
    catch (const EInvalidGraphic& Error)
    {
      // A picture that does not decode (or is too large when decoded) makes the stream bad.
      FHasPicture = false;
      FPicture.reset();
      throw EReadError(Error.Message());
    }
    WirePicture();
    // Read from a stream, the picture is written when the contact is stored.
    FPictureChanged = true;
  }
}

// ---------------------------------------------------------------------------------------------
// The yearly events of date fields

void TContact::StoreDateField(int Index)
{
  // Keeps one yearly event series in step with one date field: creates it, updates it, or deletes
  // it when there is no date to show.
  TContactFieldList& Fields = GetFieldDefs();
  TContactField* Field = Index >= 0 && Index < Fields.Count() ? Fields.Items(Index) : nullptr;
  if (!Field || Field->GetType() != ftDate)
    return;
  const int32_t idField = Field->GetidField();
  // A field past the enabled ones counts as having no date, which leads to the delete below.
  const TDateTime Date = StrToContactDate(Index < Fields.EnabledCount() ? GetField(Index) : QString());
  TContactList* Contacts = GetContactList();
  // A contact that was new to the list's store and had no events then has none to replace or
  // delete but those of its other dates, which this one's do not touch.
  const bool Eventless = Contacts && Contacts->KnownEventless(FidItem);
  // A task category of -1 on the field switches its events off, even when a date is set.
  if (Date.IsNone() || Field->GetTaskCategory() == -1)
  {
    if (Eventless)
      return;
    TSQL& SQL =
      GetDB().PrepareWriteSQL(1, QStringLiteral("delete from TaskEditView where idField=:P0 and idContact=:P1"));
    SQL.Params(0).SetAsInteger(idField);
    SQL.Params(1).SetAsInt64(FidItem);
    SQL.ExecQuery();
    return;
  }
  std::optional<TTaskList> List;
  if (const TTaskList* Like = Contacts ? Contacts->EventsLike() : nullptr)
    List.emplace(GetDB(), *Like);
  else
    List.emplace(GetDB());
  TTaskList& Events = *List;
  // Looks for the existing series so that it is updated; skipping this for a contact known to have
  // no events saves the query.
  if (!Eventless)
    Events.LoadForContactField(idField, FidItem);
  TTask* Event = nullptr;
  for (int I = 0; I < Events.Count() && !Event; ++I)
    if (Events.Items(I)->FidParent == 0 || Events.Items(I)->FidParent == Events.Items(I)->GetidItem())
      Event = Events.Items(I);  // the series' master, not one of its occurrences
  // A new event has a new id: its first store need not look for its row.
  std::optional<TZELKItemList::TStoreBatch> Fresh;
  if (!Event)
  {
    Event = Events.AddNew();
    Fresh.emplace(Events, TZELKItemList::TStoreBatch::FreshItems);
  }
  // An empty title marks an event not yet set up. Category, calendar and links are set only then,
  // so a category or calendar changed later on the event survives further stores.
  if (Event->GetTitle().isEmpty())
  {
    if ((idField == ContactField::Birthday || idField == ContactField::Anniversary) &&
        !(Contacts && Contacts->IsEventCategoryChecked(Field->GetTaskCategory())))
    {
      TCategoryList Categories(GetDB());
      Categories.Load(CategoryTypeBit(ctCategory));
      // The stock category may have been deleted. It is made again, and the field is stored with
      // its id so that later events of this field find it.
      if (Field->GetTaskCategory() > 0 && !Categories.FindCategory(Field->GetTaskCategory()))
      {
        const bool Birthday = idField == ContactField::Birthday;
        TCategory* Category = Categories.AddNew();
        Category->SetidCategory(Birthday ? BirthdayCategory : AnniversaryCategory);
        Category->SetColor(Birthday ? BirthdayColour : AnniversaryColour);
        Category->Store(true);
        Field->SetTaskCategory(Category->FidCategory);
        Field->Store(true);
      }
      // Remembered by the list, so that storing many contacts does not load the categories for
      // each of them.
      if (Contacts)
        Contacts->NoteEventCategoryChecked(Field->GetTaskCategory());
    }
    Event->GetCategory().SetidCategory(Field->GetTaskCategory());
    Event->FidContact = FidItem;
    Event->FidField = idField;
    Event->SetAllDay(true);
    Event->SetidCalendar(GetContactList()->GetBirthdaysCalendar(true));
  }
  // The series starts in the current year, not in the year of the date. Day and month come from a
  // valid date, so only 29 February can fail: 29 February 1992 starts on 28 February in 2025.
  const QDate Today = Clock::Now().ToQDate();
  QDate Day(Today.year(), Date.ToQDate().month(), Date.ToQDate().day());
  if (!Day.isValid())
    Day = QDate(Today.year(), Date.ToQDate().month(), Date.ToQDate().day() - 1);  // 29 February
  const TDateTime Start = TDateTime::FromQDate(Day);
  if (GetStatus() != 0)
  {
    Event->SetAccess(FReadAccess);
    Event->SetStatusReadOnly(false);
  }
  Event->SetStartTime(Start);
  // TDateTime counts in days, so the all-day event ends one day after its start.
  Event->SetEndTime(Start + 1);
  Event->SetTitleHTML(QStringLiteral("<a href=\"") + GetItemLink() + QStringLiteral("\">") + FSubject +
                      QStringLiteral("</a>. ") + Field->GetName());
  // The series is written from its master's row; a new master is written once, after its
  // series, with the series' parent and repeating already set.
  if (!Fresh && !Event->GetIsStored())
    Event->Store(true);
  TTaskRepeatInfo& Rule = Event->GetRepeatInfo();
  Rule.SetStartDate(Start);
  // Yearly before without end: a rule without end still daily works out 4,000 dates first.
  Rule.SetRepeatType(rtYearly1);
  // Taken from the date itself and not from Start, so a 29 February stays the 29th in the rule
  // even when the start was moved to the 28th.
  Rule.SetMonth(static_cast<uint8_t>(Date.ToQDate().month()));
  Rule.SetDay(static_cast<uint8_t>(Date.ToQDate().day()));
  Rule.SetRepeatEndType(retNoEnd);
  Rule.Store(true);
  Event->Store(true);
}
