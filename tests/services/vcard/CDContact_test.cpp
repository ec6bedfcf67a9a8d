/*
 * Feeds vCard texts to a contact, then checks the typed fields it reads and the lines it writes
 * back. The usual path is Card, which frames some content lines, then SetvCard, perhaps a change
 * to a field, and Write, whose text Lines splits for comparison. Write also keeps its text in a
 * list shared by the whole process; the last CDContactTest hands what has gathered there to
 * vobject, a separate vCard reader, so that test has to stay at the end. Another test compares the
 * contact's fields with vobject's reading of generated cards, and a fake owner serves downloads
 * for embedded objects.
 */
#include "services/vcard/CDContact.h"
#include "services/vcard/VCardText.h"

#include "TestSupport.h"
#include "VObject.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace
{
// The body must end its last line with CR LF, because END:VCARD is appended directly behind it.
QString Card(const QString& body)
{
  return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + body + QStringLiteral("END:VCARD\r\n");
}

// Nothing is unfolded here: a long property gives several entries, and those after the first start
// with a space. The empty piece behind the final CR LF is dropped.
QStringList Lines(const QString& text)
{
  return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Every text GetvCard gave in these tests: vobject must read each of them.
QStringList& Written()
{
  // A function's static lives until the process ends, so texts pile up across tests; a run with a
  // filter holds only those of the tests it ran.
  static QStringList written;
  return written;
}

// Tests that call GetvCard directly keep their text out of the list, and so out of the vobject
// check.
QString Write(TCDContact& contact)
{
  const QString text = contact.GetvCard();
  Written() += text;
  return text;
}

// One property read and the form it must be written in. Read may hold several lines, Written is
// always a single one.
struct TRoundTrip
{
  const char* Case;
  const char* Read;     // content lines between VERSION and END, CR LF after each
  const char* Written;  // the line that must come back
};

class TRoundTripTest : public testing::TestWithParam<TRoundTrip>
{
};

// Only the presence of the line is asked for, since the contact may write further lines around it.
// The first and last lines show that the frame is still in place.
TEST_P(TRoundTripTest, WritesTheLineBack)
{
  TCDContact contact(nullptr);
  contact.SetvCard(Card(QString::fromUtf8(GetParam().Read)));
  const QStringList lines = Lines(Write(contact));
  EXPECT_TRUE(lines.contains(QString::fromUtf8(GetParam().Written))) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines.first(), u"BEGIN:VCARD");
  EXPECT_EQ(lines.last(), u"END:VCARD");
}

// Case becomes part of the test's name, so it must be unique and made of letters and digits only.
// Backslashes are doubled for C++: the first N row holds Doe\;Jr, one component with an escaped
// semicolon. Several rows expect a normalised line instead of the one read: types in lower case
// and fixed order, so CELL, pref comes back as pref, cell; home where no known type is given; and
// N filled up to five components, so Doe;John gains three semicolons.
INSTANTIATE_TEST_SUITE_P(
    VCard, TRoundTripTest,
    testing::Values(TRoundTrip{"TelTypesInEnumerationOrder", "TEL;TYPE=CELL;TYPE=pref:+123\r\n", "TEL;TYPE=pref;TYPE=cell:+123"},
                    TRoundTrip{"TelWithoutTypeStaysWithout", "TEL:+1 555\r\n", "TEL:+1 555"},
                    TRoundTrip{"TelKeepsItsOtherParameters", "TEL;VALUE=uri;PREF=1;TYPE=work:tel:+1-555\r\n",
                               "TEL;TYPE=work;VALUE=uri;PREF=1:tel:+1-555"},
                    TRoundTrip{"BareVersion21TypeIsAType", "TEL;CELL:+9\r\n", "TEL;TYPE=cell:+9"},
                    TRoundTrip{"TelWithOnlyUnknownTypesIsHome", "TEL;TYPE=x-car-phone:+8\r\n", "TEL;TYPE=home:+8"},
                    TRoundTrip{"AddressWithOnlyUnknownTypesIsHome", "ADR;TYPE=x-holiday:;;2 Road;;;;\r\n",
                               "ADR;TYPE=home:;;2 Road;;;;"},
                    TRoundTrip{"GroupedEMailKeepsPrefixAndPref", "item1.EMAIL;type=INTERNET;type=pref:a@b.c\r\n",
                               "item1.EMAIL;TYPE=internet;TYPE=pref:a@b.c"},
                    TRoundTrip{"EMailWithoutTypeStaysWithout", "EMAIL:x@y.z\r\n", "EMAIL:x@y.z"},
                    TRoundTrip{"NameComponentsKeepTheirSemicolons", "N:Doe\\;Jr;Ann;;;\r\n", "N:Doe\\;Jr;Ann;;;"},
                    TRoundTrip{"BirthdayWithoutYearStays", "BDAY:--0203\r\n", "BDAY:--0203"},
                    TRoundTrip{"GeoURIStays", "GEO:geo:37.386013,-122.082932\r\n", "GEO:geo:37.386013,-122.082932"},
                    TRoundTrip{"GeoPairWrittenAsOneText", "GEO:47.37\\;8.54\r\n", "GEO:47.37;8.54"},
                    TRoundTrip{"UrlWithoutTypeIsOther", "URL:https://e.org/\r\n", "URL;TYPE=other:https://e.org/"},
                    TRoundTrip{"NGetsFiveComponents", "FN:John Doe\r\nN:Doe;John\r\n", "N:Doe;John;;;"},
                    TRoundTrip{"AdditionalNamesKeepTheirSpace", "N:Doe;John;Quinlan Paul;;\r\n", "N:Doe;John;Quinlan Paul;;"},
                    TRoundTrip{"NoteEscapes", "NOTE:one\\ntwo\\, three\\\\four\r\n", "NOTE:one\\ntwo\\, three\\\\four"},
                    TRoundTrip{"NoteEscapedSemicolonStaysSingle", "NOTE:a\\;b\r\n", "NOTE:a\\;b"},
                    TRoundTrip{"CategoriesStayAList", "CATEGORIES:a,b\r\n", "CATEGORIES:a,b"},
                    TRoundTrip{"NickNamesStayAList", "NICKNAME:Jim,Jimmie\r\n", "NICKNAME:Jim,Jimmie"},
                    TRoundTrip{"QuotedTelTypeListKeepsItsTypes", "TEL;TYPE=\"work,cell\":+7\r\n",
                               "TEL;TYPE=work;TYPE=cell:+7"},
                    TRoundTrip{"UnmappedPropertyKeepsParameterUpperCased", "X-FOO;x-bar=1:baz\r\n", "X-FOO;X-BAR=1:baz"},
                    TRoundTrip{"UnmappedGroupLineByteForByte", "item2.X-ABLABEL:_$!<Mobile>!$_\r\n",
                               "item2.X-ABLABEL:_$!<Mobile>!$_"},
                    TRoundTrip{"AddressTypesAndComponents", "ADR;TYPE=WORK;TYPE=pref:;;1 Road;Town;;123;Land\r\n",
                               "ADR;TYPE=work;TYPE=pref:;;1 Road;Town;;123;Land"},
                    TRoundTrip{"AddressOtherService", "ADR;X-SERVICE-TYPE=Other:;;x;;;;\r\n",
                               "ADR;TYPE=home;TYPE=other;X-SERVICE-TYPE=other:;;x;;;;"},
                    TRoundTrip{"ImppWithService", "IMPP;X-SERVICE-TYPE=Skype;TYPE=HOME:skype:someone\r\n",
                               "IMPP;TYPE=home;X-SERVICE-TYPE=skype:skype:someone"},
                    TRoundTrip{"BirthdayAsDate", "BDAY:19800514\r\n", "BDAY;VALUE=DATE:1980-05-14"},
                    TRoundTrip{"BirthdayExtendedForm", "BDAY;VALUE=date:1980-05-14\r\n", "BDAY;VALUE=DATE:1980-05-14"},
                    TRoundTrip{"OrganisationUnits", "ORG:Acme;Sales;East\r\n", "ORG:Acme;Sales;East"},
                    TRoundTrip{"QuotedPrintableSoftBreaksJoined",
                               "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=A9 =\r\nau lait\r\n",
                               "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 au lait"},
                    TRoundTrip{"FoldedWithTab", "NOTE:abc\r\n\tdef\r\n", "NOTE:abcdef"}),
    [](const testing::TestParamInfo<TRoundTrip>& info) { return info.param.Case; });

// Texts whose first writing once drifted further with every later read and write.
TEST(CDContactTest, AWrittenTextReadsAndWritesBackUnchanged)
{
  const char* const cards[] = {
      "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:caf=E9 au lait\r\n",  // not UTF-8
      "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Doe=3BJane;John;;;\r\n",       // ";" inside a component
      "LOGO;VALUE=u\"ri;ENCODING=b:aGk=\r\n",                                   // a quote that never closes
      "PHOTO;ENCODIN\"G=BASE64;TYPE=PNG:aGk=\r\n",                               // a quote in a name
      "N:Team;;;;\r\nx-addressbookserver-kind:\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n",  // a label without value
      "N:First;A;;;\r\nFN:A\r\nN:Second;B;;;\r\n",                                  // two N lines
  };
  for (const char* card : cards)
  {
    SCOPED_TRACE(card);
    TCDContact first(nullptr);
    first.SetvCard(Card(QString::fromUtf8(card)));
    const QString once = first.GetvCard();
    TCDContact second(nullptr);
    second.SetvCard(once);
    const QString twice = second.GetvCard();
    TCDContact third(nullptr);
    third.SetvCard(twice);
    // The first writing may differ from the card, as it can normalise or drop things. From the
    // second on the text has to be stable, so the third is compared with the second and not with
    // the input.
    EXPECT_EQ(third.GetvCard(), twice);
  }
}

TEST(CDContactTest, ReadsTypedFields)
{
  TCDContact contact(nullptr);
  contact.SetvCard(Card(QStringLiteral("FN:Jo Doe\r\nN:Doe;Jo;Quinlan Paul;Dr.;Jr.\r\nTEL;TYPE=CELL;TYPE=pref:+123\r\n"
                                       "item1.EMAIL;type=INTERNET;type=pref:a@b.c\r\nNOTE:x\\ny\\, z\r\n"
                                       "CATEGORIES:a,b\r\nURL:https://e.org/\r\nIMPP:xmpp:jo@e.org\r\n")));
  EXPECT_EQ(contact.FFormattedName, u"Jo Doe");
  EXPECT_EQ(contact.FLastName, u"Doe");
  EXPECT_EQ(contact.FFirstName, u"Jo");
  // Additional names are held as a comma-separated list: the space in the card's Quinlan Paul
  // becomes a comma in the field, and the round trip above expects the space again when written.
  EXPECT_EQ(contact.FOtherNames, u"Quinlan,Paul");
  EXPECT_EQ(contact.FPrefix, u"Dr.");
  EXPECT_EQ(contact.FSuffix, u"Jr.");
  // An escaped \n becomes CR LF in the field, and the escaped comma loses its backslash.
  EXPECT_EQ(contact.FNotes, u"x\r\ny, z");
  EXPECT_EQ(contact.FCategories, u"a,b");
  ASSERT_EQ(contact.PhoneNumbersCount(), 1);
  EXPECT_EQ(contact.GetPhoneNumber(0)->FPhoneAttributes, (TVCardPhoneAttributes{tpaPreferred, tpaCellular}));
  ASSERT_EQ(contact.EMailAddressesCount(), 1);
  EXPECT_EQ(contact.GetEMailAddress(0)->FFieldPrefix, u"item1");
  EXPECT_EQ(contact.GetEMailAddress(0)->FEMailTypes, (TVCardEMailTypes{ematInternet}));
  // For an e-mail address pref is a flag of its own and not a member of the type set, while a
  // phone number holds it among its attributes.
  EXPECT_TRUE(contact.GetEMailAddress(0)->FPreferred);
  EXPECT_EQ(contact.GetURL(0)->FURLType, utOther);
  EXPECT_EQ(contact.GetIM(0)->FProtocol, u"xmpp");
  EXPECT_EQ(contact.GetIM(0)->FValue, u"jo@e.org");
  // Reading a text marks the contact as stored; one that was only constructed is not, as the test
  // of new contacts checks.
  EXPECT_TRUE(contact.FStored);
}

TEST(CDContactTest, UnmappedLinesComeAfterTheModelsLinesBeforeEnd)
{
  TCDContact contact(nullptr);
  // The model's own lines come in a fixed order, so X-FOO moves from first place to behind TEL.
  // The unmapped lines keep their order among themselves.
  contact.SetvCard(Card(QStringLiteral("X-FOO:1\r\nFN:A\r\nTEL:2\r\nitem1.X-ABLABEL:L\r\nUID:u\r\n")));
  EXPECT_EQ(Lines(Write(contact)), (QStringList{"BEGIN:VCARD", "VERSION:3.0", "FN:A", "UID:u", "TEL:2", "X-FOO:1",
                                                "item1.X-ABLABEL:L", "END:VCARD"}));
}

TEST(CDContactTest, FoldsLongLinesByOctetsAtCharacterBoundaries)
{
  TCDContact contact(nullptr);
  contact.FFormattedName = QString(195, u'a');  // "FN:" + 195 = 198 … with the N line below
  contact.FNotes = QString(195, u'n');          // "NOTE:" + 195 = 200 characters
  const QStringList lines = Lines(Write(contact));
  // The property name and its colon take 5 of the 75 octets, which leaves 70 for the first piece
  // of the note.
  const qsizetype note = lines.indexOf(QStringLiteral("NOTE:") + QString(70, u'n'));
  ASSERT_GE(note, 0) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[note].size(), 75);
  EXPECT_EQ(lines[note + 1].size(), 75);
  // A continuation spends one octet on its leading space and carries 74. The 200 characters split
  // into 75 + 74 + 51, and the last 51 with their space make 52.
  EXPECT_EQ(lines[note + 2].size(), 52);
  EXPECT_TRUE(lines[note + 1].startsWith(u' ') && lines[note + 2].startsWith(u' '));

  // Three-octet characters and surrogate pairs: no line over 75 octets, none split.
  TCDContact wide(nullptr);
  wide.FFormattedName = QStringLiteral("W");
  // The euro sign takes three octets and the emoji four, so the note has 1 + 40 * 7 = 281 octets
  // and limits fall inside characters unless the fold steps back.
  wide.FNotes = QString::fromUtf8("x") + QString::fromUtf8("€😀").repeated(40);
  const QString text = Write(wide);
  for (const QString& line : Lines(text))
  {
    EXPECT_LE(line.toUtf8().size(), 75) << line.toStdString();
    // A QString holds the emoji as two code units; a line ending in the first of them would have
    // cut the pair apart.
    EXPECT_FALSE(line.back().isHighSurrogate());
  }
  TCDContact back(nullptr);
  // Reading joins the folded pieces again, so a lost or added character at any fold would show in
  // the note.
  back.SetvCard(text);
  EXPECT_EQ(back.FNotes, wide.FNotes);
}

