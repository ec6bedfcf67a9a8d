#pragma once

#include "BenchVault.h"

#include <QString>
#include <QStringList>
#include <random>
#include <stdexcept>

#include "foundation/db/Database.h"
#include "model/exchange/PassImport.h"
#include "model/types/PassEntryField.h"

// The password vault the benchmarks of the passwords view measure on, shaped as a user's: 50
// groups (ten top-level groups of four subgroups each) and entries with a title, user name,
// password and URL, a note of five lines (about 300 characters, stored as formatted text), two
// fields of their own, one to three tags, and creation and change times spread over six years.
// Titles are "Bank account N" and "Mail account N" with N below 5,000, so that a find text such
// as "account 4242" keeps about one entry in 2,500.
//
// The light vault that the figures before this one were measured on (four short fields, no
// notes, tags or groups beyond three) is kept beside it only where a figure is compared with
// those.
namespace BenchData
{
// The master password of a hardened realistic vault.
inline const QString RealisticPassword = QStringLiteral("master");

// Fills Import with Entries entries as above; the same seed gives the same entries.
inline void AddRealisticEntries(TPassImport& Import, int Entries, unsigned Seed = 7)
{
  static const QStringList Words = {"north",  "harbour", "maple", "violet", "copper", "river",  "orchid",  "granite",
                                    "falcon", "cedar",   "amber", "willow", "summit", "meadow", "lantern", "quartz"};
  static const QStringList Tags = {"work",   "home",   "finance", "travel", "shopping", "family",
                                   "social", "mobile", "server",  "old",    "shared",   "important"};
  static const QStringList Cities = {"Leeds", "Porto", "Graz", "Turku", "Lyon", "Bergen", "Cork", "Brno"};
  std::mt19937 Random(Seed);
  const auto Pick = [&Random](const QStringList& From) { return From[static_cast<int>(Random() % From.size())]; };
  std::vector<int> Groups;
  for (int Top = 0; Top < 10; ++Top)
  {
    const int Parent = Import.AddGroup(QStringLiteral("Group %1 %2").arg(Top).arg(Words[Top]), -1);
    Groups.push_back(Parent);
    for (int Sub = 0; Sub < 4; ++Sub)
      Groups.push_back(Import.AddGroup(QStringLiteral("Sub %1 %2").arg(Sub).arg(Words[Top + Sub]), Parent));
  }
  for (int I = 0; I < Entries; ++I)
  {
    TPassImport::TEntry& Entry = Import.AddEntry(Groups[static_cast<size_t>(I) % Groups.size()]);
    const QString Title = QStringLiteral("%1 account %2").arg(I % 2 ? "Mail" : "Bank").arg(Random() % 5000);
    const QString Word = Pick(Words);
    const QString Note =
      QStringLiteral("Opened on %1 at the %2 branch in %3; statements go to the %4 address.\n"
                     "Security question: the first pet's name is %5, the school was %6 Road.\n"
                     "Recovery codes are kept in the safe, envelope %7 & the spare key beside it.\n"
                     "Support line 0800 %8, ask for the review of the account's limits.\n"
                     "The PIN was changed after the card was replaced in %9.")
        .arg(QStringLiteral("%1.%2.20%3").arg(1 + Random() % 28).arg(1 + Random() % 12).arg(10 + Random() % 15))
        .arg(Word, Pick(Cities), Pick(Words), Pick(Words), Pick(Words))
        .arg(Random() % 900 + 100)
        .arg(Random() % 900000 + 100000)
        .arg(2015 + Random() % 10);
    Entry.Values = {{PassField::Title, Title},
                    {PassField::UserName, QStringLiteral("%1.user%2@example.org").arg(Word).arg(Random() % 100)},
                    {PassField::Password, QStringLiteral("%1-%2-%3").arg(Pick(Words)).arg(Random()).arg(Pick(Words))},
                    {PassField::URL, QStringLiteral("https://%1%2.example.org/login").arg(Word).arg(I)},
                    {PassField::Notes, Note}};
    Entry.NamedValues = {{QStringLiteral("Customer number"), QStringLiteral("C-%1").arg(Random() % 10000000)},
                         {QStringLiteral("PIN"), QString::number(1000 + Random() % 9000)}};
    Entry.MaskedNames = {QStringLiteral("PIN")};
    QStringList EntryTags;
    for (int Tag = 0, Count = 1 + static_cast<int>(Random() % 3); Tag < Count; ++Tag)
      if (const QString Name = Pick(Tags); !EntryTags.contains(Name))
        EntryTags << Name;
    Entry.Tags = EntryTags.join(QStringLiteral(", "));
  }
}

// Makes File a new vault of Entries realistic entries, closed at the end; with Hardened its
// master password is RealisticPassword in the key form a new user gets (Argon2id), so that every
// value read from it is decrypted.
inline void MakeRealisticPassVault(const QString& File, int Entries, bool Hardened)
{
  TDatabase Database;
  CreateAndOpenBenchVault(Database, File);
  TPassImport Import;
  AddRealisticEntries(Import, Entries);
  if (Import.Store(Database).Entries != Entries)
    throw std::runtime_error("the realistic benchmark vault did not get every entry");
  // The store gives every entry the same moment; a user's entries were made and changed over
  // years.
  Database.StartTransaction(1);
  Database
    .PrepareWriteSQL(1, "update PassEntries set Created=Created-mod(idPassEntry,2190)-1,"
                        "LastChanged=LastChanged-mod(idPassEntry,700)")
    .ExecQuery();
  Database.CommitTransaction(1);
  if (Hardened)
    Database.ChangePassword(RealisticPassword, 0, kfHardened);
  Database.Close();
}
}
