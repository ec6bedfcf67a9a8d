/*
 * Opens a linked attachment once per table row and compares the messages shown and the files
 * launched with what that row expects. The rows differ in whether a sync record names the link and
 * in how the prompt is answered.
 */
#include <gtest/gtest.h>

#include "FakeLauncher.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Prompt.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "relations/attachments/AttachmentCommands.h"

using namespace ZelkTest;

// A link to a file that came through a cloud sync: another computer chose its path, so it opens
// only after the user has seen the path and agreed.
TEST(CloudLinkTest, ALinkFromTheCloudOpensOnlyWhenTheUserAgrees)
{
  const struct
  {
    const char* Name;
    bool FromCloud;
    int Answer;
    bool Asked, Opened;
  } Cases[] = {
    {"declined", true, IDNO, true, false},
    {"agreed", true, IDYES, true, true},
    {"a link made here", false, IDNO, false, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Built anew for each case, so the lists of messages and launches start out empty.
    TTestLanguage Language{{}, {{4661, "T4661 %s"}}};
    TModelTestVault Vault;
    TTestPrompt Prompt;
    TFakeLauncher Launcher;
    TempDir Files;
    const QString Path = Files.File("evil.desktop");
    WriteFile(Path, "[Desktop Entry]\n");
    const int64_t Entry = Vault.AddEntry("Bank");
    TAttachmentList List(Vault.DB(), Entry);
    TAttachment* Link = List.AddNew();
    Link->FidParent = Entry;
    Link->SetFileName(Path);
    List.Store(false, false);
    if (Case.FromCloud)
    {
      // Only this record sets a cloud link apart from a local one. It names the attachment by
      // FidAttachment, so the link is stored first.
      TSyncInfoList Records(Vault.DB(), stOwnCloud);
      Records.Load(9, -110);
      Records.Add(12, Link->FidAttachment, 1, QString());
      Records.Store(false, false);
    }
    // The local link also gets IDNO: if it were asked about after all, it would not be launched.
    Prompt.MessageAnswers = {Case.Answer};
    OpenAttachment(*Link, false);
    EXPECT_EQ(Prompt.Messages, Case.Asked ? QStringList{"T4661 " + Path} : QStringList{});
    EXPECT_EQ(Launcher.Launched, Case.Opened ? QStringList{Path} : QStringList{});
  }
}