TEST(CDContactTest, DeletingAnItemRemovesOnlyItsOwnKindsLabel)
{
  TCDContact contact(nullptr);
  contact.SetvCard(Card(QStringLiteral("FN:A\r\nitem2.TEL:1\r\nitem2.X-ABLABEL:phone\r\nitem3.EMAIL:a@b.c\r\n"
                                       "item3.X-ABLABEL:mail\r\n")));
  // The groups item2 and item3 are in use, so the lowest free number is 1; the search does not
  // continue from the highest.
  EXPECT_EQ(contact.NewFieldPrefix(), u"item1");
  // Deleting the phone number takes the label of its group along. Deleting the e-mail address
  // below leaves its label in the card, and both results are checked.
  contact.DeletePhoneNumber(0);
  contact.DeleteEMailAddress(0);
  const QStringList lines = Lines(Write(contact));
  EXPECT_FALSE(lines.contains(QStringLiteral("item2.X-ABLABEL:phone")));
  EXPECT_TRUE(lines.contains(QStringLiteral("item3.X-ABLABEL:mail")));
}

TEST(CDContactTest, NewFieldPrefixSkipsUsedGroups)
{
  TCDContact contact(nullptr);
  // The second group occurs only on an unmapped label line, yet it counts as used: handing it out
  // again would tie that label to a new item.
  contact.SetvCard(Card(QStringLiteral("item1.TEL:1\r\nitem2.X-ABLABEL:x\r\n")));
  EXPECT_EQ(contact.NewFieldPrefix(), u"item3");
}

