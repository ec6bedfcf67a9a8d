#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <map>

#include "TestSupport.h"
#include "app/calendar/ContEmails.h"
#include "foundation/db/Database.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/SelContEmailDialog.h"

#include <QTreeWidget>

// The suggestions of the event editor's participant field over a vault of 20,000 contacts and
// 5,000 collected addresses: the first list, which reads every address, and each further
// keystroke, which searches the list read; and opening the contact e-mail picker of its picker
// button over the same vault.
namespace
{
const QStringList Names{"Albert", "Anna", "Boris", "Clara", "Dmitri", "Eva", "Felix", "Greta", "Hugo", "Ines"};

const QString& SuggestionsFile()
{
  static ZelkTest::TempDir Dir;
  static QString File;
  if (File.isEmpty())
  {
    File = Dir.File("suggestions.zelk");
    TDatabase Database;
    CreateAndOpenBenchVault(Database, File);
    TContactList Contacts(Database);
    for (int I = 0; I < 20000; ++I)
    {
      TContact* Contact = Contacts.AddNew();
      Contact->SetFieldByID(1, Names[I % Names.size()]);
      Contact->SetFieldByID(2, QStringLiteral("Miller%1").arg(I));
      Contact->SetFieldByID(5, QStringLiteral("c%1@example.test").arg(I));
    }
    Contacts.Store(false);
    TContactList Collected(Database, 0, true);
    for (int I = 0; I < 5000; ++I)
    {
      TContact* Address = Collected.AddNew();
      Address->SetFieldByID(1, QStringLiteral("Sender%1").arg(I));
      Address->SetFieldByID(5, QStringLiteral("s%1@mail.test").arg(I));
    }
    Collected.Store(false);
    Database.Close();
  }
  return File;
}

void OpenSuggestions(TDatabase& Database)
{
  QString File = SuggestionsFile();
  if (!Database.Open(File, QString()))
    throw std::runtime_error("the benchmark vault does not open");
}

// The first keystroke: every address read and sorted, then the list for "mi".
void ParticipantSuggestionsFirst(benchmark::State& State)
{
  TDatabase Database;
  OpenSuggestions(Database);
  int Offered = 0;
  for (auto _ : State)
  {
    TContEmails Emails;
    Emails.Build(Database);
    QStringList List;
    QList<int64_t> IDs;
    Emails.Fill("mi", List, IDs);
    Offered = List.size();
  }
  if (Offered != TContEmails::MaxOffered)
    State.SkipWithError("the first list is not full");
}
BENCHMARK(ParticipantSuggestionsFirst)->Unit(benchmark::kMillisecond)->Iterations(10);

// A further keystroke over the list read: the typed text grows one letter at a time, and the
// last letters match few entries, so the whole list is searched.
void ParticipantSuggestionsKeystroke(benchmark::State& State)
{
  TDatabase Database;
  OpenSuggestions(Database);
  TContEmails Emails;
  Emails.Build(Database);
  const QString Typed = "miller1999";
  int Step = 0;
  for (auto _ : State)
  {
    QStringList List;
    QList<int64_t> IDs;
    Emails.Fill(Typed.left(1 + Step % Typed.size()), List, IDs);
    benchmark::DoNotOptimize(List);
    ++Step;
  }
}
BENCHMARK(ParticipantSuggestionsKeystroke)->Unit(benchmark::kMillisecond)->Iterations(100);

// Opening the picker: the groups, contacts and collected addresses read, and a row per address.
void ContactEmailPickerOpen(benchmark::State& State)
{
  TDatabase Database;
  OpenSuggestions(Database);
  int Rows = 0;
  for (auto _ : State)
  {
    TSelContEmailDialog Picker(nullptr, Database, true);
    Rows = Picker.ContactsVT->topLevelItemCount();
  }
  if (Rows != 25000)
    State.SkipWithError("the picker does not list every address");
}
BENCHMARK(ContactEmailPickerOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
}
