#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <map>

#include "FolderCloudStore.h"
#include "PassGroupTree.h"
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
  CloudPassEntries::TPassEntriesPairs Pairs{&Fields, &Icons, &Groups};
  ASSERT_TRUE(CloudPassEntries::SyncPassEntries(Vault.DB(), Store, Entries, Pairs, Settings));
  ASSERT_TRUE(CloudPassGroups::SyncPassGroups(Vault.DB(), Store, Groups, Entries, &Icons, Settings));
  CloudAttachments::TAttachmentsKind Kind{itPassEntry, "PassAttachments", CloudFiles::PassAttachmentsFile, 0, &Entries};
  ASSERT_TRUE(CloudAttachments::SyncAttachments(Vault.DB(), Store, Kind, stOwnCloud, Profile, Settings));
}

QByteArray Icon(int Shade)
{
  QImage Image(16, 16, QImage::Format_ARGB32);
  Image.fill(qRgb(Shade, 100, 200));
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  QImageWriter(&Buffer, "ico").write(Image);
  return Buffer.data();
}

// Everything a user sees of the password family, by names and texts rather than ids.
QStringList Dump(TModelTestVault& Vault)
{
  QStringList Lines;
  TNoteIconList Icons(Vault.DB());
  Icons.LoadAll();
  const auto IconText = [&](int32_t id) -> QString {
    if (id < 100)
      return QString::number(id);
    const TNoteIcon* Found = Icons.FindIcon(id);
    return Found && Found->HasIcon()
             ? QCryptographicHash::hash(const_cast<TNoteIcon*>(Found)->GetIcon().SaveToBytes(), QCryptographicHash::Md5).toHex()
             : "?";
  };
  TPassEntryList Entries(Vault.DB());
  Entries.LoadAll();
  std::map<int64_t, QString> Titles;
  for (int I = 0; I < Entries.Count(); ++I)
  {
    TPassEntry* Entry = Entries.Items(I);
    TPassEntryFieldList& Defs = Entry->GetFieldDefs();
    QStringList Values;
    for (int F = 0; F < Defs.EnabledCount(); ++F)
      if (!Entry->GetField(F).isEmpty())
        Values << Defs.Items(F)->GetName() + "=" + Entry->GetField(F);
    Values.sort();
    Titles[Entry->FidItem] = Entry->FSubject;
    QStringList Attachments;
    TAttachmentList List(Vault.DB(), Entry->FidItem);
    List.Load(true);
    for (int A = 0; A < List.Count(); ++A)
    {
      QBuffer Stream;
      Stream.open(QIODevice::ReadWrite);
      if (List.Get(A)->GetSize() > 0)
        List.Get(A)->StoreDataToStream(Stream);
      Attachments << List.Get(A)->GetFileName() + ":" +
                       QCryptographicHash::hash(Stream.data(), QCryptographicHash::Sha256).toHex().left(12);
    }
    Attachments.sort();
    Lines << "entry " + Values.join('|') + " tags=" + Entry->GetTags() + " icon=" + IconText(Entry->GetIconIndex()) +
               " att=" + Attachments.join(',');
  }
  TPassGroupList Groups(Vault.DB());
  Groups.LoadAll();
  for (int I = 0; I < Groups.Count(); ++I)
  {
    TPassGroup* Group = Groups.Items(I);
    QString Path = Group->FSubject;
    for (const TZELKItem* Parent = Groups.FindItem(Group->GetidParent()); Parent;
         Parent = Groups.FindItem(Parent->GetidParent()))
      Path = Parent->FSubject + "/" + Path;
    QStringList Members;
    for (const QString& ID : Group->PassEntries())
      Members << Titles[ID.toLongLong()];
    Members.sort();
    Lines << "group " + Path + " = " + Members.join(',');
  }
  Lines.sort();
  return Lines;
}

class PasswordFamilyTest : public ::testing::Test
{
protected:
  TTestClock Clock;
  TFolderCloudStore Store;
  TModelTestVault A, B;
};
}

