// Any text as a Graph page and as a mail folder, message, attachment, category, calendar, event,
// To Do list, contact folder, contact, recurrence or task: the readers never fail (a contact only
// at a fourth address), a message read has nothing to send, and what a recurrence, an event or a
// contact writes reads back the same.
#include "FuzzSupport.h"

#include "services/graph/OCCalendar.h"
#include "services/graph/OCCategory.h"
#include "services/graph/OCContact.h"
#include "services/graph/OCMail.h"
#include "services/graph/OCPage.h"
#include "services/graph/OCRecurrence.h"
#include "services/graph/OCTask.h"
#include "services/graph/OutlookCom.h"

// The folder, message, attachment and other readers built before the loop are used again for each
// item, so ParseJSON also runs on objects that an earlier item has filled.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // Static, so the first input builds the client and later ones share it. Both addresses are port
  // 9 of the local machine, so no request could reach a real service.
  static TOutlookCom client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
  const QByteArray text = ZelkFuzz::Bytes(data, size);
  const TOCPage page = ReadOCPage(text);
  // The token is dropped: the call only has to get through whatever link the input gave.
  OCDeltaToken(page.DeltaLink);
  ZelkFuzz::Check(page.IsObject || (page.Items.isEmpty() && page.NextLink.isEmpty()), "a non-object has no page");
  TOCMailFolder folder(client);
  TOCMailMessage message(client);
  TOCAttachment attachment;
  TOCCategory category(client);
  TOCCalendar calendar(client);
  TOCTaskFolder taskFolder(client);
  TOCContactFolder contactFolder(client);
  TOCRecurrence recurrence;
  TOCTask task(client, QStringLiteral("L"));
  // The whole input comes first, so text that is no page is still read once as an item; a page of
  // two items makes three passes.
  for (const QByteArray& item : QList<QByteArray>{text} + page.Items)
  {
    folder.ParseJSON(item);
    attachment.ParseJSON(item);
    category.ParseJSON(item);
    calendar.ParseJSON(item);
    taskFolder.ParseJSON(item);
    contactFolder.ParseJSON(item);
    recurrence.ParseJSON(item);
    task.ParseJSON(item);
    ZelkFuzz::Check(task.Status() != otsDeleted || !task.GetJSON().contains("\"status\""),
                    "a deleted task sends no status");
    // Two written forms are compared, not the item itself, because the item may hold JSON that the
    // reader does not keep.
    TOCRecurrence again;
    again.ParseJSON(recurrence.GetJSON());
    ZelkFuzz::Check(again.GetJSON() == recurrence.GetJSON(), "a written recurrence reads back the same");
    ZelkFuzz::Check(!(taskFolder.IsDefaultFolder() && taskFolder.IsFlaggedEmailsFolder()), "one list kind at most");
    ZelkFuzz::Check(category.ID().isEmpty() || !category.GetJSON().contains("displayName"),
                    "a stored name is not sent");
    message.ParseJSON(item);
    ZelkFuzz::Check(message.ChangedFields() == 0, "a message read has an empty change set");
    // Only a message whose item gave an id must write an empty object; one without an id may write
    // its fields.
    ZelkFuzz::Check(message.GetJSON() == "{}" || message.ID().isEmpty(), "a read message with an id sends nothing");
    message.Subject();
    TOCEvent& event = *calendar.NewEvent();
    event.ParseJSON(item);
    const TOCEventType type = event.EventType;
    TOCEvent& written = *calendar.NewEvent();
    written.ParseJSON(event.GetJSON());
    ZelkFuzz::Check(type == oetDeleted || written.Subject == event.Subject, "a written event's subject reads back");
    // Made anew for each item, so addresses from an earlier item cannot count towards the limit.
    TOCContact contact(client);
    try
    {
      contact.ParseJSON(item);
    }
    catch (const Exception&)
    {
      // An exception with fewer addresses held fails here. Otherwise the partly read contact goes
      // on to the round trip below.
      ZelkFuzz::Check(contact.EMailAddressesCount() == TOCContact::MaxEMailAddresses, "only a fourth address fails");
    }
    TOCContact copy(client);
    copy.ParseJSON(contact.GetJSON());
    ZelkFuzz::Check(copy.DisplayName == contact.DisplayName, "a written contact's name reads back");
  }
  return 0;
}
