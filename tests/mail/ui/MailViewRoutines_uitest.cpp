/*
 * Checks the helpers behind the mail view: text scaling, picture resizing, the encodings menu,
 * section kinds, folder types and the step to a neighbouring message. The first four need only Qt
 * objects or numbers; the last two work on a vault database opened by their fixture. TFakeMailView
 * takes the place of the window for the message step, giving a list of rows in which sections and
 * messages are mixed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>

#include "ModelTestVault.h"
#include "foundation/settings/Params.h"
#include "mail/ui/MailView.h"
#include "mail/ui/MailViewRoutines.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

namespace
{
// A mail view of a folder whose list holds messages and section rows, as a list of kinds
// (0 a message) and the message ids of the message rows.
class TFakeMailView : public IMailView
{
public:
  TFakeMailView(TDB& DB, TMailFolder* Folder) : FAccounts(DB), FMessages(DB), FFolder(Folder) {}
  // Adds to both vectors so that a row number means the same in each. A section row has no message
  // and gets a null pointer.
  void AddRow(uint8_t Kind)
  {
    FKinds.push_back(Kind);
    FRows.push_back(Kind == 0 ? FMessages.AddNew() : nullptr);
  }
  TMailFolder* FocusedFolder() override { return FFolder; }
  TMailAccount* FocusedAccount(bool& SharedNode) override
  {
    SharedNode = false;
    return nullptr;
  }
  TMailAccountList& ViewAccounts() override { return FAccounts; }
  int RowCount() override { return int(FKinds.size()); }
  uint8_t RowKind(int Row) override { return FKinds[size_t(Row)]; }
  TMessage* RowMessage(int Row) override { return FRows[size_t(Row)]; }
  int FocusedRow() override { return -1; }
  int SelectedCount() override { return 0; }
  bool IsBusy() override { return false; }
  void RestartPreviewTimer() override {}
  void EnableSelectionTool(bool) override {}
  QAction* MarkAsSpam() override { return &FSpam; }
  QAction* MarkAsNotSpam() override { return &FNotSpam; }
  void BindSpamButton(QAction*, int, const QString&) override {}
  // Only for message rows: a section row's pointer is null. Like the other row methods it does not
  // check the range.
  int64_t Id(int Row) { return FRows[size_t(Row)]->GetidItem(); }

private:
  TMailAccountList FAccounts;
  TMessageList FMessages;
  TMailFolder* FFolder;
  std::vector<uint8_t> FKinds;
  std::vector<TMessage*> FRows;
  QAction FSpam, FNotSpam;
};
}

TEST(MailViewRoutines, TheScaleOfTheTextViewFollowsTheBaseFontSizeRoundedHalfToEven)
{
  // The size is Percent of Base with halves going to the even number: 125% of 10 is 12.5 and gives
  // 12, 135% is 13.5 and gives 14, 50% of 9 is 4.5 and gives 4. The spacing fits a tenth more than
  // the rounded size: 12 gives 13.2, so 13.
  const struct
  {
    int Percent, Base, Size, Spacing;
  } Cases[] = {{100, 10, 10, 11}, {125, 10, 12, 13}, {135, 10, 14, 15}, {50, 9, 4, 4}, {200, 10, 20, 22}};
  for (const auto& Case : Cases)
  {
    const TRVScale Scale = RVScale(Case.Percent, Case.Base);
    EXPECT_EQ(Scale.FontSize, Case.Size) << Case.Percent << " " << Case.Base;
    EXPECT_EQ(Scale.LineSpacing, Case.Spacing) << Case.Percent << " " << Case.Base;
  }
  // RVSetScale gets no base size as an argument, so the shared setting is fixed at 10 for this
  // part and put back at the end.
  const int32_t Base = Params::MainForm.FontSize;
  Params::MainForm.FontSize = 10;
  QTextEdit View;
  View.setPlainText("one\ntwo");
  RVSetScale(&View, 100);
  EXPECT_EQ(View.document()->defaultFont().pointSize(), 10);
  // Spacing belongs to each block and font size to each fragment, so the document's default font
  // alone would not prove that existing text was scaled.
  for (QTextBlock Block = View.document()->begin(); Block.isValid(); Block = Block.next())
  {
    EXPECT_EQ(Block.blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
    // Points become pixels at 72 to the inch: 11 points at 96 dpi are 14.67 pixels.
    EXPECT_NEAR(Block.blockFormat().lineHeight(), 11 * View.logicalDpiY() / 72.0, 0.01);
    for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment)
      EXPECT_EQ(Fragment.fragment().charFormat().fontPointSize(), 10);
  }
  Params::MainForm.FontSize = Base;
}

TEST(MailViewRoutines, AResizedPictureKeepsItsProportions)
{
  QTextEdit View;
  QTextCursor Cursor(View.document());
  Cursor.insertText("a");
  QTextImageFormat Image;
  Image.setName("cid:pic");
  Cursor.insertImage(Image);
  // The "a" takes position 0, so the picture is the character at 1. A 300 × 200 picture set to a
  // width of 151 gets the height 200 × 151 / 300 = 100.67.
  RVResizeImage(&View, 1, 300, 200, 151);
  QTextCursor At(View.document());
  // A cursor's charFormat is that of the character before it, so the picture at 1 is read from
  // position 2.
  At.setPosition(2);
  const QTextImageFormat Sized = At.charFormat().toImageFormat();
  EXPECT_EQ(Sized.width(), 151);
  EXPECT_EQ(Sized.height(), 101) << "100.67 rounded";
}

TEST(MailViewRoutines, TheEncodingsMenuTicksTheCurrentSetWhateverItsCase)
{
  QMenu Menu;
  QString Chosen;
  const struct
  {
    const char* Current;
    const char* Ticked;
  } Cases[] = {{"utf-8", "UTF-8"}, {"KOI8-R", "KOI8-R"}, {"", nullptr}, {"no-such-set", nullptr}};
  for (const auto& Case : Cases)
  {
    // The same menu is filled again for each case, so a tick left over from "KOI8-R" would show in
    // the next case, which expects none.
    UpdateEncodingsMenu(&Menu, Case.Current, [&](const QString& Name) { Chosen = Name; });
    QStringList Ticked;
    for (QAction* Item : Menu.actions())
      if (Item->isChecked())
        Ticked << Item->data().toString();
    if (Case.Ticked)
    {
      ASSERT_EQ(Ticked.size(), 1) << Case.Current;
      EXPECT_EQ(Ticked.first().toUpper(), QString(Case.Ticked)) << Case.Current;
    }
    else
      EXPECT_TRUE(Ticked.isEmpty()) << Case.Current;
  }
  Menu.actions().first()->trigger();
  EXPECT_EQ(Chosen, Menu.actions().first()->data().toString());
}

TEST(MailViewRoutines, SectionKinds)
{
  // Counted in an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int Kind = 0; Kind < 256; ++Kind)
    EXPECT_EQ(NodeIsSection(uint8_t(Kind)), (Kind >= 100 && Kind <= 114) || Kind == 200 || Kind == 222) << Kind;
}

class MailViewRoutinesDb : public ::testing::Test
{
protected:
  TModelTestVault Vault;
};

TEST_F(MailViewRoutinesDb, TheHighFolderTypeReadsFoldersNeverLoadedAndIsZeroForOthers)
{
  TMailAccountList Accounts(Vault.DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->SetName("Home");
  Account->CreateDefaultFolders();
  Accounts.Store();
  Accounts.StoreFolders();
  const int32_t Sent = Account->GetSpecialFolders(2);
  ASSERT_NE(Sent, 0);

  TMailAccountList Fresh(Vault.DB());
  Fresh.Load(Account->GetidAccount(), true);
  // Proves that the type found below cannot come from folders already in memory.
  ASSERT_EQ(Fresh.Get(0)->GetFolders().Count(), 0) << "folders are not loaded with the account";
  EXPECT_EQ(GetHighFolderType(Fresh.Get(0), Sent), 2);
  EXPECT_EQ(GetHighFolderType(Fresh.Get(0), 987654), 0);
  EXPECT_EQ(GetHighFolderType(nullptr, Sent), 0);
}

TEST_F(MailViewRoutinesDb, TheNextAndPreviousMessageSkipSectionRows)
{
  TMailAccountList Accounts(Vault.DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->CreateDefaultFolders();
  TMailFolder* Folder = Account->GetFolders().Get(0);
  TFakeMailView View(Vault.DB(), Folder);
  // The rows are numbered from 0, so the messages stand at 1, 4 and 5. Going on from 1 passes the
  // sections at 2 and 3; going back from 1 meets only the section at 0 and gives 0.
  for (uint8_t Kind : {100, 0, 200, 222, 0, 0, 114})
    View.AddRow(Kind);
  const int64_t idFolder = Folder->GetidItem();
  EXPECT_EQ(GetMessage(View, idFolder, true, View.Id(1)), View.Id(4));
  EXPECT_EQ(GetMessage(View, idFolder, false, View.Id(4)), View.Id(1));
  EXPECT_EQ(GetMessage(View, idFolder, true, View.Id(4)), View.Id(5));
  EXPECT_EQ(GetMessage(View, idFolder, true, View.Id(5)), 0) << "only a section row follows";
  EXPECT_EQ(GetMessage(View, idFolder, false, View.Id(1)), 0);
  EXPECT_EQ(GetMessage(View, idFolder, true, 12345), 0) << "not listed";
  EXPECT_EQ(GetMessage(View, idFolder + 1, true, View.Id(1)), 0) << "another folder is selected";
}
