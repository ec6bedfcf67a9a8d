/*
 * Lets tests compare the program's vCard handling with that of a Python script. Run starts a new
 * process for each call, hands it a command and input, and returns its output. MakeCards cuts that
 * output into cards, ReadCards turns it into JSON rows, and ExpectReadsLike holds a contact
 * against one such row.
 */
#include "VObject.h"

#include "TestSupport.h"
#include "services/vcard/CDContact.h"

#include <QJsonArray>

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace VObject
{
namespace
{
QByteArray Run(const QString& command, const QStringList& arguments, const QByteArray& input)
{
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               QStringList{ZelkTest::FixturePath(QStringLiteral("services/fixtures/vobject_cards.py")), command} + arguments);
  EXPECT_TRUE(python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  python.write(input);
  // Closing the channel tells the script that its input has ended; a script that reads to the end
  // would otherwise keep waiting.
  python.closeWriteChannel();
  python.waitForFinished(120000);
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString()
                                  << "(python3-vobject is installed by scripts/install-deps)";
  return python.readAllStandardOutput();
}
}

QStringList MakeCards(int count)
{
  const QString all = QString::fromUtf8(Run(QStringLiteral("make"), {QString::number(count)}, {}));
  QStringList cards;
  // Splitting removes the end mark, so it is put back on each card. The empty piece after the last
  // mark is skipped and makes no card.
  for (const QString& card : all.split(QStringLiteral("END:VCARD\r\n"), Qt::SkipEmptyParts))
    cards += card + QStringLiteral("END:VCARD\r\n");
  return cards;
}

QList<QJsonObject> ReadCards(const QStringList& cards)
{
  QList<QJsonObject> rows;
  const QByteArray out = Run(QStringLiteral("read"), {}, cards.join(QString()).toUtf8());
  // The output holds one JSON object per line; the empty piece after a final line break is no row.
  for (const QByteArray& line : out.split('\n'))
    if (!line.isEmpty())
      rows += QJsonDocument::fromJson(line).object();
  return rows;
}

void ExpectReadsLike(const TCDContact& contact, const QJsonObject& row)
{
  EXPECT_EQ(contact.FUID, row["uid"].toString());
  EXPECT_EQ(contact.FFormattedName, row["fn"].toString());
  const QJsonArray n = row["n"].toArray();
  // The contact separates further names by commas, the row by blanks, so the commas are replaced
  // in a copy: "A,B" compares as "A B".
  EXPECT_EQ((QStringList{contact.FLastName, contact.FFirstName, QString(contact.FOtherNames).replace(u',', u' '),
                         contact.FPrefix, contact.FSuffix}),
            (QStringList{n[0].toString(), n[1].toString(), n[2].toString(), n[3].toString(), n[4].toString()}));
  EXPECT_EQ(contact.FOrganization, row["org"].toArray()[0].toString());
  EXPECT_EQ(contact.FDivisions, row["org"].toArray()[1].toString());
  EXPECT_EQ(contact.FTitle, row["title"].toString());
  EXPECT_EQ(QString(contact.FNotes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), row["note"].toString());
  const QJsonArray tels = row["tel"].toArray();
  // ASSERT_EQ leaves this function when the counts differ, so the loop never asks for a phone
  // number that one side lacks.
  ASSERT_EQ(contact.PhoneNumbersCount(), tels.size());
  for (int t = 0; t < tels.size(); ++t)
  {
    EXPECT_EQ(contact.GetPhoneNumber(t)->FNumber, tels[t].toArray()[0].toString());
    QStringList words;
    // The attribute values 0 to 15 are also the indexes into VCardPhoneWords.
    for (int w = 0; w < 16; ++w)
      if (contact.GetPhoneNumber(t)->FPhoneAttributes.Contains(static_cast<TVCardPhoneAttribute>(w)))
        words += QString::fromLatin1(VCardPhoneWords[w]);
    // The words are gathered in attribute order and sorted here; the row's words are compared in
    // the order they come, so they must arrive sorted.
    words.sort();
    QStringList theirs;
    for (const auto& word : tels[t].toArray()[1].toArray())
      theirs += word.toString();
    EXPECT_EQ(words, theirs);
  }
  const QJsonArray emails = row["email"].toArray();
  ASSERT_EQ(contact.EMailAddressesCount(), emails.size());
  for (int e = 0; e < emails.size(); ++e)
  {
    EXPECT_EQ(contact.GetEMailAddress(e)->FAddress, emails[e].toArray()[0].toString());
    EXPECT_EQ(contact.GetEMailAddress(e)->FPreferred, emails[e].toArray()[1].toArray().contains(QStringLiteral("PREF")));
    EXPECT_EQ(contact.GetEMailAddress(e)->FFieldPrefix, emails[e].toArray()[2].toString());
  }
  const QJsonArray adr = row["adr"].toArray()[0].toArray();
  // Exactly one address is required, as only the first on each side is compared.
  ASSERT_EQ(contact.AddressesCount(), 1);
  const TVCardAddress& a = *contact.GetAddress(0);
  EXPECT_EQ((QStringList{a.FStreetAddress, a.FCity, a.FRegion, a.FPostalCode, a.FCountry}),
            (QStringList{adr[0].toString(), adr[1].toString(), adr[2].toString(), adr[3].toString(), adr[4].toString()}));
  EXPECT_EQ(contact.GetURL(0)->FURL, row["url"].toArray()[0].toString());
}
}
