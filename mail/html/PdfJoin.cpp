#include "mail/html/PdfJoin.h"

#include <QIODevice>

#include <algorithm>
#include <optional>

namespace
{
// At most Length bytes of Text from At on, as far as Text goes.
QByteArrayView Mid(QByteArrayView Text, qsizetype At, qsizetype Length = -1)
{
  if (At < 0 || At > Text.size())
    return {};
  return Text.sliced(At, Length < 0 || Length > Text.size() - At ? Text.size() - At : Length);
}

bool IsPdfSpace(char C)
{
  return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '\f' || C == '\0';
}

bool IsPdfDelimiter(char C)
{
  return IsPdfSpace(C) || C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' ||
         C == '}' || C == '/' || C == '%';
}

bool IsDigit(char C)
{
  return C >= '0' && C <= '9';
}

// A whole non-negative number at At, with where it ends.
std::optional<std::pair<qint64, qsizetype>> NumberAt(QByteArrayView Text, qsizetype At)
{
  qsizetype End = At;
  qint64 Value = 0;
  while (End < Text.size() && IsDigit(Text[End]) && End - At < 12)
    Value = Value * 10 + (Text[End++] - '0');
  if (End == At || (End < Text.size() && !IsPdfDelimiter(Text[End])))
    return std::nullopt;
  return std::make_pair(Value, End);
}

qsizetype SkipSpace(QByteArrayView Text, qsizetype At)
{
  while (At < Text.size() && IsPdfSpace(Text[At]))
    ++At;
  return At;
}

// An object reference "N G R" at At: its number and where it ends.
std::optional<std::pair<qint64, qsizetype>> ReferenceAt(QByteArrayView Text, qsizetype At)
{
  const auto Number = NumberAt(Text, At);
  if (!Number)
    return std::nullopt;
  const qsizetype GenerationAt = SkipSpace(Text, Number->second);
  if (GenerationAt == Number->second)
    return std::nullopt;
  const auto Generation = NumberAt(Text, GenerationAt);
  if (!Generation)
    return std::nullopt;
  const qsizetype RAt = SkipSpace(Text, Generation->second);
  if (RAt == Generation->second || RAt >= Text.size() || Text[RAt] != 'R' ||
      (RAt + 1 < Text.size() && !IsPdfDelimiter(Text[RAt + 1])))
    return std::nullopt;
  return std::make_pair(Number->first, RAt + 1);
}

// The object the value of a dictionary's key refers to, or -1.
qint64 ReferenceOf(QByteArrayView Dictionary, QByteArrayView Key)
{
  for (qsizetype At = Dictionary.indexOf(Key); At >= 0; At = Dictionary.indexOf(Key, At + 1))
  {
    const qsizetype After = At + Key.size();
    if (After < Dictionary.size() && !IsPdfDelimiter(Dictionary[After]))
      continue;
    if (const auto Reference = ReferenceAt(Dictionary, SkipSpace(Dictionary, After)))
      return Reference->first;
  }
  return -1;
}

// A PDF file as the toolkit's writer makes it: objects one after the other, each listed in one
// cross-reference table, no object streams.
struct TPdfFile
{
  QByteArrayView Data;
  // Where each object's text lies, from its number on to its end; empty when it is not there.
  std::vector<std::pair<qsizetype, qsizetype>> Objects;
  qint64 Root = -1, Info = -1, Pages = -1;
  std::vector<qint64> Kids;