TEST(CDContactTest, AGroupWritesNFromTheFormattedName)
{
  TCDContact contact(nullptr);
  contact.SetvCard(Card(QStringLiteral("FN:Team\r\nN:Team;;;;\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n")));
  // For a group the N line follows the formatted name, so the last name set below must not appear.
  // It is also written without the four closing semicolons that a person's N has.
  contact.FFormattedName = QStringLiteral("Crew");
  contact.FLastName = QStringLiteral("ignored");
  EXPECT_TRUE(Lines(Write(contact)).contains(QStringLiteral("N:Crew")));
}

TEST(CDContactTest, NewContactsHaveDistinctIdsAndAMinimalText)
{
  QSet<QString> uids;
  // Each contact is gone before the next one is made, so the ids must differ without comparing
  // living contacts. A set drops duplicates, so a single repeated id would leave fewer than 2000.
  for (int i = 0; i < 2000; ++i)
  {
    TCDContact contact(nullptr);
    uids.insert(contact.FUID);
    EXPECT_FALSE(contact.FStored);
  }
  EXPECT_EQ(uids.size(), 2000);
  TCDContact contact(nullptr);
  // Empty fields write no line of their own: without a name there is neither FN nor N, and the
  // generated id is the only content.
  EXPECT_EQ(Lines(Write(contact)), (QStringList{"BEGIN:VCARD", "VERSION:3.0", "UID:" + contact.FUID, "END:VCARD"}));
}

