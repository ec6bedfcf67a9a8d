/*
 * Measures a full round trip of contact cards: each text is parsed into a fresh contact object and
 * written out again. The card texts are made before the timed loop, so only parsing, writing and
 * the contact's own construction and destruction count.
 */
#include "services/vcard/CDContact.h"

#include <benchmark/benchmark.h>

// Reading and writing the vCards of a large address book: the goal is 10,000 contacts read
// and written back within a second.

namespace
{
// The number varies the UID and the names only. The rest is the same in each card and covers
// escaped characters, non-ASCII text, a long note given unfolded, a label tied to its e-mail by
// the "item1." prefix, and an X- property.
QString SampleCard(int i)
{
  const QString n = QString::number(i);
  return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:contact-") + n +
         QStringLiteral("\r\nFN:Person ") + n + QStringLiteral(" Ünïcode\r\nN:Family") + n + QStringLiteral(";Given") + n +
         QStringLiteral(";Middle Second;Dr.;\r\nORG:Org;Unit A\r\nTITLE:Title\\, with comma\r\n"
                        "NOTE:Line one\\nLine two\\; with semicolon\\, and a longer text that has to be folded "
                        "over more than one line of seventy-five octets\r\n"
                        "TEL;TYPE=CELL;TYPE=pref:+1 555 0100\r\nTEL;TYPE=WORK:+1 555 0101\r\n"
                        "EMAIL;TYPE=INTERNET;TYPE=pref:person@example.org\r\nitem1.EMAIL:other@example.org\r\n"
                        "item1.X-ABLABEL:_$!<Other>!$_\r\nADR;TYPE=HOME:;;1 Main Street;Town;RG;12345;Land\r\n"
                        "URL:https://example.org/\r\nBDAY:1980-05-14\r\nX-ZELK-CUSTOM:kept\r\nEND:VCARD\r\n");
}

void BM_VCardReadWrite(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  QStringList cards;
  for (int i = 0; i < count; ++i)
    cards += SampleCard(i);
  for (auto _ : state)
  {
    // Summing the lengths gives the written texts a use, so the work can't be optimized away.
    qsizetype written = 0;
    for (const QString& card : cards)
    {
      TCDContact contact(nullptr);
      contact.SetvCard(card);
      written += contact.GetvCard().size();
    }
    benchmark::DoNotOptimize(written);
  }
  // Makes the report show contacts per second over all iterations.
  state.SetItemsProcessed(state.iterations() * count);
}
}

BENCHMARK(BM_VCardReadWrite)->Arg(10000)->Unit(benchmark::kMillisecond);
