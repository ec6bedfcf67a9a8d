#pragma once

#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

// A vault with one account of its own folders (the special ones, named), for the tests of
// what reads or changes a folder's stored messages.
class AccountInboxTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TMailAccountList Accounts(Vault.DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    Account->Store(false);
    idAccount = Account->GetidAccount();
    Inbox = Account->GetSpecialFolders(mftInbox);
    Trash = Account->GetSpecialFolders(mftDeletedItems);
  }

public:
  ZelkTest::TTestLanguage Language{{}, {{6000, "Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive"}}};
  ZelkTest::TModelTestVault Vault;
  int32_t idAccount = 0, Inbox = 0, Trash = 0;
};
