#include "foundation/text/XMLDocument.h"

#include "foundation/text/Charsets.h"
#include "foundation/text/StringUtils.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <optional>

namespace
{
const QString XmlnsNamespace = QStringLiteral("http://www.w3.org/2000/xmlns/");
const QString CRLF = QStringLiteral("\r\n");

bool IsXMLSpace(QChar c)
{
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsAllSpace(const QString& text)
{
  for (QChar c : text)
    if (!IsXMLSpace(c))
      return false;
  return true;
}

QString PrefixOf(const QString& name)
{
  const qsizetype colon = name.indexOf(u':');
  return colon < 0 ? QString() : name.left(colon);
}

// Escapes for text and attribute values. Control characters that XML cannot carry are
// dropped. A lone CR is written as a reference so that it survives the line-end
// normalisation of every reader; in attribute values TAB and line breaks are
// references too, since readers turn literal ones into spaces.
QString Encode(const QString& text, bool attribute)
{
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    const QChar c = text[i];
    switch (c.unicode())
    {
    case u'&': result += QStringLiteral("&amp;"); break;
    case u'"': result += QStringLiteral("&quot;"); break;
    case u'<': result += QStringLiteral("&lt;"); break;
    case u'>': result += QStringLiteral("&gt;"); break;
    case u'\t': result += attribute ? QStringLiteral("&#9;") : QString(c); break;
    case u'\n': result += attribute ? QStringLiteral("&#10;") : QString(c); break;
    case u'\r':
      if (i + 1 < text.size() && text[i + 1] == u'\n')
      {
        result += attribute ? QStringLiteral("&#10;") : CRLF;
        ++i;
      }
      else
        result += QStringLiteral("&#13;");
      break;
    default:
      if (c.unicode() >= 32)
        result += c;
    }
  }
  return result;
}

// Attributes as they stand in the data of a processing instruction (name="value"
// pairs; a name without "=" is dropped; unquoted values run to the next space).
std::vector<std::pair<QString, QString>> ReadPseudoAttributes(const QString& data)
{
  std::vector<std::pair<QString, QString>> result;
  auto isNameEnd = [](QChar c) {
    return IsXMLSpace(c) || c == u'/' || c == u'<' || c == u'=' || c == u'>' || c == u'?';
  };
  qsizetype i = 0;
  const qsizetype n = data.size();
  while (true)
  {
    while (i < n && IsXMLSpace(data[i]))
      ++i;
    const qsizetype nameStart = i;
    while (i < n && !isNameEnd(data[i]))
      ++i;
    if (i == nameStart)
      break;
    const QString name = data.mid(nameStart, i - nameStart);
    while (i < n && IsXMLSpace(data[i]))
      ++i;
    if (i >= n || data[i] != u'=')
      continue;
    ++i;
    while (i < n && IsXMLSpace(data[i]))
      ++i;
    QString value;
    if (i < n && (data[i] == u'"' || data[i] == u'\''))
    {
      const QChar quote = data[i++];
      const qsizetype end = data.indexOf(quote, i);
      value = data.mid(i, end < 0 ? -1 : end - i);
      i = end < 0 ? n : end + 1;
    }
    else
    {
      const qsizetype start = i;
      while (i < n && !isNameEnd(data[i]))
        ++i;
      value = data.mid(start, i - start);
    }
    result.emplace_back(name, value);
  }
  return result;
}

QString DeclaredEncoding(const QByteArray& head)
{
  static const QRegularExpression declaration(
    QStringLiteral(R"(^\s*<\?xml[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
  const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(head));
  return match.hasMatch() ? match.captured(1) : QString();
}

QString Decode(const QByteArray& bytes)
{
  if (bytes.isEmpty())
    return QString();
  const QByteArray head = bytes.left(100);
  if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes))
  {
    QStringDecoder decoder(*bom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
      throw EXMLException(QStringLiteral("The XML text does not decode as %1").arg(decoder.name()));
    if (text.startsWith(QChar(0xFEFF)))
      text.remove(0, 1);
    return text;
  }
  const QString declared = DeclaredEncoding(head);
  if (!declared.isEmpty() && declared.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) != 0)
  {
    QStringDecoder decoder(declared.toLatin1().constData());
    if (decoder.isValid())
      return decoder.decode(bytes);
  }
  QStringDecoder utf8(QStringConverter::Utf8);
  const QString text = utf8.decode(bytes);
  if (!utf8.hasError())
    return text;
  if (head.toLower().contains("utf-8"))
    throw EXMLException(QStringLiteral("The XML text is not valid UTF-8"));
  // Neither valid UTF-8 nor declared: the 8-bit character set set for such texts.
  return AnsiToString(bytes);
}