TEST(CDContactTest, ATextWithoutEndIsClosed)
{
  TCDContact contact(nullptr);
  // This text has neither VERSION nor END. The end line is added when writing, but no version is
  // made up, so the result goes from BEGIN straight to FN.
  contact.SetvCard(QStringLiteral("BEGIN:VCARD\r\nX-ADDRESSBOOKSERVER-KIND:group\r\nFN:Crew\r\n"));
  EXPECT_EQ(Lines(Write(contact)),
            (QStringList{"BEGIN:VCARD", "FN:Crew", "N:Crew", "X-ADDRESSBOOKSERVER-KIND:group", "END:VCARD"}));
}

TEST(CDContactTest, AnEmptyTextWritesTheFrame)
{
  TCDContact contact(nullptr);
  // Reading replaces what the constructor set: the generated id is gone afterwards, so no UID line
  // is written, although a contact never given a text has one.
  contact.SetvCard(QString());
  EXPECT_EQ(Lines(Write(contact)), (QStringList{"BEGIN:VCARD", "VERSION:3.0", "END:VCARD"}));
}

// Stands in for the address book that owns a contact. It answers a download with fixed bytes and a
// type, and notes each address, so a test can tell when and how often the contact asked.
class TFakeBook : public ICDContactOwner
{
public:
  QString ContactBaseURL() const override { return QStringLiteral("https://dav.example/book/"); }
  QByteArray DownloadObject(const QString& url, QString& contentType) override
  {
    Downloads += url;
    contentType = QStringLiteral("image/png");
    return QByteArrayLiteral("PNGDATA");
  }
  void StoreContact(TCDContact&) override {}
  void DeleteContact(TCDContact&) override {}
  QStringList Downloads;
};

