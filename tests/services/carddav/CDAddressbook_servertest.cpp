/*
 * Runs TCDAddressbook against Radicale and Xandikos servers and checks what it finds, lists,
 * downloads and stores. A test makes a book, fills it with plain PUT requests that bypass the
 * client, logs a client in at the book's URL and loads, changes or stores contacts. Results are
 * mostly checked from outside: by a second client that shares no state with the first, by a raw
 * GET, or by VObject reading the card text. Where the requests themselves matter, the client talks
 * to a LoopbackRequestServer that passes them on to the server's port and records them. Loading
 * comes before changing, because a store depends on the address and ETag the loading gave the
 * contact.
 */
#include "services/carddav/CDAddressbook.h"
#include "foundation/core/Picture.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/text/DateTexts.h"
#include "model/types/Contact.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "services/vcard/ContactToVCard.h"
#include "services/dav/DavPut.h"
#include "services/vcard/VCardText.h"

#include "LoopbackRequestServer.h"
#include "MappedContactFields.h"
#include "ModelTestVault.h"
#include "RadicaleServer.h"
#include "XandikosServer.h"
#include "TestLanguage.h"
#include "TestPictures.h"
#include "TestSupport.h"
#include "VObject.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

using namespace ZelkTest;

namespace
{
// A radicale server with one user and a client logged in at the server's root.
class CDAddressbookServerTest : public testing::Test
{
protected:
  // Uses the same user and password as the raw connections of the tests, so both see the same
  // books. The url may be the server's root, a single book, or a relay's address of that book.
  void Login(TCDAddressbook& client, const QString& url)
  {
    client.SetUserName(QStringLiteral("alice"));
    client.SetPassword(QStringLiteral("wonder"));
    client.SetBaseURL(url);
  }

  // The URL of a new address book named name.
  QString MakeBook(const QString& name)
  {
    TCDAddressbook client;
    Login(client, FServer.Url());
    client.CreateAddressbook(name);
    // Entries have the form name=url. section from field 1 on returns everything after the first
    // "=", so an "=" inside the URL would survive, while a name given to MakeBook must not contain
    // one.
    return client.Addressbooks().last().section(u'=', 1);
  }

  // A new address book on xandikos (which makes its principal's collections at its start), by
  // an extended MKCOL as another program would.
  QString XandikosBook(const XandikosServer& server)
  {
    // The counter is raised before use, so the books are cards1, cards2 and so on. A test that
    // uses one xandikos server for several cases needs this: a repeated name would meet the
    // existing collection and the card already in it.
    const QString url = server.Url(QStringLiteral("/user/contacts/cards%1/").arg(++FBooks));
    TDavConnection dav;
    dav.Request("MKCOL", url, {"Content-Type: application/xml; charset=utf-8"},
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
                "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
                "<C:addressbook/></D:resourcetype><D:displayname>Cards</D:displayname></D:prop></D:set></D:mkcol>");
    return url;
  }
  // Counts the books made by XandikosBook within one test; the fixture object, and with it the
  // count, is new for each test.
  int FBooks = 0;

  // PUTs cards straight to the book, as another program would.
  void PutCards(const QString& book, const QStringList& cards)
  {
    // Cards are named by their position: c0.vcf, c1.vcf and so on. A second call for the same book
    // therefore overwrites from c0.vcf on, which the conflict test uses to play the other client.
    // The PUT is given no If-Match header, so it replaces whatever is there.
    TDavSettings settings;
    settings.UserName = QStringLiteral("alice");
    settings.Password = QStringLiteral("wonder");
    TDavConnection dav(settings);
    for (int i = 0; i < cards.size(); ++i)
      dav.Request("PUT", book + QStringLiteral("c%1.vcf").arg(i), {"Content-Type: text/vcard; charset=utf-8"},
                  cards[i].toUtf8());
  }

