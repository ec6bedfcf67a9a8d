#include "richtext/RTFCodec.h"

#include <QTextCursor>
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/db/DB.h"
#include "model/types/Note.h"
#include "richtext/RichDocument.h"

using namespace ZelkTest;

// The RTF written here is what a note tab stores: the tab finds its item links in it, keeps
// them as links of the vault, and hands them back as the same targets.
namespace
{
TEST(RTFCodecInNoteTabs, ItemLinksAreKeptByTheTabAndReadBackAsTheyWere)
{
  TModelTestVault Vault;
  const QStringList Targets = {"zelk://" + Vault.DB().DatabaseName() + "/passwords/12",
                               QString::fromUtf8("zelk://C:\\My Vaults\\vält.zdb/notes/7"), "https://x.org/a?b=1"};
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  for (const QString& Target : Targets)
  {
    QTextCharFormat Link;
    Link.setAnchor(true);
    Link.setAnchorHref(Target);
    Cursor.insertText("link", Link);
    Cursor.insertText(" ", QTextCharFormat());
  }

  TNoteList Notes(Vault.DB());
  TNote* Note = Notes.AddNew();
  Note->SetidTree(AddNoteTree(Vault.DB()));
  Note->Store(false);
  TNoteTab* Tab = Note->GetTabs().AddNew();
  Tab->SetText("link link link");
  Tab->GetFormatedText().buffer() = DocumentToRTF(Document);
  Tab->Store(false);
  // The vault's own items are links of the vault, the web address stays in the text.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from Links where idItem=:P0", Tab->GetidItem()), 2);

  TNoteList Loaded(Vault.DB());
  Loaded.Load(QString::number(Note->GetidItem()));
  Loaded.Items(0)->LoadTabs(true);
  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(Loaded.Items(0)->GetTabs().Items(0)->GetFormatedText().data(), Read));
  QStringList Found;
  for (auto It = Read.begin().begin(); !It.atEnd(); ++It)
    if (It.fragment().charFormat().isAnchor())
      Found << It.fragment().charFormat().anchorHref();
  EXPECT_EQ(Found, Targets);
}
}