TEST(CDContactTest, EmbeddedObjects)
{
  // Declared before the contacts that are given its address, so it is destroyed after them.
  TFakeBook book;
  // A base64 photo whose value ends in "=" keeps the next property apart.
  const QByteArray photo = QByteArray("\x89PNG\r\n\x1a\nphoto-bytes!", 20);
  TCDContact contact(&book);
  contact.SetvCard(Card(QStringLiteral("FN:P\r\nPHOTO;ENCODING=b;TYPE=PNG:") + QString::fromLatin1(photo.toBase64()) +
                        QStringLiteral("\r\nTEL:5\r\nLOGO;VALUE=uri:https://img.example/l.png\r\n")));
  // Guards the test data: 20 bytes leave a remainder of 2 when divided by 3, so base64 pads them
  // with one equals sign. With a length divisible by 3 the case would no longer be tested.
  ASSERT_TRUE(photo.toBase64().endsWith('='));
  ASSERT_NE(contact.Photo(), nullptr);
  EXPECT_EQ(contact.Photo()->GetData(), photo);
  EXPECT_EQ(contact.PhoneNumbersCount(), 1);
  ASSERT_NE(contact.Logo(), nullptr);
  // Reading the card and asking for the logo object loads nothing; the download happens only when
  // GetData wants the bytes.
  EXPECT_TRUE(book.Downloads.isEmpty());
  EXPECT_EQ(contact.Logo()->GetData(), "PNGDATA");
  EXPECT_EQ(contact.Logo()->FObjectType, u"image/png");
  EXPECT_EQ(book.Downloads, QStringList{"https://img.example/l.png"});
  const QStringList lines = Lines(Write(contact));
  // The logo is written as the reference it came as, even though its bytes have been loaded by
  // now.
  EXPECT_TRUE(lines.contains(QStringLiteral("LOGO;VALUE=uri:https://img.example/l.png")));
  TCDContact back(&book);
  // Joining the pieces with CR LF restores the folds, so the photo is read from folded base64.
  // Only the line end after END:VCARD is missing.
  back.SetvCard(lines.join(QStringLiteral("\r\n")));
  ASSERT_NE(back.Photo(), nullptr);
  EXPECT_EQ(back.Photo()->GetData(), photo);
  // An inline object keeps the TYPE parameter as its type, whereas the downloaded logo took the
  // content type the owner returned.
  EXPECT_EQ(back.Photo()->FObjectType, u"PNG");
}