// The text in the named encoding; characters it cannot hold become character
// references, which is what XML offers for them.
QByteArray EncodeAs(const QString& text, const QString& encoding)
{
  if (encoding.isEmpty() || encoding.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) == 0)
    return text.toUtf8();
  const QByteArray name = encoding.toLatin1();
  // UTF-16 and UTF-32 texts need their byte-order mark to be read again.
  const std::optional<QStringConverter::Encoding> unicode = QStringConverter::encodingForName(name.constData());
  const bool wideUnicode = unicode && *unicode != QStringConverter::Utf8 && *unicode != QStringConverter::Latin1 &&
                           *unicode != QStringConverter::System;
  QStringEncoder encoder(name.constData(), wideUnicode ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  if (!encoder.isValid())
    throw EXMLException(QStringLiteral("Cannot write XML in the encoding %1").arg(encoding));
  QByteArray bytes = encoder.encode(text);
  if (wideUnicode)
    return bytes;
  QStringDecoder check(name.constData());
  if (QString(check.decode(bytes)) == text)
    return bytes;
  bytes.clear();
  for (qsizetype i = 0; i < text.size();)
  {
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const QString one = text.mid(i, length);
    QStringEncoder oneEncoder(name.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder oneDecoder(name.constData(), QStringConverter::Flag::Stateless);
    const QByteArray encoded = oneEncoder.encode(one);
    if (QString(oneDecoder.decode(encoded)) == one)
      bytes += encoded;
    else
      bytes += "&#" + QByteArray::number(one.toUcs4().value(0)) + ';';
    i += length;
  }
  return bytes;
}

}

void TXMLDocument::WriteElement(const TXMLNode* node, const QString& indent, const QString& lineBreak, int level,
                                const QString& indentUnit, QString& out)
{
  out += indent + u'<' + node->NodeName();
  if (node->HasAttributeNodes())
    for (const auto& attribute : *node->FAttributeNodes)
    {
      const QString raw = attribute->Text();
      // Double quotes are always escaped; single quotes enclose a value with a double
      // quote only while it holds no apostrophe, which is written as it stands.
      const QChar quote = raw.contains(u'"') && !raw.contains(u'\'') ? u'\'' : u'"';
      out += u' ' + attribute->NodeName() + u'=' + quote + Encode(raw, true) + quote;
    }
  if (!node->HasChildNodes())
  {
    out += QStringLiteral("/>") + lineBreak;
    return;
  }
  const TXMLNodeList& children = *node->FChildNodes;
  bool childFormatting = true;
  if (children.Count() == 1 && children.Nodes(0)->NodeType() != ntElement)
    childFormatting = false;
  for (const auto& child : children)
    if (child->NodeType() == ntText)
      childFormatting = false;
  out += u'>';
  if (childFormatting)
    out += lineBreak;
  for (const auto& child : children)
    WriteNode(child.get(), level + 1, childFormatting, indentUnit, out);
  if (childFormatting)
    out += indent;
  out += QStringLiteral("</") + node->NodeName() + u'>' + lineBreak;
}

void TXMLDocument::WriteNode(const TXMLNode* node, int level, bool formatted, const QString& indentUnit, QString& out)
{
  const QString indent = formatted ? indentUnit.repeated(level) : QString();
  const QString lineBreak = formatted ? CRLF : QString();
  switch (node->NodeType())
  {
  case ntElement:
    WriteElement(node, indent, lineBreak, level, indentUnit, out);
    break;
  case ntText:
    out += Encode(node->Text(), false);
    break;
  case ntCData:
    out += QStringLiteral("<![CDATA[") + node->Text() + QStringLiteral("]]>");
    break;
  case ntProcessingInstr:
    out += indent + QStringLiteral("<?") + node->NodeName() + u' ' + node->Text() + QStringLiteral("?>") + lineBreak;
    break;
  case ntComment:
    out += indent + QStringLiteral("<!-- ") + node->Text() + QStringLiteral(" -->") + lineBreak;
    break;
  case ntDocType:
    out += indent + QStringLiteral("<!DOCTYPE ") + node->Text() + u'>' + lineBreak;
    break;
  default:
    break;
  }
}

