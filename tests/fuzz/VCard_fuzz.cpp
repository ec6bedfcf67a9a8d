// The vCard reader of the contact model on any text, as CardDAV servers and vCard files
// deliver it, and the writer on whatever it read: a written text read and written again
// gives the same text (the first write normalises parameters, types and escapes; after that
// nothing may drift). The same bytes as a ".vcf" file: split into cards, each of which is read.
#include "FuzzSupport.h"

#include "services/vcard/CDContact.h"
#include "services/vcard/VCardFile.h"

namespace
{
void SplitAsAFile(const uint8_t* data, size_t size)
{
  const TVCardFileCards file = SplitVCardFile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  for (const QString& card : file.Cards)
  {
    ZelkFuzz::Check(card.trimmed().startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive) &&
                      card.trimmed().endsWith(QLatin1String("END:VCARD"), Qt::CaseInsensitive),
                    "a card of a file runs from BEGIN:VCARD to END:VCARD");
    TCDContact contact(nullptr);
    contact.SetvCard(card);
    contact.GetvCard();
  }
  ZelkFuzz::Check(file.Broken >= 0 && file.Broken <= static_cast<int>(size), "broken cards are counted sanely");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  SplitAsAFile(data, size);
  TCDContact contact(nullptr);
  contact.SetvCard(ZelkFuzz::Utf8(data, size));
  // Touch what callers read.
  for (int i = 0; i < contact.OtherFieldsCount(); ++i)
    contact.GetOtherField(i)->GetvText();
  contact.NewFieldPrefix();
  const QString written = contact.GetvCard();
  // Every line but the last field's (written unfolded) keeps to 75 octets.
  const QStringList lines = written.split(QStringLiteral("\r\n"));
  for (qsizetype i = 0; i + 2 < lines.size(); ++i)
    ZelkFuzz::Check(lines[i].toUtf8().size() <= 75, "lines are folded to 75 octets");

  TCDContact reread(nullptr);
  reread.SetvCard(written);
  const QString again = reread.GetvCard();
  TCDContact third(nullptr);
  third.SetvCard(again);
  // Not promised to settle, only to be read and written without a crash: control characters
  // other than line ends and TAB (no vCard text), and quoted-printable values (vCard 2.1), whose
  // soft line breaks may join a damaged value with the next line differently on the next read.
  const bool text = std::none_of(again.begin(), again.end(), [](QChar c)
                                 { return c.unicode() < 32 && c != u'\r' && c != u'\n' && c != u'\t'; });
  if (text && !again.contains(QStringLiteral("QUOTED-PRINTABLE"), Qt::CaseInsensitive))
    ZelkFuzz::CheckEqual(again, third.GetvCard(), "a written vCard writes the same text again");
  return 0;
}
