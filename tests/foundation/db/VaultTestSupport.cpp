/*
 * Gives database tests scripted prompts, a small language file, a chosen code page, a bounded wait
 * and ready-made vaults. The prompt, language and code page helpers change state of the whole
 * process in their constructors and undo it in their destructors, so nested ones must end in
 * reverse order. Vaults come from one template, built on first use and copied for each caller.
 */
#include "VaultTestSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <mutex>
#include <stdexcept>

#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "platform/firebird/FbClient.h"

namespace ZelkTest
{
TTestPrompt::TTestPrompt() : FPrevious(GetPrompt())
{
  SetPrompt(this);
}

TTestPrompt::~TTestPrompt()
{
  SetPrompt(FPrevious);
}

int TTestPrompt::MessageBox(const QString& Text, const QString& Caption, int Flags)
{
  Messages << Text;
  MessageCaptions << Caption;
  MessageFlags << Flags;
  // Queued answers go first, in order. The text is recorded either way, so a test can check a
  // message it did not script.
  if (!MessageAnswers.empty())
  {
    const int Answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return Answer;
  }
  // The low four bits choose the buttons and the higher ones the icon, so 0x10 still counts as a
  // plain OK box, while a yes/no box (4) is answered with cancel.
  return (Flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
}

bool TTestPrompt::InputPassword(const QString&, QString& Password, const QString&)
{
  // Counted before the queue is checked, so a prompt that ends as cancelled counts too.
  ++PasswordPrompts;
  if (PasswordAnswers.empty())
    return false;
  Password = PasswordAnswers.front();
  PasswordAnswers.pop_front();
  return true;
}

bool TTestPrompt::InputLogin(const QString&, QString& Login, QString& Password, bool& Remember)
{
  // The three parts are login, password and the word "remember"; a shorter list acts as a
  // cancelled dialog.
  if (LoginAnswer.size() < 3)
    return false;
  Login = LoginAnswer[0];
  Password = LoginAnswer[1];
  Remember = LoginAnswer[2] == "remember";
  return true;
}

bool TTestPrompt::ShowMessage(const QString&, const QString& Text, bool&)
{
  Messages << Text;
  return false;
}

TTestLanguage::TTestLanguage(std::initializer_list<int> MoreTexts)
{
  QByteArray Texts = "[Info]\nLanguageName=Test\nLanguageID=7F\n[Texts]\n";
  QList<int> Plain{80, 90, 93, 2607, 2628, 3303, 3307, 3322, 3325, 3326};
  Plain.append(QList<int>(MoreTexts));
  for (int Id : Plain)
    Texts += QByteArray::number(Id) + "=T" + QByteArray::number(Id) + "\n";
  // These texts carry placeholders for the values formatted into them, as in "T193 %s %s %d %d".
  for (int Id : {193, 2613, 3328, 3329})
    Texts += QByteArray::number(Id) + "=T" + QByteArray::number(Id) + " %s %s %d %d\n";
  const QString File = FDir.File("Test.lng");
  WriteFile(File, Texts);
  ClearLanguages();
  SetLanguage(AddLanguageFile(File));
}

TTestLanguage::~TTestLanguage()
{
  ClearLanguages();
}

TScopedCodePage::TScopedCodePage(const QString& Page) : FSaved(Params::Options.AnsiCodePage)
{
  // The code page is held in two places, the options and the Firebird client, and both must change
  // together.
  Params::Options.AnsiCodePage = Page;
  Fb::SetAnsiCodePage(Page.toLatin1());
}

TScopedCodePage::~TScopedCodePage()
{
  Params::Options.AnsiCodePage = FSaved;
  Fb::SetAnsiCodePage(FSaved.toLatin1());
}

bool WaitUntil(const std::function<bool()>& Done, int Milliseconds)
{
  QEventLoop Loop;
  QTimer Poll, Limit;
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    if (Done())
      Loop.quit();
  });
  QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
  Poll.start(10);
  Limit.start(Milliseconds);
  // A condition that already holds returns without entering the loop. The last call decides the
  // result, so one that comes true just before the limit still counts.
  if (!Done())
    Loop.exec();
  return Done();
}

void ArmEventAlerts(TDatabase& Database, TDB& Writer)
{
  // Static: arming alerts may still arrive after this returns.
  static bool Armed;
  // Not reset between calls, so each tag inserted in a run is new: "arming 1", "arming 2" and so
  // on.
  static int Posted = 0;
  Armed = false;
  Database.AddEventAlert("TAGCOLORS", &Armed, [](const QString&) { Armed = true; });
  // An insert made before the alert is listening goes unnoticed, so new rows are posted, with up
  // to a second's wait after each and 20 tries at most.
  for (int Attempt = 0; Attempt < 20 && !Armed; ++Attempt)
  {
    Writer.ExecWriteSQL(1, QString("insert into TagColors (Tag,Color) values('arming %1',0)").arg(++Posted), false);
    WaitUntil([] { return Armed; }, 1000);
  }
  if (!Armed)
    throw std::runtime_error("the event alerts never answered");
}

QString CopyOfNewVault(const QString& Target)
{
  static TempDir* TemplateDir = nullptr;
  static std::once_flag Once;
  std::call_once(Once, [] {
    TemplateDir = new TempDir;  // kept for the whole run
    TDatabase Database;
    Database.CreateDatabase(TemplateDir->File("template.zelk"));
  });
  // QFile::copy does not overwrite, so an older file at the target has to go first.
  QFile::remove(Target);
  if (!QFile::copy(TemplateDir->File("template.zelk"), Target))
    throw std::runtime_error("cannot copy the template vault");
  QFile(Target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return Target;
}

void OpenVault(TDB& DB, const QString& Vault)
{
  DB.DBParams() = QStringList{"user_name=SYSDBA", "password=m"};
  DB.Open(Vault);
}

void SetMasterPassword(const QString& Vault, const QString& Password, int CryptoAlg)
{
  TDB DB;
  OpenVault(DB, Vault);
  DB.StartTransaction(1);
  TSQL& Params = DB.PrepareWriteSQL(1, "update DBParams set PasswordHash=:P0,CryptoAlg=:P1 /*$NoCr*/");
  Params.Params(0).SetAsInt64(Data::GetPasswordHash(Password));
  Params.Params(1).SetAsInteger(CryptoAlg);
  Params.ExecQuery();
  // The key is set after the parameters row and before the entry, so the entry's values are the
  // ones written under it. It is the password's bytes, which is what KeyOf returns for a vault
  // without stored key parameters.
  DB.SetPassword(Fb::ToAnsi(Password), CryptoAlg);
  TSQL& Entry = DB.PrepareWriteSQL(
    1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,FieldsData) values(:P0,-1,-1,:P1,:P2)");
  Entry.Params(0).SetAsInt64(CreateID(itPassEntry));
  Entry.Params(1).SetAsString("entry");
  Entry.Params(2).SetAsString("000003210005hello");
  Entry.ExecQuery();
  DB.CommitTransaction(1);
  DB.Close();
}
}