// ---- TXMLNode ----

TXMLNode::TXMLNode(TNodeType type, const QString& name, const QString& text)
    : FName(name), FType(type), FPrefix(PrefixOf(name)), FText(text)
{
}

TXMLNode::~TXMLNode()
{
  // Children are freed from a work list, so a deep tree cannot exhaust the stack.
  if (!FChildNodes)
    return;
  TXMLNodeList::TNodes pending = std::move(FChildNodes->FList);
  while (!pending.empty())
  {
    std::unique_ptr<TXMLNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->FChildNodes)
    {
      for (auto& child : node->FChildNodes->FList)
        pending.push_back(std::move(child));
      node->FChildNodes->FList.clear();
    }
  }
}

QString TXMLNode::NodeName() const
{
  switch (FType)
  {
  case ntText: return QStringLiteral("#text");
  case ntCData: return QStringLiteral("#cdata-section");
  case ntComment: return QStringLiteral("#comment");
  default: return FName;
  }
}

void TXMLNode::SetNodeName(const QString& name)
{
  if (name == FName)
    return;
  FName = name;
  FPrefix = PrefixOf(name);
  Changed();
}

QString TXMLNode::LocalName() const
{
  const qsizetype colon = FName.indexOf(u':');
  return colon < 0 ? FName : FName.mid(colon + 1);
}

QString TXMLNode::NamespaceURI() const
{
  if (FName == u"xmlns" || FPrefix == u"xmlns")
    return XmlnsNamespace;
  if (FName.isEmpty() || (FType == ntAttribute && FPrefix.isEmpty()))
    return QString();
  return LookupNamespace(FPrefix);
}

QString TXMLNode::LookupNamespace(const QString& prefix) const
{
  const QString declaration = prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
  for (const TXMLNode* node = this; node; node = node->FParentNode)
    if (node->FAttributeNodes)
      for (const auto& attribute : *node->FAttributeNodes)
        if (attribute->FName == declaration)
          return attribute->FText;
  return QString();
}

bool TXMLNode::HasVisibleDeclaration(const QString& namespaceURI) const
{
  for (const TXMLNode* node = this; node; node = node->FParentNode)
    if (node->FAttributeNodes)
      for (const auto& attribute : *node->FAttributeNodes)
        if ((attribute->FName == u"xmlns" || attribute->FPrefix == u"xmlns") &&
            attribute->FText.compare(namespaceURI, Qt::CaseInsensitive) == 0)
          return true;
  return false;
}

QString TXMLNode::Text() const
{
  if (FType != ntElement)
    return FText;
  if (FChildNodes)
    for (const auto& child : *FChildNodes)
      if (child->FType == ntText || child->FType == ntCData)
        return child->FText;
  return QString();
}

void TXMLNode::SetText(const QString& text)
{
  if (FType != ntElement)
  {
    if (text != FText)
    {
      FText = text;
      Changed();
    }
    return;
  }
  if (FChildNodes)
    for (const auto& child : *FChildNodes)
      if (child->FType == ntText || child->FType == ntCData)
      {
        // A CDATA section cannot hold its own terminator; such a text becomes plain text.
        if (child->FType == ntCData && text.contains(QStringLiteral("]]>")))
          child->FType = ntText;
        child->SetText(text);
        return;
      }
  ChildNodes().Add(std::make_unique<TXMLNode>(ntText, QString(), text));
}

TXMLNodeList& TXMLNode::AttributeNodes()
{
  if (!FAttributeNodes)
    FAttributeNodes.reset(new TXMLNodeList(this, QString(), true));
  return *FAttributeNodes;
}

TXMLNodeList& TXMLNode::ChildNodes()
{
  if (!FChildNodes)
    FChildNodes.reset(new TXMLNodeList(this, NamespaceURI(), false));
  return *FChildNodes;
}

