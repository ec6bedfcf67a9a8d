#include <gtest/gtest.h>

#include "sync/cloud/CloudSums.h"

// The manifest of sums as the cloud folder keeps it: every file's sums come back in their
// order, also for a name that needs quoting.
TEST(CloudSumsTest, TheManifestGivesBackEveryFilesSums)
{
  const QMap<QString, QStringList> Sums{{"PassEntries.csv", {TCloudSums::Sum("new"), TCloudSums::Sum("old")}},
                                        {"odd;name.csv", {TCloudSums::Sum("x")}}};
  const QByteArray Text = TCloudSums::Write(Sums);
  EXPECT_TRUE(Text.startsWith("\xEF\xBB\xBF" "File;Sums;\r\n"));
  EXPECT_EQ(TCloudSums::Read(Text), Sums);
  EXPECT_TRUE(TCloudSums::Read(QByteArray()).isEmpty());
  EXPECT_EQ(TCloudSums::Sum("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
