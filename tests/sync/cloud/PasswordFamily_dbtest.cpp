#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <functional>
#include <map>

#include "ScopedTempFolder.h"
#include "FolderCloudStore.h"
#include "PassFamily.h"
#include "PassLinksRun.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "sync/cloud/AttachmentsSync.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/FieldsSync.h"
#include "sync/cloud/NoteIconsSync.h"
#include "sync/cloud/PassEntriesSync.h"
#include "sync/cloud/PassGroupsSync.h"
#include "platform/core/Exception.h"

using namespace ZelkTest;

// Two vaults on one cloud folder, each running the whole password family in the order a run
// does (field definitions, icons, entries, groups, attachments), edit, delete and add between
// runs and end with the same entries, fields, tags, icons, groups and attachments.
namespace
{
constexpr int32_t Profile = 9;

void RunFamily(TFolderCloudStore& Store, TModelTestVault& Vault)
{
  TCloudMergeSettings Settings;
  Settings.DeleteItems = true;
  {
    TPassEntryFieldList Fields(Vault.DB());
    ASSERT_TRUE(CloudFields::SyncFields(Vault.DB(), Fields, Store, CloudFiles::PassFieldsFile,
                                        CloudFields::PassSyncInfoDatabase, stOwnCloud, Profile, Settings));
  }
  ASSERT_TRUE(CloudNoteIcons::SyncNoteIcons(Vault.DB(), Store, stOwnCloud, Profile, Settings));
  TSyncInfoList Fields(Vault.DB(), stOwnCloud), Icons(Vault.DB(), stOwnCloud), Entries(Vault.DB(), stOwnCloud),
    Groups(Vault.DB(), stOwnCloud);
  Fields.Load(Profile, CloudFields::PassSyncInfoDatabase);
  Icons.Load(Profile, CloudNoteIcons::SyncInfoDatabase);
  Entries.Load(Profile, CloudPassEntries::SyncInfoDatabase);
  Groups.Load(Profile, CloudPassGroups::SyncInfoDatabase);
  CloudPassEntries::TPassEntriesPairs Pairs{.Fields = &Fields, .Icons = &Icons};
  TPassLinksRun Links(Vault.DB(), Store);
  ASSERT_TRUE(CloudPassEntries::SyncPassEntries(Vault.DB(), Store, Entries, Pairs, Settings, Links.Links, Links.SyncIDs));
  ASSERT_TRUE(CloudPassGroups::SyncPassGroups(Vault.DB(), Store, Groups, Entries, &Icons, Settings));
  Links.Finish(Entries, &Groups);
  CloudAttachments::TAttachmentsKind Kind{itPassEntry, "PassAttachments", CloudFiles::PassAttachmentsFile, 0, &Entries};
  ASSERT_TRUE(CloudAttachments::SyncAttachments(Vault.DB(), Store, Kind, stOwnCloud, Profile, Settings));
}

class PasswordFamilyTest : public ::testing::Test
{
protected:
  TScopedTempFolder Temp;
  TTestClock Clock;
  TFolderCloudStore Store;
  TModelTestVault A, B;
};
}

TEST_F(PasswordFamilyTest, TwoVaultsOnOneFolderEndEqualAfterEditsDeletionsAndAdditionsOnBothSides)
{
  FillFamily(A, 30, 3);
  Clock.Advance(10000);
  RunFamily(Store, A);
  Clock.Advance(10000);
  RunFamily(Store, B);
  ASSERT_EQ(FamilyDump(B), FamilyDump(A));

  // B edits 3 entries, deletes 2 and adds 1; A edits 3 others.
  Clock.Advance(60000);
  EditFamily(A, B, 30, 3, 2, 1);
  for (TModelTestVault* Vault : {&A, &B, &A, &B})
  {
    Clock.Advance(10000);
    RunFamily(Store, *Vault);
  }
  const QStringList InA = FamilyDump(A);
  EXPECT_EQ(FamilyDump(B), InA);
  EXPECT_EQ(InA.filter("entry ").size(), 29);
  EXPECT_EQ(InA.filter("changed in B").size(), 3);
  EXPECT_EQ(InA.filter("tags=editedA").size(), 3);
  EXPECT_EQ(InA.filter("Site 7|").size(), 0);
  EXPECT_EQ(InA.filter("related=Site 0").size(), 3);
  EXPECT_EQ(InA.filter("links=Site 0 ").size(), 1);
  EXPECT_EQ(InA.filter("group Money/Banks = Site 0,Site 1").size(), 1) << InA.join('\n').toStdString();

  // One more run of each with nothing changed writes nothing.
  Store.Stored.clear();
  Clock.Advance(10000);
  RunFamily(Store, A);
  RunFamily(Store, B);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
}

// A damaged or missing index file is no evidence that its items were deleted: the run stops
// with an error, nothing of the vault goes, and once the file is mended the next run ends whole.
TEST_F(PasswordFamilyTest, ADamagedOrMissingIndexStopsTheRunAndDeletesNothing)
{
  const auto Damages = std::map<QString, std::function<QByteArray(const QByteArray&)>>{
    {"missing", nullptr},
    {"emptied", [](const QByteArray&) { return QByteArray(); }},
    {"header only", [](const QByteArray& File) { return File.left(File.indexOf("\r\n") + 2); }},
    {"a row's id garbled",
     [](QByteArray File) {
       const qsizetype Row = File.indexOf("\r\n") + 2;
       return File.replace(Row, 1, "x");
     }},
  };
  FillFamily(A, 6, 2);
  Clock.Advance(10000);
  RunFamily(Store, A);
  Clock.Advance(10000);
  RunFamily(Store, B);
  const QStringList Before = FamilyDump(B);
  ASSERT_EQ(Before, FamilyDump(A));
  for (const char* File : {CloudFiles::PassEntriesFile, CloudFiles::PassAttachmentsFile, CloudFiles::PassFieldsFile})
    for (const auto& [Damage, Change] : Damages)
    {
      SCOPED_TRACE(QString("%1 %2").arg(File, Damage).toStdString());
      const QByteArray Whole = Store.Load(File, true);
      if (Change)
        Store.Store(File, Change(Whole), true);
      else
        QFile::remove(Store.Path(File));
      Clock.Advance(10000);
      EXPECT_THROW(RunFamily(Store, B), Exception);
      EXPECT_EQ(FamilyDump(B), Before);
      Store.Store(File, Whole, true);
      Clock.Advance(10000);
      RunFamily(Store, B);
      EXPECT_EQ(FamilyDump(B), Before);
    }
  // A profile pointed at an empty folder.
  TFolderCloudStore Empty;
  EXPECT_THROW(RunFamily(Empty, B), Exception);
  EXPECT_EQ(FamilyDump(B), Before);
}