  // googletest builds a new fixture object for each test, so the server object lives exactly as
  // long as one test, and book names can be used again in the next.
  RadicaleServer FServer;
};

TEST_F(CDAddressbookServerTest, FindsCreatesAndDeletesAddressBooks)
{
  TCDAddressbook client;
  Login(client, FServer.Url());
  EXPECT_TRUE(client.GetAddressbooks().isEmpty());
  // The name contains "&", "<" and ">", which must be escaped in XML. It has to come back
  // unchanged both in the list and as the display name below.
  client.CreateAddressbook(QStringLiteral("Brackenfold & Co <1>"));
  ASSERT_EQ(client.Addressbooks().size(), 1);
  const QString url = client.Addressbooks()[0].section(u'=', 1);
  EXPECT_TRUE(url.startsWith(FServer.Url(QStringLiteral("/alice/")))) << url.toStdString();

  // A second client has not seen the creation, so what it lists must come from the server and not
  // from the first client's memory.
  TCDAddressbook fresh;
  Login(fresh, FServer.Url());
  const QStringList first = fresh.GetAddressbooks();
  const QStringList firstTags = fresh.CTags();
  EXPECT_EQ(first, QStringList{QStringLiteral("Brackenfold & Co <1>=") + url});
  ASSERT_EQ(firstTags.size(), 1);
  EXPECT_EQ(fresh.GetAddressbooks(), first) << "a second call gives the same lists, not doubled ones";
  EXPECT_EQ(fresh.CTags(), firstTags);

  // From here on the client works on a single book: the display name, the CTag and
  // DeleteAddressbook all refer to the base URL, so it has to be moved from the root to the book
  // before the deletion.
  fresh.SetBaseURL(url);
  EXPECT_TRUE(fresh.BaseURLIsAddressbook());
  EXPECT_EQ(fresh.GetAddressbookDisplayName(), u"Brackenfold & Co <1>");
  EXPECT_FALSE(fresh.GetAddressbookCTag().isEmpty());
  fresh.DeleteAddressbook();
  EXPECT_TRUE(fresh.Addressbooks().isEmpty());
  // The deleting client has already dropped the book from its own list; only a client that asks
  // anew shows that the server dropped it too.
  TCDAddressbook after;
  Login(after, FServer.Url());
  EXPECT_TRUE(after.GetAddressbooks().isEmpty());
}

TEST_F(CDAddressbookServerTest, TheiCloudLookupFindsTheCardBookOfTheUsersHomeSetFromTheServersRoot)
{
  // The user's "card" book, made by another program as the service makes it.
  TDavSettings settings;
  settings.UserName = QStringLiteral("alice");
  settings.Password = QStringLiteral("wonder");
  TDavConnection dav(settings);
  dav.Request("MKCOL", FServer.Url(QStringLiteral("/alice/card/")), {"Content-Type: application/xml; charset=utf-8"},
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><D:mkcol xmlns:D=\"DAV:\" "
              "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
              "<C:addressbook/></D:resourcetype><D:displayname>Contacts</D:displayname></D:prop></D:set></D:mkcol>");
  // The lookup is expected to end at the collection "card" below the user's home set, so the book
  // must have exactly this path.
  const QString book = FServer.Url(QStringLiteral("/alice/card/"));
  PutCards(book, VObject::MakeCards(3));

  // Through a relay that counts the requests.
  LoopbackRequestServer relay(QUrl(book).port());
  TCDAddressbook client;
  // Only the credentials are set. The lookup takes its starting address as an argument and sets
  // the base URL itself once it succeeds.
  client.SetUserName(QStringLiteral("alice"));
  client.SetPassword(QStringLiteral("wonder"));
  client.GetiCloudAddressbookURL(relay.Url(QStringLiteral("/")));
  // The address found is on the relay and not on the server's own port, so the requests that
  // follow pass through the relay as well.
  EXPECT_EQ(client.GetBaseURL(), relay.Url(QStringLiteral("/alice/card/")));
  // The principal and the home set, each asked once: the login went with the first request.
  EXPECT_EQ(relay.Requests().size(), 2);
  EXPECT_TRUE(client.BaseURLIsAddressbook());
  client.LoadContactsETags();
  EXPECT_EQ(client.ContactCount(), 3);
}

TEST_F(CDAddressbookServerTest, ListsAndDownloadsContactsInMultigetBatches)
{
  const QString book = MakeBook(QStringLiteral("Brackenfold"));
  const QStringList cards = VObject::MakeCards(120);
  PutCards(book, cards);
  // The expected values are read from the card texts by VObject, so a mistake in the client's own
  // reading cannot hide on both sides of the comparison.
  const QList<QJsonObject> expected = VObject::ReadCards(cards);

  // Through a relay that counts the requests.
  const int port = QUrl(book).port();
  LoopbackRequestServer relay(port);
  const QString relayed = relay.Url(QUrl(book).path());
  TCDAddressbook client;
  Login(client, relayed);
  client.LoadContactsETags();
  ASSERT_EQ(client.ContactCount(), 120);
  for (int i = 0; i < client.ContactCount(); ++i)
  {
    // The listing brings the ETags without the card contents: FETagOnly marks such a contact.
    // Setting FGetOnNextMultiget selects it for download by the next MultiGet.
    EXPECT_FALSE(client.GetContact(i)->FETag.isEmpty());
    EXPECT_TRUE(client.GetContact(i)->FETagOnly);
    client.GetContact(i)->FGetOnNextMultiget = true;
  }
  // Remembers how many requests the listing took, so that only those of MultiGet are counted.
  const int before = relay.Requests().size();
  // With 50 contacts to a batch, 120 contacts need three REPORT requests: 50, 50 and 20. There is
  // less work than the four workers could take, and the number of requests must follow from the
  // batches, not from the workers.
  client.MultiGet(4, 50);
  int reports = 0;
  for (const TLoopbackRequest& request : relay.Requests().mid(before))
    reports += request.Method == "REPORT";
  EXPECT_EQ(reports, 3);
  ASSERT_EQ(client.ContactCount(), 120);
  for (int i = 0; i < 120; ++i)
  {
    // Contacts are looked up by resource name, because the order in which the server lists them
    // need not be the order in which they were put.
    const int index = client.IndexOfContact(QStringLiteral("c%1.vcf").arg(i));
    ASSERT_GE(index, 0);
    const TCDContact& contact = *client.GetContact(index);
    EXPECT_TRUE(contact.FLoaded);
    EXPECT_FALSE(contact.FETagOnly);
    VObject::ExpectReadsLike(contact, expected[i]);
  }
}

TEST_F(CDAddressbookServerTest, BatchStoreKeepsToItsWorkersAndReportsRefusals)
{
  // Gives text 16921 a fixed wording, so the error messages below can be compared whatever the
  // program's language. The %s is filled with the address of the refused resource.
  TTestLanguage language({}, {{16921, "T16921 %s"}});
  const QString book = MakeBook(QStringLiteral("Brackenfold"));
  PutCards(book, VObject::MakeCards(100));
  LoopbackRequestServer relay(QUrl(book).port());
  TCDAddressbook client;
  Login(client, relay.Url(QUrl(book).path()));
  client.LoadAllContacts();
  ASSERT_EQ(client.ContactCount(), 100);
  for (int i = 0; i < client.ContactCount(); ++i)
  {
    client.GetContact(i)->FTitle = QStringLiteral("Changed %1").arg(i);
    // Store(true) only flags the contact by setting FToStore; nothing is sent until BatchStore.
    // Store(false) further down sends at once.
    client.GetContact(i)->Store(true);
  }
  uint32_t lastDone = 0, lastTotal = 0;
  client.FOnBatchStoreProgress = [&](TCDAddressbook*, uint32_t done, uint32_t total, bool&)
  {
    // The workers finish in no fixed order, but the count handed to the handler must not go back.
    // The last call has to report 100 of 100.
    EXPECT_GE(done, lastDone);
    lastDone = done;
    lastTotal = total;
  };
  QStringList errors;
  client.FOnStoreError = [&](TCDContact*, const QString& error) { errors += error; };
  const int before = relay.Requests().size();
  client.BatchStore(4);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
  EXPECT_EQ(lastDone, 100u);
  EXPECT_EQ(lastTotal, 100u);
  // The relay records the highest number of requests open at the same time. At most four shows
  // that the worker limit holds, more than one that the work is really shared out.
  EXPECT_LE(relay.MaxInFlight(), 4);
  EXPECT_GT(relay.MaxInFlight(), 1) << "the workers store in parallel";
  int puts = 0;
  for (const TLoopbackRequest& request : relay.Requests().mid(before))
  {
    // If-None-Match: * tells a server to refuse when the resource exists. On contacts that were
    // loaded from the server it would turn every update into a 412.
    puts += request.Method == "PUT";
    EXPECT_TRUE(request.Header("If-None-Match").isEmpty()) << "stored contacts are not created";
  }
  EXPECT_EQ(puts, 100);
  for (int i = 0; i < client.ContactCount(); ++i)
  {
    EXPECT_FALSE(client.GetContact(i)->FToStore);
    EXPECT_TRUE(client.GetContact(i)->FStoreError.isEmpty());
  }
  TCDAddressbook check;
  Login(check, book);
  check.LoadAllContacts();
  ASSERT_EQ(check.ContactCount(), 100);
  for (int i = 0; i < check.ContactCount(); ++i)
    EXPECT_TRUE(check.GetContact(i)->FTitle.startsWith(QStringLiteral("Changed ")));

  // A new contact is created with If-None-Match: *, and the next request does not carry it.
  TCDContact* fresh = client.NewContact();
  fresh->FFormattedName = QStringLiteral("Fresh");
  fresh->Store(false);
  EXPECT_TRUE(fresh->FStored);
  // Storing an already stored contact right after the new one shows that the header belongs to a
  // single request. The creation is then the last request but one and this update the last.
  client.GetContact(0)->Store(false);
  const auto requests = relay.Requests();
  ASSERT_GE(requests.size(), 2);
  EXPECT_EQ(requests[requests.size() - 2].Header("If-None-Match"), "*");
  EXPECT_TRUE(requests.last().Header("If-None-Match").isEmpty());

  // A contact the client takes for new whose resource exists: 412, reported with its ETag.
  TCDContact* clash = client.NewContact();
  clash->FFormattedName = QStringLiteral("Clash");
  // The new contact borrows the address of an existing card but is not marked as stored, so it is
  // sent as a creation and meets a resource that is already there.
  clash->FHRef = client.GetContact(1)->FHRef;
  clash->FETag = QStringLiteral("\"old\"");
  clash->Store(true);
  // The progress handler still expects counts that do not fall. The first batch left 100 here, so
  // without the reset the smaller counts of this batch would fail the check.
  lastDone = 0;
  client.BatchStore(4);
  ASSERT_EQ(errors.size(), 1);
  // The error text starts with the contact's own ETag and a line break, followed by the message.
  // The address in the message begins with the book's base URL, which is as far as the check goes.
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("\"old\"\r\n"))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("T16921 ") + client.GetBaseURL())) << errors[0].toStdString();
  EXPECT_TRUE(clash->FToStore) << "a failed contact keeps its flag";
}