bool TXMLNode::HasAttributeNodes() const
{
  return FAttributeNodes && FAttributeNodes->Count() > 0;
}

bool TXMLNode::HasChildNodes() const
{
  return FChildNodes && FChildNodes->Count() > 0;
}

QString TXMLNode::GetAttribute(const QString& attrName) const
{
  if (FAttributeNodes)
    for (const auto& attribute : *FAttributeNodes)
      if (attribute->FName == attrName)
        return attribute->FText;
  return QString();
}

void TXMLNode::SetAttribute(const QString& attrName, const QString& value)
{
  for (const auto& attribute : AttributeNodes())
    if (attribute->FName == attrName)
    {
      attribute->SetText(value);
      return;
    }
  AttributeNodes().Add(std::make_unique<TXMLNode>(ntAttribute, attrName, value));
}

QString TXMLNode::ChildValues(const QString& name) const
{
  if (!FChildNodes)
    return QString();
  const TXMLNode* child = FChildNodes->FindNode(name);
  return child ? child->Text() : QString();
}

TXMLNode* TXMLNode::AddChild(const QString& tagName, int index)
{
  Q_UNUSED(index);
  QString name = tagName;
  QString namespaceURI;
  if (!tagName.contains(u':'))
  {
    if (!FPrefix.isEmpty())
      name = FPrefix + u':' + tagName;
    namespaceURI = NamespaceURI();
  }
  else
    namespaceURI = LookupNamespace(PrefixOf(tagName));
  auto owned = std::make_unique<TXMLNode>(ntElement, name);
  TXMLNode* node = owned.get();
  ChildNodes().Add(std::move(owned));
  if (!namespaceURI.isEmpty() && !node->HasVisibleDeclaration(namespaceURI))
    node->SetAttribute(FPrefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + FPrefix, namespaceURI);
  return node;
}

void TXMLNode::Changed()
{
  if (FOwnerDocument && !FOwnerDocument->FParsing)
    FOwnerDocument->Changed();
}

void TXMLNode::SetOwnerDocument(TXMLDocument* document)
{
  std::vector<TXMLNode*> pending{this};
  while (!pending.empty())
  {
    TXMLNode* node = pending.back();
    pending.pop_back();
    node->FOwnerDocument = document;
    for (TXMLNodeList* list : {node->FAttributeNodes.get(), node->FChildNodes.get()})
      if (list)
        for (const auto& child : *list)
          pending.push_back(child.get());
  }
}

// ---- TXMLNodeList ----

TXMLNodeList::TXMLNodeList(TXMLNode* owner, QString defaultNamespaceURI, bool holdsAttributes)
    : FOwner(owner), FDefaultNamespaceURI(std::move(defaultNamespaceURI)), FHoldsAttributes(holdsAttributes)
{
}

TXMLNode* TXMLNodeList::Nodes(int index) const
{
  if (index < 0 || index >= Count())
    throw EXMLException(QStringLiteral("List index out of bounds (%1)").arg(index));
  return FList[static_cast<size_t>(index)].get();
}

TXMLNode* TXMLNodeList::Nodes(const QString& name)
{
  if (TXMLNode* node = FindNode(name))
    return node;
  if (FOwner && !FHoldsAttributes)
    return FOwner->AddChild(name);
  return nullptr;
}

TXMLNode* TXMLNodeList::FindNode(const QString& name) const
{
  return FindNode(name, FDefaultNamespaceURI);
}

TXMLNode* TXMLNodeList::FindNode(const QString& name, const QString& namespaceURI) const
{
  const int index = IndexOf(name, namespaceURI);
  return index < 0 ? nullptr : FList[static_cast<size_t>(index)].get();
}

int TXMLNodeList::IndexOf(const QString& name) const
{
  return IndexOf(name, FDefaultNamespaceURI);
}

int TXMLNodeList::IndexOf(const QString& name, const QString& namespaceURI) const
{
  for (size_t i = 0; i < FList.size(); ++i)
  {
    const TXMLNode* node = FList[i].get();
    if ((node->FName == name || node->LocalName() == name) &&
        (namespaceURI.isEmpty() || node->NamespaceURI().compare(namespaceURI, Qt::CaseInsensitive) == 0))
      return static_cast<int>(i);
  }
  return -1;
}