TEST(CDContactTest, TypedFieldsEqualVObjectsReading)
{
  const QStringList cards = VObject::MakeCards(24);
  const QList<QJsonObject> expected = VObject::ReadCards(cards);
  // Must stop the test on failure, because the loop below indexes expected by the card's position.
  ASSERT_EQ(expected.size(), cards.size());
  for (int i = 0; i < cards.size(); ++i)
  {
    SCOPED_TRACE(cards[i].toStdString());
    TCDContact contact(nullptr);
    contact.SetvCard(cards[i]);
    VObject::ExpectReadsLike(contact, expected[i]);

    // X- lines come back byte for byte; a grouped line of the model keeps its group.
    const QStringList written = Lines(Write(contact));
    for (const QString& line : Lines(cards[i]))
    {
      // Everything before the first colon, that is group, name and parameters. The search for X-
      // looks only here, so a value that happens to contain those characters does not count.
      const QString head = line.left(line.indexOf(u':'));
      // Matches group and name from the start of a line up to its parameters or value. The name is
      // escaped because the dot after the group would otherwise match any character, and the
      // closing class keeps a longer name with the same beginning out.
      const QRegularExpression sameGroup(QStringLiteral("^") + QRegularExpression::escape(head.section(u';', 0, 0)) +
                                         QStringLiteral("[;:]"));
      if (head.contains(QStringLiteral("X-")))
      {
        EXPECT_TRUE(written.contains(line)) << line.toStdString();
      }
      else if (line.startsWith(QStringLiteral("item")))
      {
        // Parameters may come back in another order or case, so the whole line cannot be compared.
        // Exactly one line with this group and name shows that it was neither lost nor doubled.
        EXPECT_EQ(written.filter(sameGroup).size(), 1) << line.toStdString();
      }
    }
  }
}