// Another client changes a card between this client's listing and its store: the store is
// refused and the server keeps the other change; once read again, the card stores, and the
// ETag of that store carries the next one.
TEST_F(CDAddressbookServerTest, AStoreOverAnotherClientsChangeIsRefusedUntilTheCardIsReadAgain)
{
  TTestLanguage language({}, {{16921, "T16921 %s"}});
  const QString book = MakeBook(QStringLiteral("Brackenfold"));
  const QString card = VObject::MakeCards(1)[0];
  PutCards(book, {card});
  TCDAddressbook client;
  Login(client, book);
  client.LoadAllContacts();
  ASSERT_EQ(client.ContactCount(), 1);
  const QString listed = client.GetContact(0)->FETag;
  ASSERT_FALSE(listed.isEmpty());

  QString changed = card;
  // The pattern stops before the carriage return, so only the text of the note is replaced and its
  // line ending stays. The assertion after it catches a card without a NOTE line, where both
  // versions would be equal and no conflict would arise.
  changed.replace(QRegularExpression(QStringLiteral("NOTE:[^\r]*")), QStringLiteral("NOTE:Changed elsewhere"));
  ASSERT_NE(changed, card);
  // The card goes to c0.vcf again, the resource the client has listed, so the ETag the client
  // holds is now out of date.
  PutCards(book, {changed});
  // Reads the note with a new client at each call, so it shows what the server holds. If there is
  // not exactly one card it returns an empty string, which matches none of the expected notes.
  const auto serverNote = [&] {
    TCDAddressbook check;
    Login(check, book);
    check.LoadAllContacts();
    return check.ContactCount() == 1 ? check.GetContact(0)->FNotes : QString();
  };

  // Refused now, alone or in a batch without a handler: the caller gets the conflict as such,
  // and the card keeps its change, flagged with the error for the run that reads it again.
  TCDContact& mine = *client.GetContact(0);
  mine.FNotes = QStringLiteral("Mine");
  EXPECT_THROW(mine.Store(false), EDavStaleResource);
  mine.Store(true);
  EXPECT_THROW(client.BatchStore(2), EDavStaleResource);
  // The contact must keep the ETag it was listed with. If it took over the server's current one
  // after the refusal, the next store would pass and overwrite the other client's change.
  EXPECT_EQ(mine.FETag, listed);
  EXPECT_EQ(mine.FNotes, "Mine");
  EXPECT_TRUE(mine.GetvCard().contains(QStringLiteral("NOTE:Mine\r\n")));
  EXPECT_TRUE(mine.FToStore);
  EXPECT_TRUE(mine.FStale);
  EXPECT_TRUE(mine.FStoreError.startsWith(listed + QStringLiteral("\r\nT16921 "))) << mine.FStoreError.toStdString();
  EXPECT_EQ(serverNote(), "Changed elsewhere");

  client.LoadAllContacts();
  ASSERT_EQ(client.ContactCount(), 1);
  // The reference is taken again after the reload, and the contact must now carry the other
  // client's note and the current ETag.
  TCDContact& reread = *client.GetContact(0);
  EXPECT_EQ(reread.FNotes, "Changed elsewhere");
  // Two stores in a row without reading in between: the second is accepted only if the contact
  // took over the new ETag from the first one.
  for (const char* note : {"Mine after reading", "Mine again"})
  {
    reread.FNotes = QString::fromLatin1(note);
    EXPECT_NO_THROW(reread.Store(false));
    EXPECT_EQ(serverNote(), note);
    EXPECT_FALSE(reread.FToStore);
  }
}

