#include "services/vcard/ContactVCardExchange.h"

#include <QSaveFile>
#include <algorithm>

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/ContactImportWorker.h"
#include "model/exchange/ImportFile.h"
#include "model/types/Contact.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "services/vcard/CDContact.h"
#include "services/vcard/ContactToVCard.h"
#include "services/vcard/VCardFile.h"

namespace
{
constexpr int ExportingContactsText = /*lang*/ 1020;
// Contacts read or written between two looks at the progress window's Cancel.
constexpr int ProgressShare = 100;

// The name a report gives a contact.
QString ContactName(TContact& Contact)
{
  const QString Name = Contact.GetShortText().trimmed();
  return Name.isEmpty() ? Contact.GetFirstEMail() : Name;
}

// Another program's e-mail typed INTERNET alone, or not at all, names none of the vault's e-mail
// fields, which are home, work and other: it takes the first of them that is free, in card order,
// instead of being lost.
void PlaceUntypedEMails(TCDContact& Card, TContact& Contact)
{
  const int32_t Free[] = {5, 25, 49};
  const int32_t Placed[] = {5, 25, 49, 18};
  for (int E = 0; E < Card.EMailAddressesCount(); ++E)
  {
    const QString Address = Card.GetEMailAddress(E)->FAddress.trimmed();
    if (Address.isEmpty() ||
        std::any_of(std::begin(Placed), std::end(Placed), [&](int32_t ID) { return Contact.GetFieldByID(ID) == Address; }))
      continue;
    const auto* Field =
      std::find_if(std::begin(Free), std::end(Free), [&](int32_t ID) { return Contact.GetFieldByID(ID).isEmpty(); });
    if (Field != std::end(Free))
      Contact.SetFieldByID(*Field, Address);
  }
}

// Reads one card into a new contact of the list; false (and no contact) for a card that gives
// nothing to keep. A picture the picture loader refuses is left out and named in Dropped.
bool ReadCard(const QString& Text, TContactList& Contacts, QStringList& Dropped)
{
  TCDContact Card(nullptr);
  Card.SetvCard(Text);
  TContact* Contact = Contacts.AddNew();
  // No reminders: a reminder's row would store the contact before the user chose what to keep.
  CopyContact(Card, *Contact, nullptr, false);
  const bool NoValue =
    std::all_of(Contact->FFields.begin(), Contact->FFields.end(), [](const QString& V) { return V.isEmpty(); });
  if (!Card.FWhole || (NoValue && !Contact->HasPicture()))
  {
    Contacts.DropFromList(Contacts.Count() - 1);
    return false;
  }
  PlaceUntypedEMails(Card, *Contact);
  if (Card.Photo() && !Card.Photo()->GetData().isEmpty() && !Contact->HasPicture())
    Dropped << ContactName(*Contact);
  return true;
}
}

TContactImportResult ImportContactsVCard(TDB& DB, const QString& FileName, const TContactImportOptions& Options)
{
  return TContactImportWorker::Run(DB, Options, [&FileName](TDB& Own, const TContactImportOptions& WorkerOptions,
                                                            IImportProgress& Progress) {
    TContactImportResult Result;
    TContactList Imported(Own);
    if (WorkerOptions.idAccount > 0)
      Imported.FDefaultidAccount = WorkerOptions.idAccount;
    const QString Text = DecodeImportText(ReadImportBytes(FileName), TNoMarkEncoding::Utf8ThenAnsi);
    struct TCancelledReading
    {
    };
    try
    {
      int Read = 0;
      Result.Broken = ForEachVCard(Text, [&](const QString& Card) {
        if (!ReadCard(Card, Imported, Result.DroppedPictures))
          ++Result.Broken;
        if (++Read % ProgressShare == 0 && Progress.Cancelled())
          throw TCancelledReading();
      });
    }
    catch (const TCancelledReading&)
    {
      Result = TContactImportResult();
      Result.Cancelled = true;
      return Result;
    }
    StoreContactImport(Own, Imported, {}, WorkerOptions, Result, &Progress);
    return Result;
  });
}

QString ContactsAsVCards(TContactList& Contacts, bool& Cancelled)
{
  Cancelled = false;
  QString Text;
  for (int I = 0; I < Contacts.Count(); ++I)
  {
    TCDContact Card(nullptr);
    CopyContact(*Contacts.Items(I), Card, 0);
    Text += Card.GetvCard();
    if ((I + 1) % ProgressShare == 0)
    {
      StatusProgress(I + 1, Contacts.Count());
      if (StatusCancelled())
      {
        Cancelled = true;
        return QString();
      }
    }
  }
  return Text;
}

int ExportContactsVCard(TContactList& Contacts, const QString& FileName)
{
  bool Cancelled = false;
  QString Text;
  {
    TStatusText Status(QString(), GetLangStr(ExportingContactsText), true);
    Text = ContactsAsVCards(Contacts, Cancelled);
  }
  if (Cancelled)
    return -1;
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly) || File.write(Text.toUtf8()) < 0 || !File.commit())
    throw Exception(File.errorString() + QStringLiteral(": ") + FileName);
  return Contacts.Count();
}
