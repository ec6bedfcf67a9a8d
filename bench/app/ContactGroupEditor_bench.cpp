/*
 * Times how long a group editor takes from construction until its members page is filled. A vault
 * is built in a temporary directory on first use and then shared. The benchmark opens it once
 * through its own connection, and each round makes, shows and destroys a new dialog over it.
 */
#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QListWidget>
#include <QToolButton>
#include <memory>
#include <stdexcept>

#include "app/contacts/ContGroupEditDialog.h"
#include "app/contacts/GroupMembFrame.h"
#include "foundation/db/Database.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

// The contact-group editor on a group of 2,000 members: opening it until its members page shows
// them all.
namespace
{
constexpr int MemberCount = 2000;

struct TGroupVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int64_t idGroup = 0;
};

// The vault, made once per run: 2,000 contacts with a name, a phone and an e-mail address, all
// members of one group.
const TGroupVault& Vault()
{
  static TGroupVault Made;
  // The group's id doubles as the mark that the vault exists, so calls from the timed loop cost
  // only this test.
  if (Made.idGroup != 0)
    return Made;
  Made.File = Made.Dir.File("groups.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  QStringList IDs;
  {
    TContactList Contacts(Making);
    for (int I = 0; I < MemberCount; ++I)
    {
      TContact* Contact = Contacts.AddNew();
      Contact->SetFieldByID(1, QStringLiteral("First%1").arg(I));
      // Last names repeat while first names stay unique: contacts 0, 977 and 1954 all get "Last0".
      Contact->SetFieldByID(2, QStringLiteral("Last%1").arg(I % 977));
      Contact->SetFieldByID(3, QStringLiteral("+1 555 %1").arg(I, 4, 10, QChar(u'0')));
      Contact->SetFieldByID(5, QStringLiteral("person%1@example.org").arg(I));
      IDs << QString::number(Contact->GetidItem());
    }
    Contacts.Store(false);
  }
  TContactList Groups(Making, 0, false, true);
  auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
  Group->SetFieldByID(80, QStringLiteral("Everybody"));
  Group->Store(false);
  // No store follows, so the count below finds the members only if this call writes them itself.
  Group->SetContacts(IDs);
  Made.idGroup = Group->GetidItem();
  // A group short of its members would time a smaller job.
  if (Making.ReadFieldAsInteger("select count(*) from Assignees where idTask=:P0", Made.idGroup) != MemberCount)
    throw std::runtime_error("the group benchmark vault misses members");
  Making.Close();
  return Made;
}

void ContactGroupEditorOpenMembers(benchmark::State& State)
{
  TDatabase Database;
  // The first call builds the vault, here ahead of the loop, so that work is not timed.
  QString Name = Vault().File;
  if (!Database.Open(Name, QString()))
    throw std::runtime_error("the group benchmark vault does not open");
  TBenchHost Host(Database);
  for (auto _ : State)
  {
    auto Dialog = std::make_unique<TContGroupEditDialog>(Host, Vault().idGroup, 0, false, false, 0, nullptr);
    // The unique_ptr owns the dialog; deletion on close as well would free it twice.
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->show();
    Dialog->SecondTabBtn->click();
    QApplication::processEvents();
    State.PauseTiming();
    if (Dialog->GroupMembFrame1->ContactsLB->count() != MemberCount)
      State.SkipWithError("the members page lacks members");
    Dialog.reset();
    // Events left by the destroyed dialog are handled while the clock stands, not charged to the
    // next round.
    QApplication::processEvents();
    State.ResumeTiming();
  }
  Database.Close();
}
}

BENCHMARK(ContactGroupEditorOpenMembers)->Unit(benchmark::kMillisecond)->Iterations(20);