// A card stored by another client and changed here: what the model does not change comes back
// from the server as it was (the photo's bytes, the categories as a list, the types of a phone,
// an e-mail without type, a birthday without year; in vCard 4.0 the photo as a data URI and a
// geo URI). radicale's own vCard library cuts a data or geo URI at its first comma as it stores
// it, so vCard 4.0 goes to xandikos, which stores a card as it is sent.
TEST_F(CDAddressbookServerTest, ACardChangedHereKeepsWhatItDidNotChange)
{
  QByteArray photo;
  // 131 is odd, so i * 131 runs through all 256 byte values before it repeats: 0, 131, 6, 137 and
  // so on. The picture thus contains zero bytes and bytes above 127, which a wrong conversion to
  // text would damage.
  for (int i = 0; i < 2000; ++i)
    photo += static_cast<char>((i * 131) % 256);
  const QString photo64 = QString::fromLatin1(photo.toBase64());
  // The card is put together from finished lines; only the photo needs folding, since its 2000
  // bytes become 2668 base64 characters.
  const QString card30 = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann\r\nFN:Ann Doe\r\nN:Doe;Ann;;;\r\n"
                                        "CATEGORIES:Friends,Work\r\nTEL;TYPE=\"work,cell\":+1 555 0100\r\n"
                                        "EMAIL:ann@example.org\r\nBDAY:--0203\r\n") +
                         FoldContentLine(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:") + photo64) +
                         QStringLiteral("NOTE:old\r\nEND:VCARD\r\n");
  const QString card40 =
    QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:ann\r\nFN:Ann Doe\r\nN:Doe;Ann;;;\r\n"
                   "CATEGORIES:Friends,Work\r\nTEL;VALUE=uri;PREF=1;TYPE=\"work,voice\":tel:+1-555-0100\r\n"
                   "EMAIL:ann@example.org\r\nBDAY:--0203\r\nANNIVERSARY:20090808\r\n"
                   "GEO:geo:37.386013,-122.082932\r\n") +
    FoldContentLine(QStringLiteral("PHOTO:data:image/png;base64,") + photo64) +
    QStringLiteral("NOTE:old\r\nEND:VCARD\r\n");
  // These lines are compared in the form the client writes, not the form sent: the quoted list
  // "work,cell" comes back as two TYPE parameters. The photo is missing here because it is
  // compared by its bytes below.
  const QStringList kept30 = {"CATEGORIES:Friends,Work", "TEL;TYPE=work;TYPE=cell:+1 555 0100", "EMAIL:ann@example.org",
                              "BDAY:--0203"};
  const QStringList kept40 = {
    "CATEGORIES:Friends,Work",         "EMAIL:ann@example.org",         "BDAY:--0203",
    "ANNIVERSARY;VALUE=DATE:20090808", "GEO:geo:37.386013,-122.082932", "PHOTO:data:image/png;base64," + photo64};
  XandikosServer xandikos;
  const struct
  {
    const char* what;
    bool onXandikos;
    QString card;
    QStringList kept;
  } cases[] = {
    {"vCard 3.0 on radicale", false, card30, kept30},
    {"vCard 3.0 on xandikos", true, card30, kept30},
    {"vCard 4.0 on xandikos", true, card40, kept40},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Each case gets a book of its own, so the single contact expected after loading is the card
    // of this case.
    const QString book = c.onXandikos ? XandikosBook(xandikos) : MakeBook(QStringLiteral("Cards"));
    PutCards(book, {c.card});
    TCDAddressbook client;
    Login(client, book);
    client.LoadAllContacts();
    ASSERT_EQ(client.ContactCount(), 1);
    TCDContact& contact = *client.GetContact(0);
    ASSERT_NE(contact.Photo(), nullptr);
    EXPECT_EQ(contact.Photo()->GetData(), photo);
    // Only the note is changed. Everything else the second client finds has passed through one
    // load and one store.
    contact.FNotes = QStringLiteral("new");
    contact.Store(false);

    TCDAddressbook again;
    Login(again, book);
    again.LoadAllContacts();
    ASSERT_EQ(again.ContactCount(), 1);
    TCDContact& stored = *again.GetContact(0);
    EXPECT_EQ(stored.FNotes, "new");
    ASSERT_NE(stored.Photo(), nullptr);
    // Comparing digests keeps a failure readable: it prints 32 bytes for each side instead of
    // 2000.
    EXPECT_EQ(QCryptographicHash::hash(stored.Photo()->GetData(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(photo, QCryptographicHash::Sha256));
    QString text = stored.GetvCard();
    // Long lines are folded with a line break and a space. Removing these pairs before the split
    // makes each property one line again, so the long PHOTO line can be compared whole.
    text.remove(QStringLiteral("\r\n "));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString& line : c.kept)
      EXPECT_TRUE(lines.contains(line)) << line.left(80).toStdString() << "\n" << text.left(2000).toStdString();
    if (c.card == card40)
    {
      // The phone keeps its value type, preference and types, whatever form the writer gives
      // the types; the card stays 4.0.
      const QStringList phones = lines.filter(QStringLiteral("TEL"));
      ASSERT_EQ(phones.size(), 1) << text.left(2000).toStdString();
      for (const char* part : {"VALUE=uri", "PREF=1", "work", "voice", ":tel:+1-555-0100"})
        EXPECT_TRUE(phones[0].contains(QString::fromLatin1(part), Qt::CaseInsensitive))
          << part << " " << phones[0].toStdString();
      EXPECT_TRUE(lines.contains(QStringLiteral("VERSION:4.0")));
    }
  }
}

