/*
 * Checks how contacts and groups travel through the clipboard, as binary data and as text. Stored
 * items are loaded into a list of groups and a list of contacts, StoreContactClipData turns both
 * into bytes, and LoadContactClipData fills two empty lists from them and returns which new id
 * replaced which old one. Naming the copies and adjusting group members are separate steps after
 * loading, and pasted items reach the database only through Store. Damaged data must raise
 * EReadError and leave nothing in the lists.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/core/Picture.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/Attachment.h"
#include "model/items/MemoryStream.h"
#include "model/items/StreamValue.h"
#include "model/types/ContactClipData.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

// Copy and paste of contacts and contact groups through the contacts view's clipboard format.
namespace
{
class ContactClipDataTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  // A real PNG encoded by Qt, since the paste decodes the picture. It has one colour, so a single
  // pixel is enough to recognise it.
  static QByteArray RedPng()
  {
    QImage Image(4, 3, QImage::Format_RGB32);
    Image.fill(Qt::red);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Bytes;
  }

  // A stored contact with a photo and an attachment.
  int64_t StoreContact(const QString& FirstName, const QString& Phone = "555")
  {
    TContactList List(DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, FirstName);
    // Field 3 takes the phone number; the paste test reads it back under the same number.
    Contact->SetFieldByID(3, Phone);
    TPicture Photo;
    Photo.LoadFromBytes(RedPng(), "png");
    Contact->SetPicture(&Photo);
    TAttachment* File = Contact->GetAttachments().AddNew();
    File->SetFileName(FirstName + ".txt");
    QByteArray Text = FirstName.toUtf8();
    // The buffer works on Text itself, so Text has to live until the attachment has read it.
    QBuffer Data(&Text);
    Data.open(QIODevice::ReadOnly);
    File->LoadDataFromStream(Data);
    List.Store(false);
    return Contact->GetidItem();
  }

  // The fourth constructor argument makes this a list of groups, which is why AddNew can be cast
  // to TContactGroup. Members are contact ids as text.
  int64_t StoreGroup(const QString& Name, const QStringList& Members, int64_t idParent = 0)
  {
    TContactList Groups(DB(), 0, false, true);
    auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
    Group->SetFieldByID(ContactField::GroupName, Name);
    Group->FidParent = idParent;
    Groups.Store(false);
    // Called after the group is stored. The members reach the database by this call, with no
    // further Store: a later load of the group finds them.
    Group->SetContacts(Members);
    return Group->GetidItem();
  }

  // What the view's copy puts under the format for these stored items.
  QByteArray Copy(const QString& ContactIDs, const QString& GroupIDs = QString())
  {
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(GroupIDs);
    TContactList Contacts(DB());
    Contacts.Load(ContactIDs);
    // Attachments are loaded by a call of their own, which has to come before the data is made.
    Contacts.LoadAttachments(true);
    return StoreContactClipData(Groups, Contacts);
  }

  static QString Ids(std::initializer_list<int64_t> List)
  {
    QStringList Texts;
    for (int64_t ID : List)
      Texts << QString::number(ID);
    return Texts.join(u',');
  }

  // The text has a menu ampersand, but the expected names contain only "Copy", so it has to be
  // removed when a copy is named.
  TTestLanguage Language{{}, {{114, "&Copy"}}};
  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};

TEST_F(ContactClipDataTest, ContactsPastedIntoAnotherVaultAreNewWithFieldsPhotoAndFilesAndIntoTheSameVaultNumberedCopies)
{
  const int64_t Ann = StoreContact("Ann");
  const int64_t Bob = StoreContact("Bob", "777");
  const QByteArray Data = Copy(Ids({Ann, Bob}));

  // An empty vault, so the two pasted contacts are the only ones found in it later.
  TModelTestVault Other;
  {
    TContactList Groups(Other.DB(), 0, false, true);
    TContactList Contacts(Other.DB());
    LoadContactClipData(Data, Groups, Contacts);
    ASSERT_EQ(Contacts.Count(), 2);
    Contacts.Store(false);
  }
  TContactList Stored(Other.DB());
  Stored.LoadAll();
  Stored.LoadAttachments(true);
  ASSERT_EQ(Stored.Count(), 2);
  for (int I = 0; I < Stored.Count(); ++I)
  {
    TContact* Contact = Stored.Items(I);
    const QString Name = Contact->GetFieldByID(ContactField::FirstName);
    // New contacts of that vault, not the source's under its ids.
    EXPECT_NE(Contact->GetidItem(), Ann);
    EXPECT_NE(Contact->GetidItem(), Bob);
    // The order of the loaded contacts is left open, so the name decides which phone number to
    // expect.
    EXPECT_EQ(Contact->GetFieldByID(3), Name == "Ann" ? "555" : "777");
    ASSERT_TRUE(Contact->HasPicture()) << Name.toStdString();
    EXPECT_EQ(Contact->GetPicture().Image().pixelColor(1, 1), QColor(Qt::red));
    ASSERT_EQ(Contact->GetAttachments().Count(), 1);
    EXPECT_EQ(Contact->GetAttachments()[0]->GetFileName(), Name + ".txt");
    EXPECT_EQ(Contact->GetAttachments()[0]->GetDataStream().buffer(), Name.toUtf8());
  }

  // The same vault: both equal a stored contact, so each paste gets the next free number.
  for (const QString& Expected : {QString("Ann (Copy 1)"), QString("Ann (Copy 2)")})
  {
    TContactList Groups(DB(), 0, false, true);
    TContactList Contacts(DB());
    LoadContactClipData(Data, Groups, Contacts);
    // Loaded afresh in each pass: the second time it contains "Ann (Copy 1)" from the first, and
    // the next free number is 2.
    TContactList Existing(DB());
    Existing.LoadAll();
    NamePastedContacts(Contacts, Existing);
    ASSERT_EQ(Contacts.Count(), 2);
    EXPECT_NE(Contacts.Items(0)->GetidItem(), Ann);
    EXPECT_EQ(Contacts.Items(0)->GetFieldByID(ContactField::FirstName), Expected);
    // Without this the second pass would find number 1 still free.
    Contacts.Store(false);
  }
}

TEST_F(ContactClipDataTest, TheTextListsTheGroupsThenTheContactsApartByALineOfHyphens)
{
  const int64_t Ann = StoreContact("Ann");
  const int64_t Bob = StoreContact("Bob");
  const int64_t Friends = StoreGroup("Friends", {QString::number(Ann)});
  TContactList Groups(DB(), 0, false, true);
  Groups.Load(QString::number(Friends));
  TContactList Contacts(DB());
  Contacts.Load(Ids({Ann, Bob}));
  const QString Text = ContactClipText(Groups, Contacts);
  EXPECT_TRUE(Text.startsWith("Friends")) << Text.toStdString();
  // Between the two contacts only: the lists are apart by an empty line.
  EXPECT_EQ(Text.count(QString(25, u'-')), 1) << Text.toStdString();
  // Groups come before contacts, and the contacts keep the order in which they were loaded.
  EXPECT_LT(Text.indexOf("Friends"), Text.indexOf("Ann"));
  EXPECT_LT(Text.indexOf("Ann"), Text.indexOf("Bob"));
}

// A cut deletes the contacts for good; pasted back, the groups that came along must name the
// pasted contacts, and may name no contact that is gone.
TEST_F(ContactClipDataTest, APastedGroupNamesThePastedContactsAndNoContactThatIsGone)
{
  const int64_t Ann = StoreContact("Ann");
  const int64_t Kept = StoreContact("Kept");
  const int64_t Gone = StoreContact("Gone");
  const int64_t Friends = StoreGroup("Friends", {QString::number(Ann), QString::number(Kept), QString::number(Gone)});
  // Only Ann is copied along with the group, though the group names three contacts.
  const QByteArray Data = Copy(QString::number(Ann), QString::number(Friends));
  // Deleted after the copy, so the data still names a contact that no longer exists.
  DB().ExecWriteSQL(1, QString("delete from Contacts where idContact=%1").arg(Gone), false);

  TContactList Groups(DB(), 0, false, true);
  TContactList Contacts(DB());
  const QHash<int64_t, int64_t> PastedIDs = LoadContactClipData(Data, Groups, Contacts);
  ASSERT_EQ(Groups.Count(), 1);
  ASSERT_EQ(Contacts.Count(), 1);
  const int64_t NewAnn = Contacts.Items(0)->GetidItem();
  EXPECT_NE(NewAnn, Ann);
  EXPECT_EQ(PastedIDs.value(Ann), NewAnn);

  TContactList Existing(DB());
  Existing.LoadAll();
  // Ann is replaced by her new id through PastedIDs, although the old contact is still stored.
  // Kept was not pasted but exists, so its id stays; Gone is in neither and is dropped.
  QStringList Members =
    PastedGroupMembers(static_cast<TContactGroup*>(Groups.Items(0))->GetContacts(), PastedIDs,
                       [&](int64_t ID) { return Existing.FindItem(ID) != nullptr; });
  QStringList Expected{QString::number(NewAnn), QString::number(Kept)};
  // The order of the members does not matter, so both lists are sorted before they are compared.
  Members.sort();
  Expected.sort();
  EXPECT_EQ(Members, Expected);
}

// Data under the format may come from any program on the display.
TEST_F(ContactClipDataTest, DataThatDoesNotFitIsRefusedWholeAndLeavesBothListsEmpty)
{
  const int64_t Ann = StoreContact("Ann");
  const QByteArray Good = Copy(QString::number(Ann));
  TContactList EmptyGroups(DB(), 0, false, true);
  TContactList EmptyContacts(DB());
  QBuffer GroupsOnly;
  GroupsOnly.open(QIODevice::WriteOnly);
  EmptyGroups.StoreToStream(GroupsOnly);
  // The bytes of an empty group list. Good begins with the same bytes, as it was copied without
  // groups, and the cases below use their length to find where the contacts start.
  const QByteArray GroupStream = GroupsOnly.data();

  // The contact stream's count, made to claim 2^31 (a negative int32) items.
  QByteArray HugeCount = Good;
  {
    QBuffer Stream;
    Stream.open(QIODevice::WriteOnly);
    EmptyContacts.StoreToStream(Stream);
    QByteArray Header = Stream.data();  // kind, definitions, count 0
    // Takes off the count of 0 so that the false one can stand in its place.
    Header.chop(4);
    const uint32_t Claimed = 0x80000000u;
    Header.append(reinterpret_cast<const char*>(&Claimed), 4);
    HugeCount = GroupStream + Header;
  }
  // The picture's length is the last four bytes before the picture itself, which ends the data.
  const qsizetype PictureSize = Good.size() - Good.lastIndexOf(QByteArray("\x89PNG", 4));
  QByteArray HugePicture = Good;
  {
    const int32_t Claimed = MaxPictureFileBytes + 1;
    HugePicture.replace(Good.size() - PictureSize - 4, 4, reinterpret_cast<const char*>(&Claimed), 4);
    // Filled up until the claimed length is really there. Otherwise the data would simply end too
    // early and the size limit would not be tested.
    HugePicture.append(QByteArray(MaxPictureFileBytes + 1 - PictureSize, '\0'));
  }
  QByteArray BrokenPicture = Good;
  // Overwrites the eight bytes after the PNG signature, the length and type of the first chunk.
  // The size of the data stays right, so only decoding can fail.
  BrokenPicture.replace(Good.size() - PictureSize + 8, 8, "brokenxx");
  // The contact's id made one of a calendar, whose table keeps narrower ids.
  const auto RawID = [](int64_t Value) { return QByteArray(reinterpret_cast<const char*>(&Value), sizeof Value); };
  QByteArray ForeignID = Good;
  // Makes sure the id occurs in the data as these raw bytes; otherwise the replacement would do
  // nothing and the case would be intact data.
  EXPECT_GE(ForeignID.indexOf(RawID(Ann)), 0);
  // The kind of item is in the top eight bits of the id, from bit 56 up, and the number 1 is below
  // it.
  ForeignID.replace(RawID(Ann), RawID((int64_t(itCalendar) << 56) | 1));

  const struct
  {
    const char* Name;
    QByteArray Data;
  } Cases[] = {
    {"empty", QByteArray()},
    {"groups only", GroupStream},
    {"cut by one byte", Good.left(Good.size() - 1)},
    {"cut in half", Good.left(Good.size() / 2)},
    {"a byte after the lists", Good + QByteArray(1, '\0')},
    {"contacts before groups", Good.mid(GroupStream.size()) + GroupStream},
    {"a count of 2^31", HugeCount},
    {"a picture larger than any picture file", HugePicture},
    {"a picture that does not decode", BrokenPicture},
    {"an id of another kind", ForeignID},
  };
  for (const auto& Case : Cases)
  {
    TContactList Groups(DB(), 0, false, true);
    TContactList Contacts(DB());
    EXPECT_THROW(LoadContactClipData(Case.Data, Groups, Contacts), EReadError) << Case.Name;
    // Holds even when the failure comes last, as with the extra byte, where both lists have been
    // read in full before it is noticed.
    EXPECT_EQ(Groups.Count(), 0) << Case.Name;
    EXPECT_EQ(Contacts.Count(), 0) << Case.Name;
  }
  TContactList Groups(DB(), 0, false, true);
  TContactList Contacts(DB());
  // The unchanged data loads, so the refusals above come from the changes made to it.
  LoadContactClipData(Good, Groups, Contacts);
  EXPECT_EQ(Contacts.Count(), 1);
}
}
