#include "foundation/text/TextSortKey.h"

#include "foundation/text/StringUtils.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
int Sign(int Value)
{
  return (Value > 0) - (Value < 0);
}

// The keys must order every pair exactly as the comparison they stand in for, ties included:
// a list sorted by keys is shown as one sorted by comparing the texts.
TEST(TextSortKey, KeysCompareAsTheirTexts)
{
  const QString ZeroWidthSpace(QChar(0x200B));
  const std::pair<QString, QString> Pairs[] = {
    {"Item 2", "Item 10"},
    {"apple", "APPLE"},
    {"apple", "Banana"},
    {"007", "7"},
    {"a b", "ab"},
    {QString::fromUtf8("résumé"), "resume"},
    {QString::fromUtf8("Straße"), "Strasse"},
    {QString::fromUtf8("Ωmega"), "zeta"},
    {"", ""},
    {"", "a"},
    {"", " "},
    // Characters the collator passes over still come after the empty text.
    {"", ZeroWidthSpace},
    {ZeroWidthSpace, "a"},
    {QString("x") + QChar(0) + "y", "xy"},
    {"account 10", "account 9"},
  };
  for (const auto& [A, B] : Pairs)
  {
    SCOPED_TRACE((A + " | " + B).toStdString());
    const TTextSortKey KeyA(A);
    const TTextSortKey KeyB(B);
    EXPECT_EQ(Sign(KeyA.Compare(KeyB)), AnsiCompareText(A, B));
    EXPECT_EQ(Sign(KeyB.Compare(KeyA)), AnsiCompareText(B, A));
    EXPECT_EQ(KeyA.Compare(TTextSortKey(A)), 0);
  }
}

TEST(TextSortKey, AStableSortByKeysKeepsTheOrderOfTheComparison)
{
  const QStringList Texts = {"Mail 10", "mail 9", "", "Bank", "bank", "BANK 1", "Mail 10", "b", "", "Äpfel", "apfel"};
  QStringList ByText = Texts;
  std::stable_sort(ByText.begin(), ByText.end(),
                   [](const QString& A, const QString& B) { return AnsiCompareText(A, B) < 0; });
  std::vector<int> Order(static_cast<size_t>(Texts.size()));
  std::vector<TTextSortKey> Keys;
  for (int I = 0; I < Texts.size(); ++I)
  {
    Order[static_cast<size_t>(I)] = I;
    Keys.emplace_back(Texts[I]);
  }
  std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
    return Keys[static_cast<size_t>(A)].Compare(Keys[static_cast<size_t>(B)]) < 0;
  });
  QStringList ByKey;
  for (const int I : Order)
    ByKey << Texts[I];
  EXPECT_EQ(ByKey, ByText);
}
}  // namespace

namespace
{
// A long list's keys are made on several threads; each must be the key of its own text, also
// where the pieces the threads take meet, and for lists of every size around those pieces.
TEST(TextSortKey, KeysMadeOnSeveralThreadsAreEachTheirTextsKey)
{
  QStringList Texts;
  for (int I = 0; I < 1100; ++I)
    Texts << (I % 5 == 0 ? QString() : QString("Item %1").arg((I * 7919) % 1000));
  for (const int Workers : {0, 1, 3})
    for (const int Count : {0, 1, 255, 256, 257, 513, 1100})
    {
      SCOPED_TRACE(std::to_string(Workers) + " workers, " + std::to_string(Count) + " texts");
      const std::vector<TTextSortKey> Keys = MakeTextSortKeys(
        static_cast<size_t>(Count), [&Texts](size_t I) { return Texts[static_cast<qsizetype>(I)]; }, Workers);
      ASSERT_EQ(Keys.size(), static_cast<size_t>(Count));
      for (int I = 0; I < Count; ++I)
      {
        ASSERT_EQ(Keys[static_cast<size_t>(I)].Compare(TTextSortKey(Texts[I])), 0) << I;
        if (I > 0)
        {
          ASSERT_EQ(Sign(Keys[static_cast<size_t>(I - 1)].Compare(Keys[static_cast<size_t>(I)])),
                    AnsiCompareText(Texts[I - 1], Texts[I]))
            << I;
        }
      }
    }
}

// A text that cannot be made is the caller's error, whichever thread met it.
TEST(TextSortKey, ATextThatCannotBeMadeFailsTheKeys)
{
  for (const size_t Failing : {size_t(0), size_t(1500), size_t(1999)})
  {
    EXPECT_THROW(MakeTextSortKeys(
                   2000,
                   [Failing](size_t I) {
                     if (I == Failing)
                       throw std::runtime_error("no text");
                     return QString::number(I);
                   },
                   3),
                 std::runtime_error)
      << Failing;
  }
}
}  // namespace
