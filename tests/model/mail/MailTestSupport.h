#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestSupport.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// Helpers of the mail tests: Python's email package as the independent reader and writer.
namespace MailTest
{
// Runs a script of tests/model/mail/fixtures with the system's Python and gives its output
// lines; fails the test when it cannot run.
inline QList<QByteArray> RunPython(const QString& Script, const QStringList& Arguments)
{
  QProcess Python;
  Python.start("/usr/bin/python3", QStringList{ZelkTest::FixturePath("model/mail/fixtures/" + Script)} + Arguments);
  EXPECT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  EXPECT_TRUE(Python.waitForFinished(60000));
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  QList<QByteArray> Lines = Python.readAllStandardOutput().split('\n');
  Lines.removeAll(QByteArray());
  return Lines;
}

// A new stored account of the list with its default folders.
inline TMailAccount* AddAccountWithFolders(TMailAccountList& Accounts)
{
  TMailAccount* Account = Accounts.AddNew();
  Account->CreateDefaultFolders();
  Account->Store(false);
  Account->StoreFolders(false);
  return Account;
}

// A stored message's attachments as the vault reads them back: name → bytes.
inline QMap<QString, QByteArray> StoredAttachmentFiles(TDB& DB, int64_t idMessage)
{
  TAttachmentList Back(DB, idMessage);
  Back.Load(true);
  QMap<QString, QByteArray> Read;
  for (int I = 0; I < Back.Count(); ++I)
    Read[Back.Get(I)->GetFileName()] = Back.Get(I)->FData ? Back.Get(I)->FData->data() : QByteArray();
  return Read;
}

// The files of those names as attached: name → bytes.
inline QMap<QString, QByteArray> FilesNamed(const QMap<QString, QByteArray>& Files, const QStringList& Names)
{
  QMap<QString, QByteArray> Wanted;
  for (const QString& Name : Names)
    Wanted[Name] = Files[Name];
  return Wanted;
}

// Messages of a list on one vault for the suite: they are never stored, the vault only gives
// them their user.
class TMessageTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { Vault = new ZelkTest::TModelTestVault(); }
  static void TearDownTestSuite()
  {
    delete Vault;
    Vault = nullptr;
  }
  TMessage* FromSource(const QByteArray& Source)
  {
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Source);
    return Message;
  }

  static inline ZelkTest::TModelTestVault* Vault = nullptr;
  TMessageList List{Vault->DB()};
};

// The source of a message as a file, written for Python's reader.
inline QVariantMap ReadWithPython(const ZelkTest::TempDir& Dir, const QByteArray& Source)
{
  const QString File = Dir.File("written.eml");
  ZelkTest::WriteFile(File, Source);
  const QList<QByteArray> Lines = RunPython("read_message.py", {File});
  return Lines.isEmpty() ? QVariantMap() : QJsonDocument::fromJson(Lines.first()).toVariant().toMap();
}
}