int TXMLNodeList::IndexOf(const TXMLNode* node) const
{
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].get() == node)
      return static_cast<int>(i);
  return -1;
}

int TXMLNodeList::Add(std::unique_ptr<TXMLNode> node)
{
  Insert(-1, std::move(node));
  return Count() - 1;
}

void TXMLNodeList::Insert(int index, std::unique_ptr<TXMLNode> node)
{
  if (!node)
    throw EXMLException(QStringLiteral("No node to insert"));
  if (index == -1)
    index = Count();
  if (index < 0 || index > Count())
    throw EXMLException(QStringLiteral("List index out of bounds (%1)").arg(index));
  TXMLNode* raw = node.get();
  FList.insert(FList.begin() + index, std::move(node));
  Adopt(raw);
  Notify();
}

void TXMLNodeList::Insert(int index, TXMLNode* node)
{
  if (!node || !node->FParentNode)
    throw EXMLException(QStringLiteral("Only a node of another list can be moved"));
  for (const TXMLNode* above = FOwner; above; above = above->FParentNode)
    if (above == node)
      throw EXMLException(QStringLiteral("A node cannot be moved below itself"));
  // The index is checked first: a failed move must not lose the node.
  const int limit = Count() - (node->FParentNode == FOwner && IndexOf(node) >= 0 ? 1 : 0);
  if (index != -1 && (index < 0 || index > limit))
    throw EXMLException(QStringLiteral("List index out of bounds (%1)").arg(index));
  TXMLNode* parent = node->FParentNode;
  std::unique_ptr<TXMLNode> owned;
  for (TXMLNodeList* list : {parent->FChildNodes.get(), parent->FAttributeNodes.get()})
    if (list && !owned)
      owned = list->Release(node);
  if (!owned)
    throw EXMLException(QStringLiteral("The node is not in its parent's lists"));
  Insert(index, std::move(owned));
}

std::unique_ptr<TXMLNode> TXMLNodeList::Release(TXMLNode* node)
{
  const int index = IndexOf(node);
  if (index < 0)
    return nullptr;
  std::unique_ptr<TXMLNode> owned = std::move(FList[static_cast<size_t>(index)]);
  FList.erase(FList.begin() + index);
  owned->FParentNode = nullptr;
  Notify();
  return owned;
}

int TXMLNodeList::Delete(const QString& name)
{
  const int index = IndexOf(name);
  if (index >= 0)
  {
    FList.erase(FList.begin() + index);
    Notify();
  }
  return index;
}

void TXMLNodeList::Clear()
{
  if (FList.empty())
    return;
  FList.clear();
  Notify();
}

void TXMLNodeList::Notify()
{
  if (FOwner)
    FOwner->Changed();
}

void TXMLNodeList::Adopt(TXMLNode* node)
{
  node->FParentNode = FOwner;
  node->SetOwnerDocument(FOwner ? FOwner->FOwnerDocument : nullptr);
}

void TXMLNodeList::Append(std::unique_ptr<TXMLNode> node)
{
  node->FParentNode = FOwner;
  node->FOwnerDocument = FOwner->FOwnerDocument;
  FList.push_back(std::move(node));
}

// ---- TXMLDocument ----

TXMLDocument::TXMLDocument() : FRootNode(std::make_unique<TXMLNode>(ntElement))
{
  FRootNode->FOwnerDocument = this;
}

TXMLDocument::~TXMLDocument() = default;

QStringList TXMLDocument::XML()
{
  if (FActive && FModified != FXMLStrRead)
  {
    FXMLStrings = TextToLines(SaveToXML());
    FXMLStrRead = FModified;
  }
  return FXMLStrings;
}

void TXMLDocument::SetXML(const QStringList& lines)
{
  FXMLStrings = lines;
  FActive = false;
}

QString TXMLDocument::XMLText()
{
  return LinesToText(XML());
}

void TXMLDocument::SetXMLText(const QString& text)
{
  SetXML(TextToLines(text));
}

void TXMLDocument::SetActive(bool active)
{
  if (!active)
  {
    FActive = false;
    return;
  }
  if (FActive)
    return;
  Parse(LinesToText(FXMLStrings));
  FActive = true;
  FModified = 0;
  FXMLStrRead = 0;
}

