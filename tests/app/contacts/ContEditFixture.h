/*
 * Gives each test a main window with the contacts module installed and a copy of the new vault
 * opened in a sandbox folder. Groups and contacts are written through short-lived lists of their
 * own, and the readers query the vault again, so a test compares an open editor with what was
 * really stored. SetUp has to succeed before any helper that uses DB(), and RefuseWrites has to
 * run before SetRefusing, which needs its table.
 */
#pragma once

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "platform/FirebirdTools.h"
#include "app/contacts/ContEditDialog.h"
#include "app/contacts/ContactsModule.h"
#include "app/shell/MainForm.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "model/types/ContactList.h"
#include "controls/AttachmentsFrame.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

// The contact editor on the main window of a new vault, with small readers of what the vault
// holds.
namespace
{
using namespace ZelkTest;

// processEvents alone can leave objects passed to deleteLater alive, so deferred deletions are
// sent explicitly. The round is repeated because handling an event or destroying a window may post
// more events.
void Settle()
{
  for (int I = 0; I < 3; ++I)
  {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class ContEditFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Options.EnabledModules[Params::mContacts] = true;
    FLanguage = std::make_unique<TTestLanguage>(
      std::initializer_list<int>{10,  11,  12,  13,  27,  43,  44,  48,  82,  180, 203,  208,   212,   220, 226,
                                 228, 256, 257, 258, 259, 260, 613, 614, 615, 620,  621,   622,   623, 628,
                                 650, 651, 652, 654, 668, 720, 733, 1404, 16834, 16837, 16970, 16971},
      std::initializer_list<std::pair<int, const char*>>{{658, "Text|Phone|Address|Date|List|Yes/No|Check box|Check list"}});
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallContactsModule(*FForm);
    FForm->AppIdle();
    // A fatal failure here makes gtest skip the test body, though TearDown still runs.
    ASSERT_TRUE(FForm->DBOpen(CopyOfNewVault(FSandbox.Path("data/contacts.zelk"))));
  }

  void TearDown() override
  {
    // Editors are deleted while the vault they work on is still open.
    DeleteWindowsOf<TContEditDialog>();
    FForm->DBClose(true);
  }

  TDB& DB() { return FForm->DB(); }

  // From now on the vault refuses to write a row of Table that meets Condition (on new.) while
  // the table Refuse holds a row (SetRefusing). Tools write to the vault only while it is closed.
  void RefuseWrites(const QString& Table, const QString& Condition)
  {
    // Read before closing, because both Isql and the reopening below need it.
    const QString Vault = DB().DatabaseName();
    FForm->DBClose(true);
    // The trigger is dormant until Refuse holds a row, so a test can prepare its data first. With
    // Table "Assignees" and Condition "new.idContact=5", writes for contact 5 fail once refusing
    // is on and others pass. The brackets around %2 keep a condition containing "or" whole, and
    // "set term" lets the body contain semicolons.
    ASSERT_EQ(Isql(Vault, QStringLiteral("create table Refuse (N integer);\n"
                                         "create exception Refused 'refused';\n"
                                         "set term ^;\n"
                                         "create trigger RefuseWrite for %1 before insert or update as begin "
                                         "if ((%2) and exists(select 1 from Refuse)) then exception Refused; end^\n"
                                         "set term ;^\n"
                                         "commit;\n")
                           .arg(Table, Condition))
                .ExitCode,
              0);
    ASSERT_TRUE(FForm->DBOpen(Vault));
  }
  void SetRefusing(bool On)
  {
    // The trigger only asks whether a row exists, so turning it on twice is harmless and one
    // delete turns it off.
    DB().ExecWriteSQL(1, On ? QStringLiteral("insert into Refuse values(1)") : QStringLiteral("delete from Refuse"),
                      false);
  }
  // A small file of the sandbox.
  QString FileNamed(const QString& Name)
  {
    const QString Path = FSandbox.Path(Name);
    // The QFile closes at the end of the scope, so the text is on disk when the caller gets the
    // path.
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("minutes of the meeting");
    return Path;
  }
  // Adds the file through an attachment frame's add command, as a copy kept in the vault.
  template <typename TFrame> static void AddThrough(TFrame& Frame, const QString& File)
  {
    // The two callbacks answer in place of the user. File is captured by value because the frame
    // keeps the callback after this method returns.
    Frame.OnChooseFiles = [File](QWidget*) { return QStringList{File}; };
    Frame.OnAskAddMode = [](QWidget*, int& Mode) {
      Mode = TAttachmentsFrame::amAttach;
      return true;
    };
    Frame.AddBtnClick();
    Settle();
  }
  int Attachments(int64_t idParent)
  {
    return DB().ReadFieldAsInteger(QStringLiteral("select count(*) from AttachmentNameView where idParent=:P0"),
                                   idParent);
  }

  int64_t NewGroup(const QString& Name)
  {
    TContactList Groups(DB(), 0, false, true);
    TContact* Group = Groups.AddNew();
    Group->SetFieldByID(80, Name);
    Group->Store(false);
    return Group->GetidItem();
  }
  int64_t NewContact(const QString& FirstName, std::initializer_list<std::pair<int32_t, QString>> Values = {})
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, FirstName);
    for (const auto& [id, Value] : Values)
      Contact->SetFieldByID(id, Value);
    Contact->Store(false);
    return Contact->GetidItem();
  }
  int Rows(const QString& Table, int64_t idContact)
  {
    // A table name cannot be a bound parameter, so it is inserted as text while the id is bound.
    return DB().ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where idContact=:P0").arg(Table), idContact);
  }
  QString Stored(int64_t idContact, int32_t idField)
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(idContact));
    return Contacts.Count() == 1 ? Contacts.Items(0)->GetFieldByID(idField) : QStringLiteral("<none>");
  }
  // An idContact of 0 opens a new contact, with idGroup as the group it starts in. Hold the result
  // in a QPointer if the test closes the editor.
  TContEditDialog* Open(int64_t idContact, int64_t idGroup = 0)
  {
    TContEditDialog* Dialog = EditContact(*FForm, idContact, idGroup, false, 0, nullptr);
    QApplication::processEvents();
    return Dialog;
  }
  static QLineEdit* Edit(TContEditDialog& Dialog, int32_t idField)
  {
    // Null when the field's editor is not a QLineEdit.
    return qobject_cast<QLineEdit*>(Dialog.FieldEditor(idField));
  }

  // Members are destroyed in reverse order: the main window goes first, and the sandbox holding
  // its vault file last.
  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  std::unique_ptr<TTestLanguage> FLanguage;
  std::unique_ptr<TMainForm> FForm;
};
}
