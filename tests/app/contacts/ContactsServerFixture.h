#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "FirebirdServer.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "app/contacts/ContactsModule.h"
#include "app/shell/MainForm.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"

// The main window with contacts offered, for a new vault the Firebird server serves.
class TContactsServerSuite : public ZelkTest::TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    ZelkTest::TFirebirdServerSuite::SetUp();
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Options.EnabledModules[Params::mContacts] = true;
    Params::Logins.ServerUser = "SYSDBA";
    Params::Logins.ServerPassword = ZelkTest::TFirebirdServer::SYSDBAPassword;
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallContactsModule(*FForm);
    FForm->AppIdle();
  }
  // Opens the new vault as its administrator; Statements (SQL run on it first) add what a test
  // needs, such as a second user.
  void OpenServed(const QString& Statements = {})
  {
    ASSERT_TRUE(FForm->DBOpen(ZelkTest::ServedNewVault(FDir, Statements)))
      << FPrompt.Messages.join(" / ").toStdString();
  }
  void TearDown() override { FForm->DBClose(true); }
  TDB& DB() { return FForm->DB(); }

  ZelkTest::TempDir FDir;
  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::TTestPrompt FPrompt;
  std::unique_ptr<TMainForm> FForm;
};
