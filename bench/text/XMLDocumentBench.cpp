#include "foundation/text/XMLDocument.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <QBuffer>

// Reading a WebDAV answer, loading and writing larger documents, and input shaped to make a
// reader slow (one element with very many attributes, deep nesting, entity declarations):
// each must stay linear in its size.

namespace
{
// An entries document of about 100 bytes an entry, as a sync peer or an export writes it.
QByteArray EntriesDocument(int count)
{
  QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<entries xmlns=\"urn:entries\">\r\n";
  for (int i = 0; i < count; ++i)
    text += "\t<entry id=\"" + QByteArray::number(i) + "\" kind=\"note\"><title>Entry &amp; title " +
            QByteArray::number(i) + "</title><note>line one\r\nline two</note></entry>\r\n";
  text += "</entries>\r\n";
  return text;
}

QString ManyAttributes(int count, const QString& content = QString())
{
  QString text = QStringLiteral("<r");
  for (int i = 0; i < count; ++i)
    text += QStringLiteral(" a%1=\"%1\"").arg(i);
  return content.isEmpty() ? text + QStringLiteral("/>") : text + u'>' + content + QStringLiteral("</r>");
}

// Loads text and counts the documents that were not accepted (deep nesting is refused).
void Load(benchmark::State& state, const QString& text)
{
  int64_t refused = 0;
  for (auto _ : state)
  {
    TXMLDocument doc;
    try
    {
      doc.LoadFromXML(text);
      benchmark::DoNotOptimize(doc.DocumentElement());
    }
    catch (const EXMLException&)
    {
      ++refused;
    }
  }
  state.counters["refused"] = benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
}
}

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

// A document of 100,000 entries (about 10 MB) read from a device.
static void BM_XMLLoadLargeDocumentFromStream(benchmark::State& state)
{
  QByteArray bytes = EntriesDocument(static_cast<int>(state.range(0)));
  for (auto _ : state)
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TXMLDocument doc;
    doc.LoadFromStream(buffer);
    benchmark::DoNotOptimize(doc.DocumentElement());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_XMLLoadLargeDocumentFromStream)->Arg(100000)->MinTime(5)->Unit(benchmark::kMillisecond);

static void BM_XMLLoadElementWithManyAttributes(benchmark::State& state)
{
  Load(state, ManyAttributes(static_cast<int>(state.range(0))));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XMLLoadElementWithManyAttributes)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();

// Every child element looks its namespace up through the declarations in scope; an
// ancestor with 64,000 attributes must not be searched again for each of them.
static void BM_XMLLoadChildrenOfAnElementWithManyAttributes(benchmark::State& state)
{
  Load(state, ManyAttributes(64000, QStringLiteral("<c>x</c>").repeated(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_XMLLoadChildrenOfAnElementWithManyAttributes)->Arg(20000)->Unit(benchmark::kMillisecond);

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

static void BM_XMLRefuse100000Levels(benchmark::State& state)
{
  Load(state, QStringLiteral("<a>").repeated(100000));
}
BENCHMARK(BM_XMLRefuse100000Levels)->Unit(benchmark::kMillisecond);

// Nothing is expanded: the document type ends at its first ">", and the entity
// declarations after it read as elements that are never closed, so the text is refused
// at once.
static void BM_XMLReadBillionLaughs(benchmark::State& state)
{
  QString text = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    text += QString("<!ENTITY lol%1 \"%2\">").arg(i).arg(QString("&lol%1;").arg(i - 1).repeated(10));
  text += "]><lolz>&lol9;</lolz>";
  Load(state, text);
}
BENCHMARK(BM_XMLReadBillionLaughs)->Unit(benchmark::kMillisecond);
