#include "foundation/text/TextSortKey.h"

#include "foundation/text/StringUtils.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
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
