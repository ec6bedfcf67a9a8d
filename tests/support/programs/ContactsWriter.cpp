// Another program writing contacts into a vault the test's view has open, on a connection of
// its own (the vault is served by a Firebird server, so two processes may open it):
//   zelk_contacts_writer <vault> <user> <password> <step>...
// Each step commits on its own, in the order given:
//   rename:<contact id>:<first name>           a contact's first name changed
//   delete:<contact id>                        a contact deleted for good
//   delete-group:<group id>                    a group deleted for good
//   add-field:<name>:<contact id>:<value>      a field definition added, and its value stored
//                                              in the contact
// It writes "done" when every step went through and ends with 0; a failing step ends it with 1
// and the error on stderr.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"

namespace
{
// What the vault would show the user goes to stderr, for the test's failure message.
class TErrorPrompt : public IPrompt
{
public:
  int MessageBox(const QString& Text, const QString& Caption, int) override
  {
    std::fprintf(stderr, "%s: %s\n", qPrintable(Caption), qPrintable(Text));
    return 0;
  }
};

void RunStep(TDB& DB, const QString& Step)
{
  const QStringList Parts = Step.split(u':');
  const QString& Kind = Parts[0];
  if (Kind == QLatin1String("rename") && Parts.size() == 3)
  {
    TContactList Contacts(DB);
    Contacts.Load(Parts[1]);
    if (Contacts.Count() != 1)
      throw std::runtime_error("no such contact: " + Parts[1].toStdString());
    Contacts.Items(0)->SetFieldByID(1, Parts[2]);
    Contacts.Items(0)->Store(false);
  }
  else if ((Kind == QLatin1String("delete") || Kind == QLatin1String("delete-group")) && Parts.size() == 2)
  {
    TContactList List(DB, 0, false, Kind == QLatin1String("delete-group"));
    List.Load(Parts[1]);
    List.DeleteItems(Parts[1], false, false);
  }
  else if (Kind == QLatin1String("add-field") && Parts.size() == 4)
  {
    TContactList Contacts(DB);
    const int Position = Contacts.GetFields().AddNewField(Parts[1]);
    if (Position < 0)
      throw std::runtime_error("the field was not added");
    const int32_t idField = Contacts.GetFields().Items(Position)->GetidField();
    Contacts.GetFields().Store(false);
    Contacts.Load(Parts[2]);
    if (Contacts.Count() != 1)
      throw std::runtime_error("no such contact: " + Parts[2].toStdString());
    Contacts.Items(0)->SetFieldByID(idField, Parts[3]);
    Contacts.Items(0)->Store(false);
  }
  else
    throw std::runtime_error("unknown step: " + Step.toStdString());
}
}

int main(int argc, char* argv[])
{
  QCoreApplication application(argc, argv);
  if (argc < 5)
  {
    std::fprintf(stderr, "usage: %s <vault> <user> <password> <step>...\n", argv[0]);
    return 2;
  }
  Params::Logins.ServerUser = QString::fromLocal8Bit(argv[2]);
  Params::Logins.ServerPassword = QString::fromLocal8Bit(argv[3]);
  Params::Sync.FullLogs = false;
  // The test's view is the same user's other connection, and the vault was closed cleanly.
  Params::Options.DBSameUserWarning = false;
  Params::Files.FileClosed = true;
  TErrorPrompt Prompt;
  SetPrompt(&Prompt);
  try
  {
    TDatabase Database;
    QString Name = QString::fromLocal8Bit(argv[1]);
    if (!Database.Open(Name, QString()))
      return 1;
    for (int I = 4; I < argc; ++I)
      RunStep(Database, QString::fromLocal8Bit(argv[I]));
    Database.Close();
    std::printf("done\n");
    std::fflush(stdout);
  }
  catch (const std::exception& E)
  {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
  return 0;
}