// A card is known by its type: one named without ".vcf" is listed like the others.
TEST_F(CDAddressbookServerTest, ACardNamedWithoutTheExtensionIsListed)
{
  const QString book = MakeBook(QStringLiteral("Brackenfold"));
  const QStringList cards = VObject::MakeCards(3);
  PutCards(book, cards.mid(0, 2));
  TDavSettings settings;
  settings.UserName = QStringLiteral("alice");
  settings.Password = QStringLiteral("wonder");
  TDavConnection dav(settings);
  // The third card is put by hand, because PutCards gives each card a name ending in ".vcf".
  dav.Request("PUT", book + QStringLiteral("card-without-extension"), {"Content-Type: text/vcard; charset=utf-8"},
              cards[2].toUtf8());
  TCDAddressbook client;
  Login(client, book);
  client.LoadContactsETags();
  EXPECT_EQ(client.ContactCount(), 3);
  // Both ways of loading are checked, the listing of ETags and the full download, as each has to
  // recognise the card without help from its name.
  client.LoadAllContacts();
  ASSERT_EQ(client.ContactCount(), 3);
  const int index = client.IndexOfContact(QStringLiteral("card-without-extension"));
  ASSERT_GE(index, 0);
  VObject::ExpectReadsLike(*client.GetContact(index), VObject::ReadCards({cards[2]})[0]);
}