  bool Read();
  QByteArrayView Object(qint64 Number) const
  {
    if (Number < 0 || size_t(Number) >= Objects.size() || Objects[size_t(Number)].second <= 0)
      return {};
    return Mid(Data, Objects[size_t(Number)].first, Objects[size_t(Number)].second - Objects[size_t(Number)].first);
  }
  // An object's text after "N G obj".
  QByteArrayView Body(qint64 Number) const
  {
    const QByteArrayView Text = Object(Number);
    const qsizetype At = Text.indexOf("obj");
    return At < 0 ? QByteArrayView() : Mid(Text, At + 3);
  }
};

bool TPdfFile::Read()
{
  const qsizetype StartXref = Data.lastIndexOf(QByteArrayView("startxref"));
  if (StartXref < 0)
    return false;
  const auto XrefAt = NumberAt(Data, SkipSpace(Data, StartXref + 9));
  if (!XrefAt || XrefAt->first >= StartXref || !Mid(Data, qsizetype(XrefAt->first)).startsWith("xref"))
    return false;
  qsizetype At = SkipSpace(Data, qsizetype(XrefAt->first) + 4);
  const auto First = NumberAt(Data, At);
  if (!First || First->first != 0)
    return false;
  const auto Count = NumberAt(Data, SkipSpace(Data, First->second));
  if (!Count || Count->first <= 0 || Count->first > Data.size() / 20)
    return false;
  At = SkipSpace(Data, Count->second);
  // Entries of 20 bytes: ten digits of offset, five of generation, "n" or "f", end of line.
  std::vector<std::pair<qsizetype, qint64>> Starts;
  Objects.assign(size_t(Count->first), {0, 0});
  for (qint64 Number = 0; Number < Count->first; ++Number, At += 20)
  {
    if (At + 20 > Data.size())
      return false;
    const QByteArrayView Entry = Mid(Data, At, 20);
    if (Entry[17] == 'n')
    {
      const auto Offset = NumberAt(Entry, 0);
      if (!Offset || Offset->first >= qint64(XrefAt->first))
        return false;
      Starts.emplace_back(qsizetype(Offset->first), Number);
    }
    else if (Entry[17] != 'f')
      return false;
  }
  std::sort(Starts.begin(), Starts.end());
  for (size_t I = 0; I < Starts.size(); ++I)
  {
    const qsizetype End = I + 1 < Starts.size() ? Starts[I + 1].first : qsizetype(XrefAt->first);
    // Each object begins with its own number.
    const auto Number = NumberAt(Data, Starts[I].first);
    if (!Number || Number->first != Starts[I].second)
      return false;
    Objects[size_t(Starts[I].second)] = {Starts[I].first, End};
  }
  const QByteArrayView Trailer = Mid(Data, At, StartXref - At);
  if (!Trailer.trimmed().startsWith("trailer"))
    return false;
  Root = ReferenceOf(Trailer, "/Root");
  Info = ReferenceOf(Trailer, "/Info");
  Pages = ReferenceOf(Body(Root), "/Pages");
  const QByteArrayView PageTree = Body(Pages);
  const qsizetype KidsAt = PageTree.indexOf("/Kids");
  if (KidsAt < 0)
    return false;
  const qsizetype ListAt = PageTree.indexOf('[', KidsAt);
  const qsizetype ListEnd = PageTree.indexOf(']', KidsAt);
  if (ListAt < 0 || ListEnd < ListAt)
    return false;
  for (qsizetype Each = SkipSpace(PageTree, ListAt + 1); Each < ListEnd; Each = SkipSpace(PageTree, Each))
  {
    const auto Kid = ReferenceAt(PageTree, Each);
    if (!Kid || Body(Kid->first).isEmpty())
      return false;
    // A page, not a tree of pages beneath.
    if (Body(Kid->first).indexOf("/Type /Pages") >= 0)
      return false;
    Kids.push_back(Kid->first);
    Each = Kid->second;
  }
  return true;
}

// Text of a PDF object with each reference's number mapped; strings are kept as they are, and
// so is a stream's data, from its keyword on.
template <typename TMap> void AppendMapped(QByteArray& Out, QByteArrayView Text, const TMap& Map)
{
  qsizetype Copied = 0;
  for (qsizetype At = 0; At < Text.size();)
  {
    const char C = Text[At];
    if (C == '(')
    {
      // A string: nested parentheses balance, a backslash escapes the next byte.
      int Depth = 0;
      for (; At < Text.size(); ++At)
      {
        if (Text[At] == '\\')
          ++At;
        else if (Text[At] == '(')
          ++Depth;
        else if (Text[At] == ')' && --Depth == 0)
          break;
      }
      ++At;
    }
    else if (C == '<' && At + 1 < Text.size() && Text[At + 1] == '<')
      At += 2;
    else if (C == '<')
    {
      // A string of hexadecimal digits.
      const qsizetype End = Text.indexOf('>', At);
      At = End < 0 ? Text.size() : End + 1;
    }
    else if (C == 's' && Mid(Text, At).startsWith("stream") && At > 0 && (IsPdfSpace(Text[At - 1]) || Text[At - 1] == '>') &&
             At + 6 < Text.size() && (Text[At + 6] == '\n' || Text[At + 6] == '\r'))
      break;
    else if (IsDigit(C) && (At == 0 || IsPdfDelimiter(Text[At - 1])))
    {
      if (const auto Reference = ReferenceAt(Text, At))
      {
        Out.append(Mid(Text, Copied, At - Copied));
        Out += QByteArray::number(Map(Reference->first)) + " 0 R";
        At = Copied = Reference->second;
      }
      else
        while (At < Text.size() && IsDigit(Text[At]))
          ++At;
    }
    else
      ++At;
  }
  Out.append(Mid(Text, Copied));
}
}

