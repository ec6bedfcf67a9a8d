#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include "BenchMemory.h"
#include "LargeNote.h"
#include "TestSupport.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

// A large note tab as a word processor writes it (LargeNote.h). Reading and writing it are the
// tab's load and store; the word processor's own conversion of the same file to text, less its
// time for an empty file, is reported beside them.
using LargeNote::Note;
using LargeNote::TNote;

static void BM_ReadLargeRTFNote(benchmark::State& State)
{
  const TNote& Source = Note();
  // The peak of one reading, apart from the timed ones: the allocator's pages are given back
  // first, and taking them again would be counted as reading.
  ResetPeak();
  const double Before = StatusKB("VmHWM:");
  {
    TRichDocument Document;
    RTFToDocument(Source.RTF, Document);
  }
  const double Peak = StatusKB("VmHWM:") - Before;
  for (auto _ : State)
  {
    TRichDocument Document;
    RTFToDocument(Source.RTF, Document);
  }
  State.counters["RTF_MB"] = Source.RTF.size() / 1048576.0;
  State.counters["PeakGrowth_per_file"] = Peak * 1024 / qMax<double>(1, Source.RTF.size());
  State.counters["OfficeToText_ms"] = Source.OfficeMs;
}
BENCHMARK(BM_ReadLargeRTFNote)->Unit(benchmark::kMillisecond);

static void BM_WriteLargeRTFNote(benchmark::State& State)
{
  TRichDocument Document;
  RTFToDocument(Note().RTF, Document);
  qsizetype Written = 0;
  for (auto _ : State)
    Written = DocumentToRTF(Document).size();
  State.counters["Written_MB"] = Written / 1048576.0;
}
BENCHMARK(BM_WriteLargeRTFNote)->Unit(benchmark::kMillisecond);