TEST_F(CDAddressbookServerTest, StoppingEndsEveryWorkerBeforeTheCallReturns)
{
  const QString book = MakeBook(QStringLiteral("Brackenfold"));
  PutCards(book, VObject::MakeCards(40));
  // The relay holds each REPORT and PUT for up to 100 times 50 ms, that is 5 seconds, unless it is
  // shut down itself. This keeps the workers in the middle of a request when the stop arrives.
  LoopbackRequestServer relay(QUrl(book).port(), [](const TLoopbackRequest& request, const std::atomic<bool>& stop) {
    if (request.Method == "REPORT" || request.Method == "PUT")
      for (int i = 0; i < 100 && !stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  for (const bool store : {false, true})
  {
    SCOPED_TRACE(store ? "batch store" : "multiget");
    auto client = std::make_unique<TCDAddressbook>();
    Login(*client, relay.Url(QUrl(book).path()));
    client->LoadContactsETags();
    ASSERT_EQ(client->ContactCount(), 40);
    for (int i = 0; i < client->ContactCount(); ++i)
      if (store)
      {
        // Only ETags have been loaded, so the contact has no name yet. One without a formatted
        // name is not stored, and no PUT would be there to interrupt.
        client->GetContact(i)->FFormattedName = QStringLiteral("x");
        client->GetContact(i)->Store(true);
      }
      else
        client->GetContact(i)->FGetOnNextMultiget = true;
    // Stops the client from a second thread, since this one is blocked in BatchStore or MultiGet.
    // The 300 ms give the workers time to get into their held requests.
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      client->StopAllThreads();
    });
    QElapsedTimer timer;
    timer.start();
    try
    {
      if (store)
        client->BatchStore(4);
      else
        client->MultiGet(4, 5);
    }
    catch (const Exception&)
    {
      // Stopped: the error of a broken request may come through.
    }
    // The limit lies below the 5 seconds of a single held request, so a call that waits for its
    // requests to run out fails here.
    EXPECT_LT(timer.elapsed(), 3000);
    // The stopping thread uses the client, so it must have ended before the client is destroyed in
    // the next line.
    stopper.join();
    client.reset();  // with no worker left, nothing runs on
  }
}
}