// vCard 4.0 gives inline objects as data URIs: the bytes are read, and written back in the
// same form, whatever else changes.
TEST(CDContactTest, APhotoGivenAsADataURIKeepsItsBytes)
{
  QByteArray bytes;
  // 7919 is odd, so any 256 steps in a row give every byte value once, zero and the line end bytes
  // included. The 3000 bytes become 4000 base64 characters, which have to be folded many times.
  for (int i = 0; i < 3000; ++i)
    bytes += static_cast<char>((i * 7919) % 256);
  const QString uri = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
  TCDContact contact(nullptr);
  contact.SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nPHOTO:") + uri +
                   QStringLiteral("\r\nEND:VCARD\r\n"));
  ASSERT_NE(contact.Photo(), nullptr);
  EXPECT_EQ(contact.Photo()->GetData(), bytes);
  EXPECT_EQ(contact.Photo()->FObjectType, "image/png");
  contact.FNotes = QStringLiteral("changed");
  const QString written = Write(contact);
  QString unfolded = written;
  // Undoes the folding by removing each CR LF with the space behind it, so the URI can be found as
  // one line.
  unfolded.remove(QStringLiteral("\r\n "));
  EXPECT_TRUE(Lines(unfolded).contains(QStringLiteral("PHOTO:") + uri)) << written.toStdString();
  TCDContact again(nullptr);
  again.SetvCard(written);
  ASSERT_NE(again.Photo(), nullptr);
  // Comparing digests keeps a failure message to 32 bytes each instead of 3000.
  EXPECT_EQ(QCryptographicHash::hash(again.Photo()->GetData(), QCryptographicHash::Sha256),
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

// vCard 4.0 writes a date in the basic form alone ("19800514"); the extended form of 3.0 would
// make the card invalid there. A date without a year is kept as it came in either version.
TEST(CDContactTest, TheDatesOfACardAreWrittenInTheFormOfItsVersion)
{
  // The birthday is given in the basic form and the anniversary in the extended one, so in either
  // version one of the two has to be converted: 19800514 becomes 1980-05-14 in 3.0, and 2009-08-08
  // becomes 20090808 in 4.0.
  const struct
  {
    const char* version;
    const char* birthday;
    const char* anniversary;
  } cases[] = {
    {"3.0", "BDAY;VALUE=DATE:1980-05-14", "ANNIVERSARY;VALUE=DATE:2009-08-08"},
    {"4.0", "BDAY;VALUE=DATE:19800514", "ANNIVERSARY;VALUE=DATE:20090808"},
  };
  for (const auto& c : cases)
  {
    TCDContact contact(nullptr);
    contact.SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:%1\r\nFN:Ann\r\nBDAY:19800514\r\n"
                                    "ANNIVERSARY;VALUE=date:2009-08-08\r\nEND:VCARD\r\n")
                       .arg(QString::fromLatin1(c.version)));
    const QStringList lines = Lines(contact.GetvCard());
    for (const char* line : {c.birthday, c.anniversary})
      EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << c.version << " " << line << "\n"
                                                             << lines.join(u'|').toStdString();
  }
  TCDContact noYear(nullptr);
  noYear.SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nBDAY:--0203\r\nEND:VCARD\r\n"));
  EXPECT_TRUE(Lines(noYear.GetvCard()).contains(QStringLiteral("BDAY:--0203")));
}

