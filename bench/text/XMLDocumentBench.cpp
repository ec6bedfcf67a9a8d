#include "foundation/text/XMLDocument.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

// Reading a WebDAV answer, writing a larger document, and how fast hostile input is
// turned away (each must stay far below a second).

static void BM_XMLReadPropfindAnswer(benchmark::State& state)
{
  const QString text = QString::fromUtf8(
    ZelkTest::ReadFile(ZelkTest::FixturePath("foundation/text/fixtures/propfind-multistatus.xml")));
  for (auto _ : state)
  {
    TXMLDocument doc;
    doc.LoadFromXML(text);
    benchmark::DoNotOptimize(doc.DocumentElement()->ChildNodes().FindNode("response", "DAV:"));
  }
}
BENCHMARK(BM_XMLReadPropfindAnswer);

static void BM_XMLWrite10000Entries(benchmark::State& state)
{
  TXMLDocument doc;
  TXMLNode* root = doc.ChildNodes().Nodes("entries");
  for (int i = 0; i < 10000; ++i)
  {
    TXMLNode* entry = root->AddChild("entry");
    entry->SetAttribute("id", QString::number(i));
    entry->AddChild("title")->SetText(QStringLiteral("Entry & title %1").arg(i));
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(doc.SaveToXML());
}
BENCHMARK(BM_XMLWrite10000Entries)->Unit(benchmark::kMillisecond);

static void Refuse(benchmark::State& state, const QString& text)
{
  for (auto _ : state)
  {
    TXMLDocument doc;
    try
    {
      doc.LoadFromXML(text);
      state.SkipWithError("accepted");
    }
    catch (const EXMLException&)
    {
    }
  }
}

static void BM_XMLRefuse100000Levels(benchmark::State& state)
{
  Refuse(state, QStringLiteral("<a>").repeated(100000));
}
BENCHMARK(BM_XMLRefuse100000Levels)->Unit(benchmark::kMillisecond);

static void BM_XMLRefuseBillionLaughs(benchmark::State& state)
{
  QString text = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    text += QString("<!ENTITY lol%1 \"%2\">").arg(i).arg(QString("&lol%1;").arg(i - 1).repeated(10));
  text += "]><lolz>&lol9;</lolz>";
  Refuse(state, text);
}
BENCHMARK(BM_XMLRefuseBillionLaughs)->Unit(benchmark::kMillisecond);