// A contact with every mapped field, a birthday and a PNG picture is accepted by the server;
// another program reads the card the server holds with its typed values and the picture's own
// bytes, and another vault reads every field back into its own field.
TEST_F(CDAddressbookServerTest, AContactWithEveryMappedFieldIsAcceptedAndReadBackByAnotherProgram)
{
  const TScopedAccessState rights;
  TModelTestVault vault;
  TContactList contacts(vault.DB());
  TContactFieldList& defs = contacts.GetFields();
  // The qualified name calls the base class's AddField even if the derived list has one of its
  // own. The second vault below gets the same field, so both can hold the same set of values.
  defs.Items(defs.TBaseFieldList::AddField(QString(), 19))->Store(false);
  TContact* anna = contacts.AddNew();
  for (const auto& [id, value] : MappedContactFields)
    anna->SetFieldByID(id, value);
  // The birthday is set and compared apart from the table, in the form FormatContactDate gives.
  anna->SetFieldByID(ContactField::Birthday, FormatContactDate(EncodeDate(1990, 5, 10)));
  const QByteArray png = PngBytes(3, 2);
  TPicture picture;
  picture.LoadFromBytes(png, "png");
  anna->SetPicture(&picture);

  const QString book = MakeBook(QStringLiteral("Brackenfold"));
  TCDAddressbook client;
  Login(client, book);
  TCDContact* card = client.NewContact();
  CopyContact(*anna, *card, 0);
  card->Store(false);
  ASSERT_TRUE(card->FStoreError.isEmpty()) << card->FStoreError.toStdString();

  TDavSettings settings;
  settings.UserName = QStringLiteral("alice");
  settings.Password = QStringLiteral("wonder");
  TDavConnection dav(settings);
  // Only the path of FHRef is used, which works for a full address as well as for a bare path. The
  // GET bypasses the client, so the card is judged as the server holds it.
  const TDavResponse held = dav.Request("GET", FServer.Url(QUrl(card->FHRef).path()), {}, {});
  ASSERT_EQ(held.Status, 200);
  const QList<QJsonObject> rows = VObject::ReadCards({QString::fromUtf8(held.Body)});
  ASSERT_EQ(rows.size(), 1);
  const QJsonObject& row = rows[0];
  EXPECT_EQ(row["fn"].toString(), "Anna Berg");
  const QJsonArray n = row["n"].toArray();
  EXPECT_EQ(n.at(0).toString(), "Berg");
  EXPECT_EQ(n.at(1).toString(), "Anna");
  // Without the hyphens, 1990-05-10 and 19900510 are the same, so either way of writing the date
  // passes. The line breaks of the note are evened out in the same way.
  EXPECT_EQ(row["bday"].toString().remove('-'), "19900510");
  EXPECT_EQ(row["note"].toString().replace("\r\n", "\n"), MappedContactFields.at(ContactField::Notes));
  // Collects the values of a property that can occur several times. An entry is either an array
  // whose first element is the value, or the bare value.
  const auto column = [&](const char* key) {
    QStringList values;
    for (const QJsonValue& line : row[key].toArray())
      values << (line.isArray() ? line.toArray().at(0).toString() : line.toString());
    return values;
  };
  const QStringList tels = column("tel"), emails = column("email"), streets = column("adr");
  for (const int32_t id : {3, 4, 23, 24, 32, 38, 39, 40, 41, 42, 50, 56, 57, 58, 59})
    EXPECT_TRUE(tels.contains(MappedContactFields.at(id))) << "TEL of field " << id;
  for (const int32_t id : {5, 18, 25, 49})
    EXPECT_TRUE(emails.contains(MappedContactFields.at(id))) << "EMAIL of field " << id;
  for (const int32_t id : {6, 27, 44})
    EXPECT_TRUE(streets.contains(MappedContactFields.at(id))) << "ADR of field " << id;
  // The phones keep their kinds: a mobile is a cell, a work fax a work fax.
  QStringList typed;
  // Joins each number with its types, as in "number CELL". The whole string has to match, so a
  // mobile with an additional type would not pass.
  for (const QJsonValue& line : row["tel"].toArray())
    typed << line.toArray().at(0).toString() + ' ' + line.toArray().at(1).toVariant().toStringList().join(',');
  EXPECT_TRUE(typed.contains(MappedContactFields.at(3) + " CELL")) << typed.join('|').toStdString();
  const QJsonArray photos = row["photo"].toArray();
  ASSERT_EQ(photos.size(), 1);
  EXPECT_EQ(photos.at(0).toArray().at(0).toString(), "PNG");
  // For a photo VObject gives the type and the SHA-256 digest of the picture in hex, so the digest
  // of the original bytes is what it must equal.
  EXPECT_EQ(photos.at(0).toArray().at(1).toString(),
            QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex()));

  TCDAddressbook reader;
  Login(reader, book);
  reader.LoadAllContacts();
  ASSERT_EQ(reader.ContactCount(), 1);
  TModelTestVault other;
  TContactList theirs(other.DB());
  TContactFieldList& otherDefs = theirs.GetFields();
  otherDefs.Items(otherDefs.TBaseFieldList::AddField(QString(), 19))->Store(false);
  TContact* copy = theirs.AddNew();
  // The same function as for the upload, now from card to model. A value that landed in a
  // neighbouring field on either way shows up in the comparison by field id.
  CopyContact(*reader.GetContact(0), *copy);
  for (const auto& [id, value] : MappedContactFields)
    EXPECT_EQ(copy->GetFieldByID(id), value) << "field " << id;
  EXPECT_EQ(copy->GetFieldByID(ContactField::Birthday), FormatContactDate(EncodeDate(1990, 5, 10)));
  ASSERT_TRUE(copy->HasPicture());
  EXPECT_EQ(copy->GetPicture().SaveToBytes(), png);
}