TEST(CDContactTest, ABirthdayWithoutYearIsADayOfTheYear1900)
{
  // Month and day are placed in the year 1900, so --0203 reads as 3 February 1900. 31 February
  // does not exist and --02 has no day, so neither gives a date. After the change a 4.0 card
  // leaves the year out again, while a 3.0 card writes 1900 in full.
  struct
  {
    const char* version;
    const char* bday;
    QDate read;  // invalid: no date read, the line stays as it came
    const char* writtenAfterChange;  // BDAY once the date is moved to 4 March 1900
  } const cases[] = {
    {"4.0", "--0203", QDate(1900, 2, 3), "BDAY;VALUE=DATE:--0304"},
    {"3.0", "--02-03", QDate(1900, 2, 3), "BDAY;VALUE=DATE:1900-03-04"},
    {"4.0", "--0231", QDate(), "BDAY;VALUE=DATE:--0304"},
    {"4.0", "--02", QDate(), "BDAY;VALUE=DATE:--0304"},
  };
  for (const auto& c : cases)
  {
    const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:%1\r\nFN:Ann\r\nBDAY:%2\r\nEND:VCARD\r\n")
                           .arg(QString::fromLatin1(c.version), QString::fromLatin1(c.bday));
    TCDContact contact(nullptr);
    contact.SetvCard(text);
    // Where nothing could be read the field must equal a default TDateTime, not some date close to
    // the text.
    EXPECT_EQ(contact.FBirthDay, c.read.isValid() ? TDateTime::FromQDate(c.read) : TDateTime()) << c.bday;
    // Unchanged, the line goes back as it came.
    EXPECT_TRUE(Lines(contact.GetvCard()).contains(QStringLiteral("BDAY:") + QString::fromLatin1(c.bday))) << c.bday;
    // The contact has already been written once; the second writing must notice the new date and
    // no longer repeat the line that was read. In the last two rows this sets a date where there
    // was none.
    contact.FBirthDay = TDateTime::FromQDate(QDate(1900, 3, 4));
    EXPECT_TRUE(Lines(contact.GetvCard()).contains(QString::fromLatin1(c.writtenAfterChange)))
      << c.bday << "\n" << contact.GetvCard().toStdString();
  }
}

TEST(CDContactTest, ANameComponentHoldsItsSemicolonAndWritesItEscaped)
{
  TCDContact contact(nullptr);
  contact.SetvCard(Card(QStringLiteral("N:Doe\\;Jr;Ann;;;\r\n")));
  EXPECT_EQ(contact.FLastName, "Doe;Jr");
  EXPECT_EQ(contact.FFirstName, "Ann");
  // The field holds the bare semicolon and the backslash is added only when writing. Unescaped,
  // An;n would move its second half into the additional names.
  contact.FFirstName = QStringLiteral("An;n");
  EXPECT_TRUE(Lines(Write(contact)).contains(QStringLiteral("N:Doe\\;Jr;An\\;n;;;")));
}

// Last in this file: everything the tests above wrote.
TEST(CDContactTest, ZZEveryWrittenTextParsesInVObject)
{
  // This card is written last, so its row is the last one from vobject, and the list is not empty
  // even when the test runs alone.
  TCDContact contact(nullptr);
  contact.SetvCard(VObject::MakeCards(1).first());
  // Holds each character that needs an escape in a text value, and a line break. The break leaves
  // as an escaped \n, so vobject returns it as a single line feed and not as the CR LF of the
  // field.
  contact.FNotes = QStringLiteral("semi;colon, comma\\ backslash\r\nnew line");
  contact.FTitle = QStringLiteral("a;b");
  contact.FCategories = QStringLiteral("Friends,Work,Ünïcode");
  Write(contact);
  ASSERT_FALSE(Written().isEmpty());
  const QList<QJsonObject> rows = VObject::ReadCards(Written());
  // One result for each text: a card that vobject skipped or split in two would change the count.
  EXPECT_EQ(rows.size(), Written().size());
  EXPECT_EQ(rows.last()["note"].toString(), u"semi;colon, comma\\ backslash\nnew line");
  EXPECT_EQ(rows.last()["title"].toString(), u"a;b");
  // The commas in FCategories separate entries, so they must be written unescaped; escaped ones
  // would give vobject a single category.
  EXPECT_EQ(rows.last()["categories"].toArray(), QJsonArray({"Friends", "Work", "Ünïcode"}));
}
}
