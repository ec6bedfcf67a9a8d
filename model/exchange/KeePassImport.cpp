#include "model/exchange/KeePassImport.h"

#include <QBuffer>
#include <QHash>

#include "foundation/core/StatusDisplay.h"
#include "foundation/text/Base64.h"
#include "foundation/text/XMLDocument.h"
#include "model/exchange/GZip.h"
#include "model/exchange/ImportFile.h"
#include "model/types/PassEntryField.h"

namespace
{
QByteArray FromBase64(const QString& Text)
{
  QBuffer Buffer;
  DecodeBase64(Text, Buffer);
  return Buffer.data();
}

QString WithCRLF(QString Text)
{
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(u'\r', u'\n');
  Text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return Text;
}

void SetValue(TPassImport::TEntry& Entry, int32_t idField, const QString& Value)
{
  if (!Value.isEmpty())
    Entry.Values.emplace_back(idField, idField == PassField::Notes ? WithCRLF(Value) : Value);
}

// The child element's text, or empty.
QString ChildText(TXMLNode& Node, const QString& Name)
{
  for (const auto& Child : Node.ChildNodes())
    if (Child->NodeType() == ntElement && Child->NodeName() == Name)
      return Child->Text();
  return QString();
}

TXMLNode* ChildElement(TXMLNode* Node, const QString& Name)
{
  if (!Node)
    return nullptr;
  for (const auto& Child : Node->ChildNodes())
    if (Child->NodeType() == ntElement && Child->NodeName() == Name)
      return Child.get();
  return nullptr;
}

void ReadVersion1(TXMLNode& Root, TPassImport& Import)
{
  for (const auto& Child : Root.ChildNodes())
  {
    if (Child->NodeType() != ntElement || Child->NodeName() != QLatin1String("pwentry"))
      continue;
    TXMLNode& Node = *Child;
    QStringList Names;
    if (TXMLNode* Group = ChildElement(&Node, QStringLiteral("group")))
    {
      Names = (Group->GetAttribute(QStringLiteral("tree")) + u'.' + Group->Text()).trimmed().split(u'.');
      while (!Names.isEmpty() && Names.first().isEmpty())
        Names.removeFirst();
      while (!Names.isEmpty() && Names.last().isEmpty())
        Names.removeLast();
    }
    int Current = -1;
    for (const QString& Name : Names)
      Current = Import.AddGroup(Name, Current);
    TPassImport::TEntry& Entry = Import.AddEntry(Current);
    SetValue(Entry, PassField::Title, ChildText(Node, QStringLiteral("title")));
    SetValue(Entry, PassField::UserName, ChildText(Node, QStringLiteral("username")));
    SetValue(Entry, PassField::Password, ChildText(Node, QStringLiteral("password")));
    SetValue(Entry, PassField::URL, ChildText(Node, QStringLiteral("url")));
    SetValue(Entry, PassField::Notes, ChildText(Node, QStringLiteral("notes")));
  }
}

// The shared binaries of Meta/Binaries by their ID, inflated when compressed.
QHash<QString, QByteArray> ReadBinaries(TXMLNode& Root)
{
  QHash<QString, QByteArray> Binaries;
  // Many small compressed binaries could still add up: the bound holds for all of them.
  qint64 Budget = MaxKeePassInflatedBytes;
  TXMLNode* List = ChildElement(ChildElement(&Root, QStringLiteral("Meta")), QStringLiteral("Binaries"));
  if (!List)
    return Binaries;
  for (const auto& Child : List->ChildNodes())
  {
    if (Child->NodeType() != ntElement || Child->NodeName() != QLatin1String("Binary"))
      continue;
    QByteArray Data = FromBase64(Child->Text());
    if (Child->GetAttribute(QStringLiteral("Compressed")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
    {
      Data = GZipInflate(Data, std::min(Budget, MaxKeePassAttachmentBytes));
      Budget -= Data.size();
    }
    Binaries.insert(Child->GetAttribute(QStringLiteral("ID")), Data);
  }
  return Binaries;
}

void ReadEntry(TXMLNode& Node, int Group, const QHash<QString, QByteArray>& Binaries, TPassImport& Import)
{
  static const QHash<QString, int32_t> Stock = {{QStringLiteral("Title"), PassField::Title},
                                                {QStringLiteral("UserName"), PassField::UserName},
                                                {QStringLiteral("Password"), PassField::Password},
                                                {QStringLiteral("URL"), PassField::URL},
                                                {QStringLiteral("Notes"), PassField::Notes}};
  TPassImport::TEntry& Entry = Import.AddEntry(Group);
  for (const auto& Child : Node.ChildNodes())
  {
    if (Child->NodeType() != ntElement)
      continue;
    const QString Name = Child->NodeName();
    if (Name == QLatin1String("String"))
    {
      const QString Key = ChildText(*Child, QStringLiteral("Key"));
      const QString Value = ChildText(*Child, QStringLiteral("Value"));
      const auto Found = Stock.constFind(Key);
      if (Found != Stock.constEnd())
        SetValue(Entry, *Found, Value);
      else if (!Value.isEmpty())
        Entry.NamedValues.emplace_back(Key, Value);
    }
    else if (Name == QLatin1String("Binary"))
    {
      TXMLNode* Value = ChildElement(Child.get(), QStringLiteral("Value"));
      const QString Ref = Value ? Value->GetAttribute(QStringLiteral("Ref")) : QString();
      QByteArray Data = !Ref.isEmpty() ? Binaries.value(Ref) : FromBase64(Value ? Value->Text() : QString());
      Entry.Attachments.push_back({ChildText(*Child, QStringLiteral("Key")), Data});
    }
  }
}

void ReadVersion2(TXMLNode& Root, TPassImport& Import)
{
  TXMLNode* Top = ChildElement(ChildElement(&Root, QStringLiteral("Root")), QStringLiteral("Group"));
  if (!Top)
    return;
  const QHash<QString, QByteArray> Binaries = ReadBinaries(Root);
  // Depth first in document order without recursion: each level keeps its group and the
  // position of its next child.
  struct TLevel
  {
    TXMLNode* Node;
    int Group;
    int Next;
  };
  std::vector<TLevel> Stack{{Top, -1, 0}};
  while (!Stack.empty())
  {
    TLevel& Level = Stack.back();
    TXMLNodeList& Children = Level.Node->ChildNodes();
    if (Level.Next >= Children.Count())
    {
      Stack.pop_back();
      continue;
    }
    TXMLNode* Child = Children.Nodes(Level.Next++);
    if (Child->NodeType() != ntElement)
      continue;
    if (Child->NodeName() == QLatin1String("Group"))
    {
      const int Group = Import.AddGroup(ChildText(*Child, QStringLiteral("Name")), Level.Group);
      Stack.push_back({Child, Group, 0});
    }
    else if (Child->NodeName() == QLatin1String("Entry"))
      ReadEntry(*Child, Level.Group, Binaries, Import);
  }
}
}

TPassImport ReadKeePassXML(const QByteArray& Bytes)
{
  TXMLDocument Document;
  QByteArray Copy = Bytes;
  QBuffer Buffer(&Copy);
  Buffer.open(QIODevice::ReadOnly);
  Document.LoadFromStream(Buffer);
  TPassImport Import;
  TXMLNode* Root = Document.DocumentElement();
  if (!Root)
    return Import;
  if (Root->NodeName() == QLatin1String("pwlist"))
    ReadVersion1(*Root, Import);
  else if (Root->NodeName() == QLatin1String("KeePassFile"))
    ReadVersion2(*Root, Import);
  return Import;
}

TPassImport::TResult PassImportKeePassXML(TDB& DB, const QString& FileName)
{
  TStatusText Status(QString(), QString(), false);
  return ReadKeePassXML(ReadImportBytes(FileName)).Store(DB);
}