TEST_F(PasswordFamilyTest, TwoVaultsOnOneFolderEndEqualAfterEditsDeletionsAndAdditionsOnBothSides)
{
  // A: a custom field "PIN", two custom icons, a three-level group tree, 30 entries with
  // attachments, tags, icons and the PIN.
  int32_t Pin = 0;
  {
    TPassEntryFieldList Fields(A.DB());
    Pin = Fields.Items(Fields.AddNewField("PIN"))->GetidField();
    Fields.Store(false);
  }
  int32_t Icons[2] = {};
  {
    TNoteIconList List(A.DB());
    List.LoadAll();
    for (int I = 0; I < 2; ++I)
    {
      TNoteIcon* New = List.AddNew();
      New->GetIcon().LoadFromBytes(Icon(40 + 100 * I), "ico");
      Icons[I] = New->FidNoteIcon;
    }
    List.Store(false);
  }
  std::vector<int64_t> Ids;
  {
    TPassEntryList List(A.DB());
    for (int I = 0; I < 30; ++I)
    {
      TPassEntry* Entry = List.AddNew();
      TPassEntryFieldList& Defs = Entry->GetFieldDefs();
      Entry->SetField(Defs.IndexOfField(PassField::Title, true), QString("Site %1").arg(I));
      Entry->SetField(Defs.IndexOfField(PassField::UserName, true), QString("user%1").arg(I));
      Entry->SetField(Defs.IndexOfField(PassField::Password, true), QString("pw;%1\"x").arg(I));
      Entry->SetField(Defs.IndexOfField(PassField::URL, true), QString("https://site%1.org").arg(I));
      Entry->SetField(Defs.IndexOfField(Pin, true), QString::number(1000 + I));
      Entry->SetTags(I % 2 ? "work" : "home, bank");
      Entry->SetIconIndex(I % 3 == 0 ? Icons[I % 2] : 7);
    }
    List.Store(false);
    for (int I = 0; I < List.Count(); ++I)
      Ids.push_back(List.Items(I)->FidItem);
  }
  for (int I = 0; I < 30; I += 3)
  {
    TAttachmentList List(A.DB(), Ids[size_t(I)]);
    TAttachment* Item = List.AddNew();
    Item->FidParent = Ids[size_t(I)];
    Item->SetFileName(QString("scan%1.pdf").arg(I));
    QByteArray Data(2000 + I, char('a' + I % 26));
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    Item->LoadDataFromStream(Stream);
    List.Store(false, false);
  }
  AddGroupTree(A, {QString::number(Ids[0]), QString::number(Ids[1])}, {QString::number(Ids[2])});

  Clock.Advance(10000);
  RunFamily(Store, A);
  Clock.Advance(10000);
  RunFamily(Store, B);
  ASSERT_EQ(Dump(B), Dump(A));

  // B edits 3 entries, deletes 2 and adds 1; A edits 3 others.
  Clock.Advance(60000);
  {
    TPassEntryList List(B.DB());
    List.LoadAll();
    for (int I = 0; I < List.Count(); ++I)
    {
      TPassEntry* Entry = List.Items(I);
      const int Password = Entry->GetFieldDefs().IndexOfField(PassField::Password, true);
      if (Entry->FSubject == "Site 4" || Entry->FSubject == "Site 5" || Entry->FSubject == "Site 6")
        Entry->SetField(Password, "changed in B");
    }
    List.Store(false);
    for (const char* Gone : {"Site 7", "Site 8"})
      List.DeleteItem(List.FindItem(QString(Gone)), true, nullptr, false);
    TPassEntryList Added(B.DB());
    TPassEntry* New = Added.AddNew();
    New->SetField(New->GetFieldDefs().IndexOfField(PassField::Title, true), "New in B");
    Added.Store(false);
  }
  {
    TPassEntryList List(A.DB());
    List.LoadAll();
    for (int I = 0; I < List.Count(); ++I)
    {
      TPassEntry* Entry = List.Items(I);
      if (Entry->FSubject == "Site 10" || Entry->FSubject == "Site 11" || Entry->FSubject == "Site 12")
        Entry->SetTags("editedA");
    }
    List.Store(false);
  }
  for (TModelTestVault* Vault : {&A, &B, &A, &B})
  {
    Clock.Advance(10000);
    RunFamily(Store, *Vault);
  }
  const QStringList InA = Dump(A);
  EXPECT_EQ(Dump(B), InA);
  EXPECT_EQ(InA.filter("entry ").size(), 29);
  EXPECT_EQ(InA.filter("changed in B").size(), 3);
  EXPECT_EQ(InA.filter("tags=editedA").size(), 3);
  EXPECT_EQ(InA.filter("Site 7").size(), 0);
  EXPECT_EQ(InA.filter("group Money/Banks = Site 0,Site 1").size(), 1) << InA.join('\n').toStdString();

  // One more run of each with nothing changed writes nothing.
  Store.Stored.clear();
  Clock.Advance(10000);
  RunFamily(Store, A);
  RunFamily(Store, B);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
}