TXMLNodeList& TXMLDocument::ChildNodes()
{
  return FRootNode->ChildNodes();
}

TXMLNode* TXMLDocument::DocumentElement() const
{
  if (FRootNode->FChildNodes)
    for (const auto& node : *FRootNode->FChildNodes)
      if (node->NodeType() == ntElement)
        return node.get();
  return nullptr;
}

void TXMLDocument::SetModified(bool modified)
{
  if (modified)
    Changed();
  else
  {
    FModified = 0;
    FXMLStrRead = -1;
  }
}

void TXMLDocument::LoadFromXML(const QString& text)
{
  FActive = false;
  FXMLStrings = TextToLines(text);
  Parse(text);
  FActive = true;
  FModified = 0;
  FXMLStrRead = 0;
}

QString TXMLDocument::SaveToXML() const
{
  QString out;
  if (FRootNode->FChildNodes)
    for (const auto& node : *FRootNode->FChildNodes)
      WriteNode(node.get(), 0, false, FNodeIndentStr, out);
  return out;
}

void TXMLDocument::LoadFromStream(QIODevice& stream)
{
  FActive = false;
  const QByteArray bytes = stream.read(MaxBytes + 1);
  if (bytes.size() > MaxBytes)
    throw EXMLException(QStringLiteral("The XML text is larger than %1 bytes").arg(MaxBytes));
  LoadFromXML(Decode(bytes));
}

