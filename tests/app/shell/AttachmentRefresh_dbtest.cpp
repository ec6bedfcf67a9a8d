/*
 * Checks that a loaded attachment frame picks up a deletion and an insertion made through a second
 * database connection and leaves out a row stored for another entry. The vault's own connection
 * fills the frame, the second one changes the table, and the notifier's signal is emitted by hand.
 * The test then pumps events until the list matches.
 */
#include "app/shell/AttachmentRefresh.h"

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmentNotifier.h"
#include "sync/threads/SyncThread.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
int64_t StoreAttachment(TDB& DB, int64_t idParent, const QString& Name)
{
  TAttachmentList List(DB, idParent);
  TAttachment* Attachment = List.AddNew();
  // The buffer reads Bytes in place, so the array must outlive it.
  QByteArray Bytes = Name.toUtf8();
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::ReadOnly);
  Attachment->LoadDataFromStream(Buffer);
  Attachment->SetFileName(Name);
  Attachment->Store(false);
  return Attachment->FidAttachment;
}

QStringList Shown(const TAttachmFilesFrame& Frame)
{
  QStringList Names;
  // Keeps the text before the first blank, so names used here must contain none.
  for (int Row = 0; Row < Frame.FilesLV->count(); ++Row)
    Names << Frame.FilesLV->item(Row)->text().section(u' ', 0, 0);
  Names.sort();
  return Names;
}
}  // namespace

// An open frame follows what another connection stores for its item, compared on the refresh
// thread: the main thread only merges the result.
TEST(AttachmentRefreshTest, AnOpenFrameShowsWhatAnotherConnectionStoredForItsItemAlone)
{
  SettingsSandbox Sandbox;
  TModelTestVault Vault;
  InstallAttachmentRefresh();
  Params::Options.AttachmIconView = 0;
  const int64_t Entry = Vault.AddEntry("Bank");
  const int64_t Neighbour = Vault.AddEntry("Mail");
  StoreAttachment(Vault.DB(), Entry, "kept.txt");
  const int64_t Gone = StoreAttachment(Vault.DB(), Entry, "gone.txt");
  TAttachmFilesFrame Frame;
  Frame.Load(Vault.DB(), Entry, false, false);
  ASSERT_EQ(Shown(Frame), (QStringList{"gone.txt", "kept.txt"}));

  std::unique_ptr<TDB> Other = CreateDB(Vault.DB());
  Other->ExecWriteSQL(1, "delete from Attachments where idAttachment=:P0", Gone, false);
  StoreAttachment(*Other, Entry, "added.txt");
  // If this row leaked into the frame, three names would show and the wait below could not match.
  StoreAttachment(*Other, Neighbour, "elsewhere.txt");
  emit TAttachmentNotifier::Instance().StoredElsewhere();

  // Ends at the first match or after 20 seconds, so a frame that never updates fails instead of
  // hanging.
  QElapsedTimer Waited;
  Waited.start();
  while (Shown(Frame) != QStringList{"added.txt", "kept.txt"} && Waited.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(Shown(Frame), (QStringList{"added.txt", "kept.txt"}));
  DoneSyncThreads();
}
