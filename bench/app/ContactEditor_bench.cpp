#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <memory>
#include <stdexcept>

#include "app/contacts/ContEditDialog.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/Picture.h"
#include "foundation/db/Database.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"
#include "model/types/FieldUse.h"
#include "relations/dialogs/FieldsGrid.h"
#include "model/types/Reminder.h"

// The contact editor in a vault of 10,000 contacts, on a contact with 25 filled fields, two
// dates reminded of yearly and a photo: opening it until it is shown, and storing one changed
// phone; whether a field is in use before it is deleted, and filling the all-fields grid of a
// contact with 60 fields (these two add user fields to the vault, so they run last).
namespace
{
constexpr int ContactCount = 10000;

struct TContactVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int64_t idContact = 0;
};

// The vault, made once per run: 9,999 contacts with a name, a phone and an e-mail address,
// and the one the editor opens.
const TContactVault& Vault()
{
  static TContactVault Made;
  if (Made.idContact != 0)
    return Made;
  Made.File = Made.Dir.File("contacts.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  {
    TContactList Others(Making);
    for (int I = 1; I < ContactCount; ++I)
    {
      TContact* Contact = Others.AddNew();
      Contact->SetFieldByID(1, QStringLiteral("First%1").arg(I));
      Contact->SetFieldByID(2, QStringLiteral("Last%1").arg(I % 977));
      Contact->SetFieldByID(3, QStringLiteral("+1 555 %1").arg(I, 4, 10, QChar(u'0')));
      Contact->SetFieldByID(5, QStringLiteral("person%1@example.org").arg(I));
    }
    Others.Store(false);
  }
  TContactList List(Making);
  TContact* Contact = List.AddNew();
  // 23 text, phone, internet and address fields, and the two dates.
  const int32_t TextFields[] = {1, 2, 16, 21, 22, 3, 4, 23, 24, 32, 5, 14, 36, 61, 6, 7, 8, 9, 10, 27, 28, 29, 37};
  for (const int32_t id : TextFields)
    Contact->SetFieldByID(id, QStringLiteral("Value of %1").arg(id));
  Contact->SetFieldByID(15, FormatContactDate(TDateTime::FromQDate(QDate(1990, 5, 10))));
  Contact->SetFieldByID(60, FormatContactDate(TDateTime::FromQDate(QDate(2015, 9, 1))));
  QImage Photo(600, 400, QImage::Format_RGB32);
  Photo.fill(Qt::darkCyan);
  TPicture Picture;
  Picture.SetImage(Photo);
  Contact->SetPicture(&Picture);
  Contact->Store(false);
  for (const auto& [idField, Date] : {std::pair{15, QDate(1990, 5, 10)}, std::pair{60, QDate(2015, 9, 1)}})
  {
    TContFieldReminder Reminder(Making, idField, Contact->GetidItem());
    Reminder.SetTime(TDateTime::FromQDate(Date));
    Reminder.Store(3, false, false);
  }
  Made.idContact = Contact->GetidItem();
  // A vault short of its contacts would time a smaller job.
  if (Making.ReadFieldAsInteger("select count(*) from ContactEditView") != ContactCount)
    throw std::runtime_error("the contact benchmark vault misses contacts");
  Making.Close();
  return Made;
}

void OpenVault(TDatabase& Database)
{
  QString Name = Vault().File;
  if (!Database.Open(Name, QString()))
    throw std::runtime_error("the contact benchmark vault does not open");
}

// The editor on the contact, shown and laid out.
std::unique_ptr<TContEditDialog> Show(TBenchHost& Host)
{
  auto Dialog = std::make_unique<TContEditDialog>(Host, Vault().idContact, 0, false, 0);
  Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  Dialog->show();
  QApplication::processEvents();
  return Dialog;
}

void ContactEditorOpen(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database);
  TBenchHost Host(Database);
  for (auto _ : State)
  {
    std::unique_ptr<TContEditDialog> Dialog = Show(Host);
    State.PauseTiming();
    Dialog.reset();
    QApplication::processEvents();
    State.ResumeTiming();
  }
  Database.Close();
}
BENCHMARK(ContactEditorOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

void ContactEditorStorePhone(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database);
  TBenchHost Host(Database);
  int Number = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    std::unique_ptr<TContEditDialog> Dialog = Show(Host);
    qobject_cast<QLineEdit*>(Dialog->FieldEditor(3))->setText(QStringLiteral("+1 555 %1").arg(++Number));
    State.ResumeTiming();
    if (!Dialog->Save())
      State.SkipWithError("the contact was not stored");
    State.PauseTiming();
    Dialog.reset();
    QApplication::processEvents();
    State.ResumeTiming();
  }
  TContactList Stored(Database);
  Stored.Load(QString::number(Vault().idContact));
  if (Stored.Count() != 1 || Stored.Items(0)->GetFieldByID(3) != QStringLiteral("+1 555 %1").arg(Number))
    State.SkipWithError("the changed phone is not in the vault");
  Database.Close();
}
BENCHMARK(ContactEditorStorePhone)->Unit(benchmark::kMillisecond)->Iterations(20);

// The question before deleting a field no contact uses reads every contact row: the worst case.
void ContactFieldInUseCheck(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database);
  TContactFieldList Fields(Database, false);
  const int32_t Unused = Fields.Items(Fields.AddField(QStringLiteral("Unused"), ftText))->GetidField();
  Fields.Store(false);
  for (auto _ : State)
    if (!IsEmptyField(Fields, Unused))
      State.SkipWithError("the unused field counts as used");
  Database.Close();
}
BENCHMARK(ContactFieldInUseCheck)->Unit(benchmark::kMillisecond)->Iterations(20);

// The grid rebuilt for the contact with user fields up to 60 fields in use, each with a value.
void ContactEditorFillAllFields(benchmark::State& State)
{
  constexpr int FieldCount = 60;
  TDatabase Database;
  OpenVault(Database);
  {
    TContactFieldList Fields(Database, false);
    for (int I = 0; Fields.EnabledCount() < FieldCount + 1; ++I)
      Fields.AddField(QStringLiteral("Extra %1").arg(I), ftText);
    Fields.Store(false);
    TContactList List(Database);
    List.Load(QString::number(Vault().idContact));
    for (int I = 0; I < Fields.EnabledCount(); ++I)
      if (const int32_t id = Fields.Items(I)->GetidField(); id >= 10000)
        List.Items(0)->SetFieldByID(id, QStringLiteral("Value of %1").arg(id));
    List.Items(0)->Store(false);
  }
  TBenchHost Host(Database);
  std::unique_ptr<TContEditDialog> Dialog = Show(Host);
  for (auto _ : State)
    Dialog->UpdateAllFieldsTab();
  if (Dialog->PersonalSG->FieldRowCount() < FieldCount - 10)
    State.SkipWithError("the grid misses rows");
  Dialog.reset();
  Database.Close();
}
BENCHMARK(ContactEditorFillAllFields)->Unit(benchmark::kMillisecond)->Iterations(50);
}
