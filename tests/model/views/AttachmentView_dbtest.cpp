/*
 * Attachments are built in memory with names and sizes chosen by the test, then handed straight to
 * the view, which turns them into column texts or compares two of them.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "model/items/Attachment.h"
#include "model/views/AttachmentView.h"

using namespace ZelkTest;

// The attachment list's column texts and order.
namespace
{
class AttachmentViewTest : public ::testing::Test
{
protected:
  TAttachment* Add(const QString& FileName, int Size)
  {
    TAttachment* Attachment = Attachments.AddNew();
    Attachment->SetFileName(FileName);
    QByteArray Data(Size, 'x');
    QBuffer Content(&Data);
    Content.open(QIODevice::ReadOnly);
    Attachment->LoadDataFromStream(Content);
    return Attachment;
  }

  TTestLanguage Language{405};
  TModelTestVault Vault;
  TAttachmentList Attachments{Vault.DB(), 0};
  TAttachmentView View{Vault.DB(), TAttachmentView::AttachmentViewID};
};

TEST_F(AttachmentViewTest, ColumnsShowNameSizeAndTypeAReferencedFileWithoutSize)
{
  // The type is what follows the last dot of the file name, in capitals, so the dot in the folder
  // "notes.v2" gives README no type. A name with a path counts as a reference: its size stays
  // empty although 12 bytes were loaded.
  const struct
  {
    QString FileName;
    QString Size, Type;
  } Cases[] = {
    {"report.final.pdf", "12 B", "PDF"},
    {"/home/u/report.final.pdf", "", "PDF"},
    {"C:\\Docs\\notes.v2\\README", "", ""},
    {"archive.tar.gz", "12 B", "GZ"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.FileName.toStdString());
    TAttachment* Attachment = Add(Case.FileName, 12);
    EXPECT_EQ(View.GetFieldText(*Attachment, 1201, false), Case.FileName);
    EXPECT_EQ(View.GetFieldText(*Attachment, 1203, false), Case.Size);
    EXPECT_EQ(View.GetFieldText(*Attachment, 1204, false), Case.Type);
  }
  EXPECT_EQ(View.GetFieldName(1201), "T405");
}

TEST_F(AttachmentViewTest, AttachmentsCompareByTheKeysThenByName)
{
  TAttachment* Small = Add("b.txt", 10);
  TAttachment* Large = Add("a.txt", 2000);
  EXPECT_GT(View.CompareItem(Small, Large), 0);
  View.AddSortFiled(1203);
  EXPECT_LT(View.CompareItem(Small, Large), 0);
  // Adding the key a second time reverses it: 10 against 2000 was less before and is greater now.
  View.AddSortFiled(1203);
  EXPECT_GT(View.CompareItem(Small, Large), 0);
  EXPECT_EQ(View.CompareItem(Small, nullptr), 0);
}
}
