/*
 * Checks the registry behind "cid:" addresses without a web view, by calling its functions
 * directly. The tests fill attachment lists, offer them to the registry and compare what
 * FindAttachment returns. They pin down which list wins, that removal uncovers the next one, and
 * that the vault's close event empties the registry. The registry is shared by the whole process,
 * so each test must leave it empty.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestVault.h"
#include "foundation/db/DBEvents.h"
#include "mail/ui/CidSchemeHandler.h"
#include "model/items/Attachment.h"

using namespace ZelkTest;

// The registry of attachment lists that serve "cid:" addresses.
class CidSchemeHandlerTest : public ::testing::Test
{
protected:
  void TearDown() override { NSHandlerClear(); }
  TAttachment* Add(TAttachmentList& List, const QString& Name, const QString& CID, const QByteArray& Bytes)
  {
    TAttachment* Attachment = List.AddNew();
    Attachment->SetFileName(Name);
    Attachment->FCID = CID;
    QBuffer Data;
    Data.setData(Bytes);
    Data.open(QIODevice::ReadOnly);
    Attachment->LoadDataFromStream(Data);
    return Attachment;
  }
  TModelTestVault Vault;
};

TEST_F(CidSchemeHandlerTest, TheFirstListOfferedServesAndEachListIsKeptOnce)
{
  TAttachmentList First(Vault.DB(), 0), Second(Vault.DB(), 0);
  TAttachment* InFirst = Add(First, "a.png", "cid:pic@x", "1");
  TAttachment* InSecond = Add(Second, "b.png", "cid:pic@x", "2");
  TAttachment* OnlySecond = Add(Second, "c.png", "cid:other@x", "3");
  NSHandlerAddAttachments(nullptr);
  EXPECT_EQ(NSHandlerListCount(), 0) << "no list, no registry";
  NSHandlerAddAttachments(&First);
  NSHandlerAddAttachments(&Second);
  // Offering First again neither adds an entry nor moves it behind Second: "cid:pic@x" is in both
  // lists and must still give InFirst below.
  NSHandlerAddAttachments(&First);
  EXPECT_EQ(NSHandlerListCount(), 2);

  // An address may match a content id, a file name or "cid:" followed by the attachment's id; the
  // upper-case row shows that case matters.
  const struct
  {
    QString URL;
    TAttachment* Found;
  } Cases[] = {
    {"cid:pic@x", InFirst}, {"cid:other@x", OnlySecond},
    {"b.png", InSecond},    {"cid:" + QString::number(OnlySecond->FidAttachment), OnlySecond},
    {"CID:PIC@X", nullptr}, {"cid:missing@x", nullptr},
    {"", nullptr},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FindAttachment(Case.URL), Case.Found) << Case.URL.toStdString();

  NSHandlerDeleteAttachments(&First);
  EXPECT_EQ(FindAttachment("cid:pic@x"), InSecond);
  TAttachmentList Never(Vault.DB(), 0);
  // Removing a list that was never offered changes nothing, so Second remains as the one entry.
  NSHandlerDeleteAttachments(&Never);
  EXPECT_EQ(NSHandlerListCount(), 1);
}

TEST_F(CidSchemeHandlerTest, AfterTheVaultClosesNoAddressIsFoundUntilAListIsOfferedAgain)
{
  TAttachmentList List(Vault.DB(), 0);
  Add(List, "a.png", "cid:pic@x", "1");
  NSHandlerAddAttachments(&List);
  // Only the event is raised; the vault and List stay alive, so the empty result comes from the
  // registry's reaction to it.
  TDBEvents::DoEvent(dbeAfterClose);
  EXPECT_EQ(FindAttachment("cid:pic@x"), nullptr);
  EXPECT_EQ(NSHandlerListCount(), 0);
  NSHandlerAddAttachments(&List);
  EXPECT_NE(FindAttachment("cid:pic@x"), nullptr);
}
