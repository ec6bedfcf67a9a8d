/*
 * Stores an account with a chosen protocol and outbox slot, then asks CheckAccount by id whether
 * it may be used. A refusal must return false and show one information message, while an allowed
 * account shows none.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestPrompt.h"
#include "foundation/core/LangTexts.h"
#include "mail/ComposeAccount.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

using namespace ZelkTest;

namespace
{
constexpr int8_t POP3 = 0;
constexpr int8_t IMAP = 1;

// Which outbox slot the stored account has.
enum class TOutbox
{
  Set,
  Unset,
  // The slot names a folder the account does not have.
  Gone,
};

TEST(ComposeAccountTest, OnlyAnIMAPAccountWithoutAnOutboxIsRefused)
{
  const struct
  {
    const char* Name;
    int8_t Protocol;
    TOutbox Outbox;
    bool Allowed;
  } Cases[] = {
    {"IMAP with its Outbox", IMAP, TOutbox::Set, true},
    {"IMAP without Outbox", IMAP, TOutbox::Unset, false},
    {"IMAP whose Outbox folder is gone", IMAP, TOutbox::Gone, false},
    {"POP3 without Outbox", POP3, TOutbox::Unset, true},
  };
  for (const auto& Case : Cases)
  {
    // A fresh vault for each row keeps an account or folder of one row from affecting the next.
    TModelTestVault Vault;
    TMailAccountList Accounts(Vault.DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetInProtocol(Case.Protocol);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    if (Case.Outbox == TOutbox::Unset)
      Account->SetSpecialFolders(mftOutbox, 0);
    else if (Case.Outbox == TOutbox::Gone)
      Account->SetSpecialFolders(mftOutbox, 987654);
    // CheckAccount gets only the database and an id, so the slot changed above has to be stored
    // before the call.
    Account->Store(false);

    TTestPrompt Prompt;
    EXPECT_EQ(CheckAccount(Vault.DB(), Account->GetidAccount()), Case.Allowed) << Case.Name;
    if (Case.Allowed)
      EXPECT_TRUE(Prompt.Messages.isEmpty()) << Case.Name;
    else
    {
      // Comparing the whole list also fails on a second message.
      EXPECT_EQ(Prompt.Messages, QStringList{GetLangStr(6066)}) << Case.Name;
      EXPECT_EQ(Prompt.MessageCaptions.value(0), GetLangStr(83)) << Case.Name;
      // The mask lets other flags, such as buttons, be set beside the icon; value(0) yields 0 on
      // an empty list, which fails without an out-of-range access.
      EXPECT_EQ(Prompt.MessageFlags.value(0) & MB_ICONINFORMATION, MB_ICONINFORMATION) << Case.Name;
    }
  }
}

TEST(ComposeAccountTest, AnIdThatNamesNoAccountIsAllowed)
{
  TModelTestVault Vault;
  TTestPrompt Prompt;
  EXPECT_TRUE(CheckAccount(Vault.DB(), 424242));
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}
}
