#include <gtest/gtest.h>

#include <QProcess>

#include "TestSupport.h"
#include "mail/Punycode.h"

namespace
{
QByteArray Encode(const QString& Label, const uint8_t* CaseFlags = nullptr)
{
  const auto* Units = reinterpret_cast<const char16_t*>(Label.utf16());
  size_t Length = 0;
  EXPECT_EQ(PunycodeEncode(size_t(Label.size()), Units, Length, CaseFlags, nullptr), pcSuccess);
  QByteArray Out(qsizetype(Length), '\0');
  size_t Capacity = Length;
  EXPECT_EQ(PunycodeEncode(size_t(Label.size()), Units, Capacity, CaseFlags, Out.data()), pcSuccess);
  EXPECT_EQ(Capacity, Length) << "measured and written lengths differ";
  return Out;
}

// Python's codec over the labels, one result each.
QList<QByteArray> PythonEncode(const QStringList& Labels)
{
  QProcess Python;
  Python.start("/usr/bin/python3", {ZelkTest::FixturePath("mail/fixtures/punycode.py")});
  EXPECT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  Python.write((Labels.join(u'\n') + u'\n').toUtf8());
  Python.closeWriteChannel();
  EXPECT_TRUE(Python.waitForFinished(60000));
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  QList<QByteArray> Lines = Python.readAllStandardOutput().split('\n');
  Lines.removeLast();
  return Lines;
}

TEST(PunycodeTest, EncoderAgreesWithPythonsCodec)
{
  struct TCase
  {
    QString Label;
    QByteArray Encoded;
  };
  const TCase Cases[] = {
    {QString::fromUtf8("bücher"), "bcher-kva"},
    {QString::fromUtf8("münchen"), "mnchen-3ya"},
    // No case folding: the capital stays.
    {QString::fromUtf8("Bücher"), "Bcher-kva"},
    {QString::fromUtf8("ü"), "tda"},
    {"abc", "abc-"},
    // RFC 3492 section 7.1: (A) Arabic, (B) Chinese, (E) Hebrew, (L) mixed Japanese with
    // capitals, (S) all basic; and plain Japanese.
    {QString::fromUtf8("ليهمابتكلموشعربي؟"), "egbpdaj6bu4bxfgehfvwxn"},
    {QString::fromUtf8("他们为什么不说中文"), "ihqwcrb4cv8a8dqg056pqjye"},
    {QString::fromUtf8("למההםפשוטלאמדבריםעברית"), "4dbcagdahymbxekheh6e0a7fei0b"},
    {QString::fromUtf8("3年B組金八先生"), "3B-ww4c5e180e575a65lsy2b"},
    {QString::fromUtf8("さかな"), "u8jta8d"},
    {"-> $1.00 <-", "-> $1.00 <--"},
    // Beyond 16 bits: a surrogate pair is one code point.
    {QString::fromUtf8("a😀b"), "ab-no82a"},
  };
  QStringList Labels;
  for (const TCase& Case : Cases)
    Labels << Case.Label;
  const QList<QByteArray> Python = PythonEncode(Labels);
  ASSERT_EQ(Python.size(), Labels.size());
  for (qsizetype I = 0; I < Labels.size(); ++I)
  {
    const TCase& Case = Cases[I];
    EXPECT_EQ(Python[I], Case.Encoded) << "the table is wrong for " << Case.Label.toStdString();
    EXPECT_EQ(Encode(Case.Label), Case.Encoded) << Case.Label.toStdString();
  }
}

TEST(PunycodeTest, StatusesOfCapacityBadInputAndCaseFlags)
{
  const QString Label = QString::fromUtf8("bücher");
  const auto* Units = reinterpret_cast<const char16_t*>(Label.utf16());
  char Out[16];
  for (size_t Capacity = 0; Capacity < 9; ++Capacity)
  {
    size_t Length = Capacity;
    EXPECT_EQ(PunycodeEncode(6, Units, Length, nullptr, Out), pcBigOutput) << Capacity;
  }
  size_t Length = 9;
  EXPECT_EQ(PunycodeEncode(6, Units, Length, nullptr, Out), pcSuccess);
  EXPECT_EQ(QByteArray(Out, qsizetype(Length)), "bcher-kva");

  const char16_t Lone[] = {u'a', char16_t(0xD800), u'b'};
  EXPECT_EQ(PunycodeEncode(3, Lone, Length, nullptr, nullptr), pcBadInput);
  const char16_t Reversed[] = {char16_t(0xDC00), char16_t(0xD800)};
  EXPECT_EQ(PunycodeEncode(2, Reversed, Length, nullptr, nullptr), pcBadInput);

  // A long label before a code point far above 128 makes a delta beyond 32 bits.
  const QString Long = QString(5000, u'a') + QString::fromUtf8("\U0010FFFF");
  EXPECT_EQ(
    PunycodeEncode(size_t(Long.size()), reinterpret_cast<const char16_t*>(Long.utf16()), Length, nullptr, nullptr),
    pcOverflow);

  // Flags force the case of basic characters and of each code point's last digit.
  const uint8_t Flags[] = {1, 1, 0, 0, 0, 0};
  EXPECT_EQ(Encode(Label, Flags), "Bcher-kvA");
  const uint8_t Lower[] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Encode(QString::fromUtf8("BüCHER"), Lower), "bcher-kva");
}

TEST(PunycodeTest, DomainEncodesOnlyTheDomainLabels)
{
  struct TCase
  {
    QString Address;
    QByteArray Encoded;
    bool NeedsUTF8;
  };
  const TCase Cases[] = {
    {QString::fromUtf8("c@bücher.example.test"), "c@xn--bcher-kva.example.test", false},
    {QString::fromUtf8("münchen.bücher"), "xn--mnchen-3ya.xn--bcher-kva", false},
    {"Mixed.Case@Example.TEST", "Mixed.Case@Example.TEST", false},
    {QString::fromUtf8("Bücher.test"), "xn--Bcher-kva.test", false},
    // The mailbox name is not a domain: encoding it would send the mail to someone else.
    {QString::fromUtf8("jörg@bücher.test"), QString::fromUtf8("jörg@xn--bcher-kva.test").toUtf8(), true},
    {QString::fromUtf8("a.ü@x.test"), QString::fromUtf8("a.ü@x.test").toUtf8(), true},
    // A quoted local part holding "@": the domain is after the last one.
    {QString::fromUtf8("\"a@b\"@ü.test"), "\"a@b\"@xn--tda.test", false},
    {QString::fromUtf8("a..ü."), "a..xn--tda.", false},
    {"", "", false},
    {"@", "@", false},
  };
  for (const TCase& Case : Cases)
  {
    const QByteArray Encoded = PunycodeEncodeDomain(Case.Address);
    EXPECT_EQ(Encoded, Case.Encoded) << Case.Address.toStdString();
    EXPECT_EQ(AddressNeedsUTF8(Encoded), Case.NeedsUTF8) << Case.Address.toStdString();
  }
}
}