void TXMLDocument::LoadFromFile(const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EXMLException(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
  LoadFromStream(file);
}

void TXMLDocument::SaveToStream(QIODevice& stream)
{
  SetActive(true);
  const QByteArray bytes = EncodeAs(XMLText(), FEncoding);
  if (stream.write(bytes) != bytes.size())
    throw EXMLException(QStringLiteral("Cannot write the XML text: %1").arg(stream.errorString()));
  SetModified(false);
}

void TXMLDocument::SaveToFile(const QString& fileName)
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EXMLException(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
  SaveToStream(file);
  if (!file.commit())
    throw EXMLException(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

void TXMLDocument::Parse(const QString& source)
{
  FEncoding.clear();
  FVersion.clear();
  FRootNode->ChildNodes().Clear();

  QString text = source;
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  if (IsAllSpace(text))
    return;

  struct TOpen
  {
    TXMLNode* Node;
    qsizetype Start;  // where its start tag begins, for the error text
  };
  std::vector<TOpen> open;
  TXMLNode* current = FRootNode.get();
  QString pendingText;

  FParsing = true;
  struct TParsingFlag
  {
    bool& Flag;
    ~TParsingFlag() { Flag = false; }
  } parsingFlag{FParsing};

  auto add = [&](std::unique_ptr<TXMLNode> node) -> TXMLNode* {
    TXMLNode* raw = node.get();
    current->ChildNodes().Append(std::move(node));
    return raw;
  };
  // Text between tags becomes a node unless it is only white space (or outside any
  // element, where it has no place).
  auto flushText = [&]() {
    if (!pendingText.isEmpty() && !open.empty() && !IsAllSpace(pendingText))
      add(std::make_unique<TXMLNode>(ntText, QString(), pendingText));
    pendingText.clear();
  };
  auto addWithAttributes = [&](TNodeType type, const QString& name, const QString& data) {
    TXMLNode* node = add(std::make_unique<TXMLNode>(type, name, data));
    for (const auto& [attrName, value] : ReadPseudoAttributes(data))
      node->AttributeNodes().Append(std::make_unique<TXMLNode>(ntAttribute, attrName, value));
  };

  QXmlStreamReader reader(text);
  reader.setNamespaceProcessing(false);
  while (!reader.atEnd())
  {
    const QXmlStreamReader::TokenType token = reader.readNext();
    switch (token)
    {
    case QXmlStreamReader::StartDocument:
      if (!reader.documentVersion().isEmpty())
      {
        const QString declaration = text.left(reader.characterOffset());
        const qsizetype from = declaration.indexOf(QStringLiteral("<?xml"));
        const qsizetype to = declaration.lastIndexOf(QStringLiteral("?>"));
        QString data = declaration.mid(from + 5, to - from - 5);
        while (!data.isEmpty() && IsXMLSpace(data[0]))
          data.remove(0, 1);
        addWithAttributes(ntProcessingInstr, QStringLiteral("xml"), data);
      }
      break;
    case QXmlStreamReader::DTD:
    {
      // Entity definitions are where expansion bombs and external entities live; a
      // document type that only names its definition is kept and never fetched.
      const QString doctype = reader.text().toString();
      if (doctype.contains(u'[') || !reader.entityDeclarations().isEmpty() ||
          !reader.notationDeclarations().isEmpty())
        throw EXMLException(QStringLiteral("XML with a document type definition is not accepted"));
      QString data = doctype.mid(9);
      while (!data.isEmpty() && IsXMLSpace(data[0]))
        data.remove(0, 1);
      if (data.endsWith(u'>'))
        data.chop(1);
      add(std::make_unique<TXMLNode>(ntDocType, QString(), data));
      break;
    }
    case QXmlStreamReader::StartElement:
    {
      flushText();
      if (static_cast<int>(open.size()) >= MaxDepth)
        throw EXMLException(QStringLiteral("XML nested deeper than %1 levels").arg(MaxDepth));
      TXMLNode* element = add(std::make_unique<TXMLNode>(ntElement, reader.qualifiedName().toString()));
      for (const QXmlStreamAttribute& attribute : reader.attributes())
        element->AttributeNodes().Append(
          std::make_unique<TXMLNode>(ntAttribute, attribute.qualifiedName().toString(), attribute.value().toString()));
      open.push_back({element, text.lastIndexOf(u'<', reader.characterOffset() - 1)});
      current = element;
      break;
    }
    case QXmlStreamReader::EndElement:
      flushText();
      open.pop_back();
      current = open.empty() ? FRootNode.get() : open.back().Node;
      break;
    case QXmlStreamReader::Characters:
      if (reader.isCDATA())
      {
        flushText();
        if (!open.empty())
          add(std::make_unique<TXMLNode>(ntCData, QString(), reader.text().toString()));
      }
      else
        pendingText += reader.text();
      break;
    case QXmlStreamReader::Comment:
      flushText();
      add(std::make_unique<TXMLNode>(ntComment, QString(), reader.text().toString()));
      break;
    case QXmlStreamReader::ProcessingInstruction:
      flushText();
      addWithAttributes(ntProcessingInstr, reader.processingInstructionTarget().toString(),
                        reader.processingInstructionData().toString());
      break;
    case QXmlStreamReader::EntityReference:
      throw EXMLException(QStringLiteral("Undefined entity &%1;").arg(reader.name()));
    default:
      break;
    }
  }

  if (reader.hasError())
  {
    // An element left open when the text ends, or closed by another element's end
    // tag, is reported by its own name.
    bool missingEndTag = !open.empty() && reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    if (!open.empty() && !missingEndTag && reader.error() == QXmlStreamReader::NotWellFormedError)
    {
      const qsizetype endTag = text.lastIndexOf(QStringLiteral("</"), reader.characterOffset() - 1);
      if (endTag > open.back().Start)
      {
        qsizetype nameEnd = endTag + 2;
        while (nameEnd < text.size() && !IsXMLSpace(text[nameEnd]) && text[nameEnd] != u'>')
          ++nameEnd;
        missingEndTag = text.mid(endTag + 2, nameEnd - endTag - 2) != open.back().Node->NodeName();
      }
    }
    if (missingEndTag)
      throw EXMLException(QStringLiteral("Tag </%1> not found\r\nText: %2")
                            .arg(open.back().Node->NodeName(), text.mid(open.back().Start, 40)));
    throw EXMLException(QStringLiteral("XML error in line %1, column %2: %3")
                          .arg(reader.lineNumber())
                          .arg(reader.columnNumber())
                          .arg(reader.errorString()));
  }

  const TXMLNode* first = FRootNode->ChildNodes().Count() > 0 ? FRootNode->ChildNodes().Nodes(0) : nullptr;
  if (first && first->NodeType() == ntProcessingInstr && first->NodeName() == u"xml")
  {
    FEncoding = first->GetAttribute(QStringLiteral("encoding"));
    FVersion = first->GetAttribute(QStringLiteral("version"));
  }
}
