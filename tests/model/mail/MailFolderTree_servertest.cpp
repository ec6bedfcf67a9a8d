/*
 * Checks that the folders an IMAP server lists become one local folder each, with the right type
 * and parent, and that a second pass adds nothing. The mailboxes come from a Dovecot server
 * through a Python script whose output lines ParseListLine splits. Synchronise feeds them to the
 * account and notes each new folder in the sync records, which the test then uses to get from a
 * server name to its local folder. The stored order is read back from the vault by SQL.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "DovecotServer.h"
#include "MailTestSupport.h"
#include "ModelTestVault.h"
#include "foundation/db/Database.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"

// An account's folder tree built from what a real IMAP server lists.
namespace
{
struct TListed
{
  QString Attributes;
  QChar Separator;
  QString Name;
};

// "(\HasNoChildren \Sent) "/" Sent" or "(…) "/" "Gesendete Objekte"".
TListed ParseListLine(const QString& Line)
{
  // The separator must be exactly one quoted character. A line that gives NIL instead does not
  // match and yields an entry with an empty name.
  static const QRegularExpression Form(QStringLiteral("^\\(([^)]*)\\) \"(.)\" (.*)$"));
  const QRegularExpressionMatch Match = Form.match(Line);
  if (!Match.hasMatch())
    return {};
  QString Name = Match.captured(3);
  if (Name.startsWith(u'"') && Name.endsWith(u'"'))
    Name = Name.mid(1, Name.size() - 2);
  return {Match.captured(1), Match.captured(2)[0], Name};
}

// As the mail engine runs it: a folder the records map already is left alone; every other one
// is looked up (made when missing) and recorded under its server name.
void Synchronise(TMailAccount& Account, const QList<TListed>& Folders, TSyncInfoList& Records)
{
  for (const TListed& Folder : Folders)
  {
    if (Records.IndexOfSyncInfo(Folder.Name) >= 0)
      continue;
    TMailFolder* Local = Account.FindFolder(Folder.Name, Folder.Separator, true, Folder.Attributes, &Records);
    // ASSERT_NE returns from this function only, which is why it must be void; the caller carries
    // on.
    ASSERT_NE(Local, nullptr) << Folder.Name.toStdString();
    // Recorded at once, because the next lookups in this loop get the same Records and must see
    // which folders are already taken.
    Records.Add(0, Local->GetidItem(), Folder.Name);
  }
  Account.Store(false);
  Account.SortFolders();
}

TEST(MailFolderTreeTest, AnIMAPServersFoldersBecomeTheAccountsTreeOnce)
{
  ZelkTest::TDovecotServer Server(
    {{"Sent", "\\Sent"}, {"Trash", "\\Trash"}, {"Junk", "\\Junk"}, {"Drafts", "\\Drafts"}, {"Archive", "\\Archive"}});
  const QList<QByteArray> Lines =
    MailTest::RunPython("imap_list.py", {QString::number(Server.Port()), Server.User, Server.Password, "Work",
                                         "Work/2024", "Gesendete Objekte", "Bulk", "INBOX/Work"});
  QList<TListed> Listed;
  for (const QByteArray& Line : Lines)
    Listed << ParseListLine(QString::fromUtf8(Line));
  // Five special-use mailboxes, INBOX and the five names given to the script make 11.
  ASSERT_EQ(Listed.size(), 11) << Server.Log().toStdString();

  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts(Vault.DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->SetInProtocol(1);
  TSyncInfoList Records(Vault.DB(), stZELKSync);
  Synchronise(*Account, Listed, Records);
  const int Made = Account->GetFolders().Count();
  EXPECT_EQ(Made, 11);

  // The local folder recorded for a server folder.
  const auto ServerFolder = [&](const QString& Name) -> TMailFolder* {
    const int Index = Records.IndexOfSyncInfo(Name);
    return Index < 0 ? nullptr : Account->FindFolder(Records.Get(Index)->FidLocalRecord);
  };
  const struct
  {
    const char* Name;
    int Type;
  } Slots[] = {
    {"INBOX", mftInbox}, {"Trash", mftDeletedItems}, {"Junk", mftSpam}, {"Drafts", mftDrafts}, {"Archive", mftArchive}};
  for (const auto& Slot : Slots)
    EXPECT_EQ(ServerFolder(Slot.Name)->GetType(), Slot.Type) << Slot.Name;
  // "Gesendete Objekte" is the Sent folder only when it comes before the server's own Sent.
  qsizetype SentAt = -1, GesendetAt = -1;
  // The order in which the server lists its folders is not assumed. With Sent at 3 and Gesendete
  // Objekte at 7, Sent gets the slot and the other stays ordinary (-1); the other way round they
  // swap.
  for (qsizetype I = 0; I < Listed.size(); ++I)
  {
    if (Listed[I].Name == "Sent")
      SentAt = I;
    if (Listed[I].Name == "Gesendete Objekte")
      GesendetAt = I;
  }
  EXPECT_EQ(ServerFolder("Sent")->GetType(), SentAt < GesendetAt ? mftSentItems : -1);
  EXPECT_EQ(ServerFolder("Gesendete Objekte")->GetType(), SentAt < GesendetAt ? -1 : mftSentItems);
  EXPECT_EQ(ServerFolder("Bulk")->GetType(), -1);
  EXPECT_EQ(ServerFolder("Work/2024")->GetidParent(), ServerFolder("Work")->GetidItem());
  EXPECT_EQ(ServerFolder("INBOX/Work")->GetidParent(), ServerFolder("INBOX")->GetidItem());

  // FOLDERINDEX in the order: level, special folders by slot, ordinary ones by name.
  TSQL& SQL =
    Vault.DB().PrepareReadSQL(QString("select idFolder from MailFolderView where idAccount=%1 order by FolderIndex")
                                .arg(Account->GetidAccount()));
  SQL.ExecQuery();
  std::vector<TMailFolder*> Stored;
  for (; !SQL.Eof(); SQL.Next())
    Stored.push_back(Account->FindFolder(SQL.Fields(0).AsInt64()));
  SQL.Close();
  ASSERT_EQ(Stored.size(), 11u);
  for (size_t I = 1; I < Stored.size(); ++I)
  {
    TMailFolder* A = Stored[I - 1];
    TMailFolder* B = Stored[I];
    // False sorts before true, so on one level a special folder (false, its type) comes before an
    // ordinary one (true, -1). Ordinary folders tie on the type and are decided by the lower-case
    // name.
    const std::tuple<int, bool, int, QString> KeyA{A->GetLevel(), A->GetType() == -1, A->GetType(),
                                                   A->GetName().toLower()};
    const std::tuple<int, bool, int, QString> KeyB{B->GetLevel(), B->GetType() == -1, B->GetType(),
                                                   B->GetName().toLower()};
    EXPECT_LE(KeyA, KeyB) << A->GetName().toStdString() << " before " << B->GetName().toStdString();
  }

  // Every name now has a record, so the loop skips all 11 and neither the tree nor the table may
  // grow.
  Synchronise(*Account, Listed, Records);
  EXPECT_EQ(Account->GetFolders().Count(), Made);
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64(
              QString("select count(*) from MailFolderView where idAccount=%1").arg(Account->GetidAccount())),
            Made);
}
}
