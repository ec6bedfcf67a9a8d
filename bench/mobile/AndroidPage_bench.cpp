// Reading one page of password entries from an Android phone: 50 entries, each with four
// enciphered fields, as the phone sends them during a sync (goal: at most 2 ms a page).
#include <benchmark/benchmark.h>

#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/PhoneCipher.h"

namespace
{
QString Page(const QString& master)
{
  // The check text is enciphered with the same master password as the fields below.
  QString text = QStringLiteral("<command><type>11</type><id>0</id><checkText>%1</checkText><passwords>")
                   .arg(PhoneCipher::Encrypt(master, TAndroidServerExt::CheckText()));
  for (int i = 1; i <= 50; ++i)
  {
    auto secret = [&](const QString& value) { return PhoneCipher::Encrypt(master, value); };
    // The first arg(i) fills all three %1 places. The four enciphered values then go in with a
    // single call, which replaces %2 to %5 in one pass, so a percent sign within a value is not
    // taken for a place marker. The id, index, title and date stay in plain text.
    text += QStringLiteral("<password><id>%1</id><index>%1</index><title>Entry %1</title><username>%2</username>"
                           "<password>%3</password><url>%4</url><notes>%5</notes>"
                           "<lastModified>2024-03-05 10:00:00</lastModified></password>")
              .arg(i)
              .arg(secret(QStringLiteral("user%1@example.org").arg(i)), secret(QStringLiteral("Tr0ub4dor&%1").arg(i)),
                   secret(QStringLiteral("https://site%1.example.org/login").arg(i)),
                   secret(QStringLiteral("Notes of entry %1\r\nwith a second line").arg(i)));
  }
  return text + QStringLiteral("</passwords></command>");
}

void BM_AndroidPasswordsPage(benchmark::State& state)
{
  TAndroidServerExt server;
  server.SetMasterPassword(QStringLiteral("bench master password"));
  // The page is enciphered before the loop, with the password the server holds, so only ParseData
  // is timed.
  const QString page = Page(server.MasterPassword());
  for (auto _ : state)
    benchmark::DoNotOptimize(server.ParseData(page));
  state.counters["entries"] = server.PasswordsCount();
}
BENCHMARK(BM_AndroidPasswordsPage)->Unit(benchmark::kMillisecond);
}