bool JoinPdfPages(const std::vector<QByteArray>& Files, const std::vector<std::pair<int, int>>& Order,
                  QIODevice& Output)
{
  // The catalog and the information come from the first file with pages.
  const auto FirstFile = std::find_if(Files.begin(), Files.end(), [](const QByteArray& File) { return !File.isEmpty(); });
  if (FirstFile == Files.end() || !FirstFile->startsWith("%PDF-"))
    return false;
  const size_t Lead = size_t(FirstFile - Files.begin());
  std::vector<TPdfFile> Read(Files.size());
  // Objects 1 to 3 are the catalog, the page tree and the information; each file's own follow.
  std::vector<qint64> Bases(Files.size(), 0);
  qint64 Next = 4;
  for (size_t I = 0; I < Files.size(); ++I)
  {
    Read[I].Data = Files[I];
    if (!Files[I].isEmpty() && !Read[I].Read())
      return false;
    Bases[I] = Next;
    Next += qint64(Read[I].Objects.size());
  }
  for (const auto& [File, Page] : Order)
    if (File < 0 || size_t(File) >= Files.size() || Page < 0 || size_t(Page) >= Read[size_t(File)].Kids.size())
      return false;

  QByteArray Out = FirstFile->left(FirstFile->indexOf('\n') + 1) + "%\xE2\xE3\xCF\xD3\n";
  std::vector<qsizetype> Offsets(size_t(Next), -1);
  const auto Begin = [&](qint64 Number) {
    Offsets[size_t(Number)] = Out.size();
    Out += QByteArray::number(Number) + " 0 obj";
  };
  const auto MapOf = [&](size_t File) {
    return [&Read, &Bases, Lead, File](qint64 Number) {
      if (Number == Read[File].Pages)
        return qint64(2);
      if (File == Lead && Number == Read[Lead].Info)
        return qint64(3);
      return Bases[File] + Number;
    };
  };
  Begin(1);
  AppendMapped(Out, Read[Lead].Body(Read[Lead].Root), MapOf(Lead));
  Begin(2);
  Out += "\n<<\n/Type /Pages\n/Kids [\n";
  for (const auto& [File, Page] : Order)
    Out += QByteArray::number(Bases[size_t(File)] + Read[size_t(File)].Kids[size_t(Page)]) + " 0 R\n";
  Out += "]\n/Count " + QByteArray::number(qsizetype(Order.size())) + "\n>>\nendobj\n";
  Begin(3);
  if (Read[Lead].Info >= 0)
    AppendMapped(Out, Read[Lead].Body(Read[Lead].Info), MapOf(Lead));
  else
    Out += "\n<<\n>>\nendobj\n";
  for (size_t I = 0; I < Read.size(); ++I)
  {
    const TPdfFile& File = Read[I];
    const auto Map = MapOf(I);
    for (qint64 Number = 1; Number < qint64(File.Objects.size()); ++Number)
    {
      if (Number == File.Root || Number == File.Pages || Number == File.Info || File.Object(Number).isEmpty())
        continue;
      Begin(Bases[I] + Number);
      AppendMapped(Out, File.Body(Number), Map);
    }
  }
  // Numbers no object took (each file's catalog, page tree, information and free entries).
  for (qint64 Number = 1; Number < Next; ++Number)
    if (Offsets[size_t(Number)] < 0)
    {
      Begin(Number);
      Out += "\nnull\nendobj\n";
    }
  const qsizetype Xref = Out.size();
  Out += "xref\n0 " + QByteArray::number(Next) + "\n0000000000 65535 f \n";
  for (qint64 Number = 1; Number < Next; ++Number)
    Out += QByteArray::number(Offsets[size_t(Number)]).rightJustified(10, '0') + " 00000 n \n";
  Out += "trailer\n<<\n/Size " + QByteArray::number(Next) + "\n/Info 3 0 R\n/Root 1 0 R\n>>\nstartxref\n" +
         QByteArray::number(Xref) + "\n%%EOF\n";
  return Output.write(Out) == Out.size();
}

int PdfPageCount(const QByteArray& File)
{
  TPdfFile Read;
  Read.Data = File;
  return Read.Read() ? int(Read.Kids.size()) : -1;
}
