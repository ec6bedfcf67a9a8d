/*
 * Turns XML text into a tree of nodes that callers can search and change, and turns the tree back
 * into text or encoded bytes. Text goes through the pull reader to TXMLReader, which hangs the
 * nodes under a nameless root; loading and activating both get there through Parse. On the way
 * back, SyncText rebuilds the lines through WriteNode and WriteElement, which call one another,
 * and EncodeAs makes the bytes when saving. FTextAhead marks text still to be parsed, while
 * FModified differing from FXMLStrRead marks lines that no longer match the nodes. Lists own their
 * nodes; the links to parent and document are plain pointers that must be kept right on every
 * move.
 */
#include "foundation/text/XMLDocument.h"
#include "foundation/text/XMLPullReader.h"

#include "foundation/text/StringUtils.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <optional>

namespace
{
const QString XmlnsNamespace = QStringLiteral("http://www.w3.org/2000/xmlns/");
const QString CRLF = QStringLiteral("\r\n");

// Cuts at the first colon: "a:b" gives "a", and a name without a colon gives an empty prefix.
QString PrefixOf(const QString& name)
{
  const qsizetype colon = name.indexOf(u':');
  return colon < 0 ? QString() : name.left(colon);
}

// Escapes for text and attribute values: the four markup characters become references
// and control characters that XML cannot carry are dropped; TAB, line breaks, the
// apostrophe and non-ASCII characters are written as they are.
QString Encode(const QString& text)
{
  auto special = [](QChar c) {
    return c == u'&' || c == u'"' || c == u'<' || c == u'>' || (c.unicode() < 32 && !TXMLPullReader::IsSpace(c));
  };
  // Text with nothing to escape is returned as it came, without building a copy character by
  // character.
  if (std::none_of(text.begin(), text.end(), special))
    return text;
  QString result;
  result.reserve(text.size() + 16);
  for (QChar c : text)
    switch (c.unicode())
    {
    case u'&': result += QStringLiteral("&amp;"); break;
    case u'"': result += QStringLiteral("&quot;"); break;
    case u'<': result += QStringLiteral("&lt;"); break;
    case u'>': result += QStringLiteral("&gt;"); break;
    default:
      if (c.unicode() >= 32 || TXMLPullReader::IsSpace(c))
        result += c;
    }
  return result;
}

// A text of white space alone would be dropped when read again, so it is written as
// character references; that includes white space that only the control characters
// Encode drops kept apart.
QString TextToWrite(const QString& text)
{
  // The test for white space runs on the encoded text, because Encode may have dropped the very
  // characters that made the text more than white space. A space followed by a line feed comes out
  // as "&#32;&#10;"; an empty text stays empty.
  const QString encoded = Encode(text);
  if (encoded.isEmpty() || !TXMLPullReader::IsAllSpace(encoded))
    return encoded;
  QString result;
  for (QChar c : encoded)
    result += QStringLiteral("&#%1;").arg(c.unicode());
  return result;
}

// The name of the attribute that declares the namespace of prefix ("" for the default).
QString DeclarationName(const QString& prefix)
{
  return prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
}

// A node whose namespace follows from its name alone: a declaration, a node without a
// name or an attribute without a prefix. Others look their prefix up in scope.
std::optional<QString> FixedNamespace(TNodeType type, const QString& name, const QString& prefix)
{
  // This must come before the test for attributes without a prefix: "xmlns" itself has no prefix
  // and would otherwise get an empty namespace.
  if (name == u"xmlns" || prefix == u"xmlns")
    return XmlnsNamespace;
  if (name.isEmpty() || (type == ntAttribute && prefix.isEmpty()))
    return QString();
  // No value means "look the prefix up", which differs from the empty string above, a final answer
  // of "no namespace".
  return std::nullopt;
}

// The text in the named encoding; characters it cannot hold become character
// references, which is what XML offers for them.
QByteArray EncodeAs(const QString& text, const QString& encoding)
{
  // The encoding is empty when the document has no declaration or its declaration names none.
  if (encoding.isEmpty() || encoding.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) == 0)
    return text.toUtf8();
  const QByteArray name = encoding.toLatin1();
  // UTF-16 and UTF-32 texts need their byte-order mark to be read again.
  const std::optional<QStringConverter::Encoding> unicode = QStringConverter::encodingForName(name.constData());
  const bool wideUnicode = unicode && *unicode != QStringConverter::Utf8 && *unicode != QStringConverter::Latin1 &&
                           *unicode != QStringConverter::System;
  QStringEncoder encoder(name.constData(),
                         wideUnicode ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  if (!encoder.isValid())
    throw EXMLException(QStringLiteral("Cannot write XML in the encoding %1").arg(encoding));
  // The wide encodings can represent the whole Unicode range, so their bytes are returned without
  // the round-trip check below.
  QByteArray bytes = encoder.encode(text);
  if (wideUnicode)
    return bytes;
  // Decoding the bytes again shows whether anything was lost. Only a text that does not come back
  // unchanged takes the slow path, one character at a time.
  QStringDecoder check(name.constData());
  if (QString(check.decode(bytes)) == text)
    return bytes;
  bytes.clear();
  for (qsizetype i = 0; i < text.size();)
  {
    // A surrogate pair is taken as one unit of length 2, so that it yields a single reference. For
    // example U+1F600, which Latin-1 cannot hold, becomes "&#128512;" and not two references to
    // half characters.
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const QString one = text.mid(i, length);
    // Fresh stateless converters keep a failed or partial conversion of one character from
    // affecting the next.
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
      // A value with a double quote stands in single quotes, unless it also holds an
      // apostrophe: apostrophes are written as they are, and would end it early.
      const QChar quote = raw.contains(u'"') && !raw.contains(u'\'') ? u'\'' : u'"';
      out += u' ' + attribute->NodeName() + u'=' + quote + Encode(raw) + quote;
    }
  if (!node->HasChildNodes())
  {
    out += QStringLiteral("/>") + lineBreak;
    return;
  }
  const TXMLNodeList& children = *node->FChildNodes;
  // Line breaks are added between children only where they cannot become part of the content: not
  // beside a text child, and not around a lone child that is no element, such as a single CDATA
  // section. This is decided anew for each element, so a top-level element written without
  // formatting still puts its child elements on lines of their own: "<a>", then a tab and "<b/>",
  // then "</a>".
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
  // The end tag stands on its own line here, so it needs the indent of the start tag; without
  // child formatting it follows the content directly.
  if (childFormatting)
    out += indent;
  out += QStringLiteral("</") + node->NodeName() + u'>' + lineBreak;
}

void TXMLDocument::WriteNode(const TXMLNode* node, int level, bool formatted, const QString& indentUnit, QString& out)
{
  // An unformatted node gets neither indent nor line break, which keeps mixed content free of
  // white space it did not have.
  const QString indent = formatted ? indentUnit.repeated(level) : QString();
  const QString lineBreak = formatted ? CRLF : QString();
  switch (node->NodeType())
  {
  case ntElement: WriteElement(node, indent, lineBreak, level, indentUnit, out); break;
  case ntText: out += TextToWrite(node->Text()); break;
  // CDATA content is written raw, because references are not decoded inside such a section.
  // SetText keeps the terminator out by turning the section into a text node.
  case ntCData: out += QStringLiteral("<![CDATA[") + node->Text() + QStringLiteral("]]>"); break;
  case ntProcessingInstr:
    out += indent + QStringLiteral("<?") + node->NodeName() + u' ' + node->Text() + QStringLiteral("?>") + lineBreak;
    break;
  case ntComment: out += indent + QStringLiteral("<!-- ") + node->Text() + QStringLiteral(" -->") + lineBreak; break;
  case ntDocType: out += indent + QStringLiteral("<!DOCTYPE ") + node->Text() + u'>' + lineBreak; break;
  default: break;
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
  // Taking the nodes out of the member list leaves that list empty, so nothing is freed through it
  // a second time.
  TXMLNodeList::TNodes pending = std::move(FChildNodes->FList);
  while (!pending.empty())
  {
    std::unique_ptr<TXMLNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->FChildNodes)
    {
      for (auto& child : node->FChildNodes->FList)
        pending.push_back(std::move(child));
      // Needed before node is freed at the end of this pass: its own destructor would otherwise
      // take over a list of null pointers and dereference them.
      node->FChildNodes->FList.clear();
    }
  }
}

// These fixed names are for display. Lookups compare FName, which is empty for the text and CDATA
// nodes made here, so searching for "#text" does not find them.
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
  // The prefix is stored apart from the name and has to follow it, since namespace lookups use the
  // stored one.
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
  if (const std::optional<QString> fixed = FixedNamespace(FType, FName, FPrefix))
    return *fixed;
  return LookupNamespace(FPrefix);
}

// Walks from this node to the root and stops at the nearest declaration of the prefix, even one
// with an empty value, so xmlns="" on an inner element cancels an outer default namespace. An
// attribute reaches its element's declarations through FParentNode.
QString TXMLNode::LookupNamespace(const QString& prefix) const
{
  const QString declaration = DeclarationName(prefix);
  for (const TXMLNode* node = this; node; node = node->FParentNode)
    if (node->FAttributeNodes)
      for (const auto& attribute : *node->FAttributeNodes)
        if (attribute->FName == declaration)
          return attribute->FText;
  return QString();
}

// Accepts a declaration under whatever prefix it was made, and compares without regard to case, as
// IndexOf does.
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
  // Without a text or CDATA child, the new text goes after the existing children.
  ChildNodes().Add(std::make_unique<TXMLNode>(ntText, QString(), text));
}

TXMLNodeList& TXMLNode::AttributeNodes()
{
  // The list is made on first use, with an empty default namespace, so attributes are found by
  // name alone unless the caller gives a namespace.
  if (!FAttributeNodes)
    FAttributeNodes.reset(new TXMLNodeList(this, QString(), true));
  return *FAttributeNodes;
}

TXMLNodeList& TXMLNode::ChildNodes()
{
  // The default namespace is fixed when the list is made and is not updated if this node's name or
  // declarations change later. Lookups without an explicit namespace match only children in it;
  // when it is empty, as for the document's nameless root, the name alone decides.
  if (!FChildNodes)
    FChildNodes.reset(new TXMLNodeList(this, NamespaceURI(), false));
  return *FChildNodes;
}

bool TXMLNode::HasAttributeNodes() const
{
  // A list may exist and be empty, since merely calling AttributeNodes creates one, so the count
  // must be checked as well.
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
  // Compares the full name as written, so "id" does not match "a:id", unlike FindNode, which
  // accepts a local name too.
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
  // Under "s:Body", the name "Item" becomes "s:Item" and "t:Item" stays as it is. Taking over the
  // prefix puts the child in this node's namespace, so a later FindNode("Item") can match it by
  // local name and namespace.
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
  // The node must be in the tree before the check below, which climbs from it through the parent
  // links.
  ChildNodes().Add(std::move(owned));
  if (!namespaceURI.isEmpty() && !node->HasVisibleDeclaration(namespaceURI))
    node->SetAttribute(DeclarationName(FPrefix), namespaceURI);
  return node;
}

void TXMLNode::Changed()
{
  // Changes to a node that belongs to no document are not counted anywhere.
  if (FOwnerDocument)
    FOwnerDocument->Changed();
}

void TXMLNode::SetOwnerDocument(TXMLDocument* document)
{
  // Covers the whole subtree, attributes included, so that a branch moved between documents
  // reports to the new one. The work list replaces recursion, whose depth would follow that of the
  // tree.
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

// A child list creates what it does not find, so a mere lookup can change the document; use
// FindNode to avoid that. An attribute list returns null for a missing name.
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
    // The name "b" matches both "b" and "x:b", while "x:b" has to match in full. The namespace is
    // compared last because finding it may mean climbing to the root.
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
  // The list has taken ownership by now, so when one of these checks throws, the node is freed
  // with the parameter.
  if (!node)
    throw EXMLException(QStringLiteral("No node to insert"));
  if (index == -1)
    index = Count();
  if (index < 0 || index > Count())
    throw EXMLException(QStringLiteral("List index out of bounds (%1)").arg(index));
  // The plain pointer is kept because node is empty once it has been moved into the list.
  TXMLNode* raw = node.get();
  FList.insert(FList.begin() + index, std::move(node));
  Adopt(raw);
  Notify();
}

void TXMLNodeList::Insert(int index, TXMLNode* node)
{
  // This also refuses the document's root and newly made nodes, which have no parent; a new node
  // is passed by unique_ptr instead.
  if (!node || !node->FParentNode)
    throw EXMLException(QStringLiteral("Only a node of another list can be moved"));
  for (const TXMLNode* above = FOwner; above; above = above->FParentNode)
    if (above == node)
      throw EXMLException(QStringLiteral("A node cannot be moved below itself"));
  // The index is checked first: a failed move must not lose the node.
  const int limit = Count() - (node->FParentNode == FOwner && IndexOf(node) >= 0 ? 1 : 0);
  // The index counts positions after the node has been taken out. In the list a, b, c, moving a to
  // index 2 gives b, c, a; the limit is 2 and not 3, because only two nodes remain when it goes
  // back in.
  if (index != -1 && (index < 0 || index > limit))
    throw EXMLException(QStringLiteral("List index out of bounds (%1)").arg(index));
  // Remembered first, because Release clears the node's parent link.
  TXMLNode* parent = node->FParentNode;
  std::unique_ptr<TXMLNode> owned;
  // The node may be a child or an attribute of its parent. Release returns null for the list that
  // does not hold it, so the search goes on to the other one.
  for (TXMLNodeList* list : {parent->FChildNodes.get(), parent->FAttributeNodes.get()})
    if (list && !owned)
      owned = list->Release(node);
  if (!owned)
    throw EXMLException(QStringLiteral("The node is not in its parent's lists"));
  Insert(index, std::move(owned));
}

// Hands the node to the caller without freeing it. Its parent link is cleared, but FOwnerDocument
// still names the old document until Adopt sets it on insertion.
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

// Searches in the list's default namespace, as IndexOf(name) does. Pointers to the deleted node
// and its descendants become invalid.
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
  // Clearing an empty list does not count as a change.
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

// ---- TXMLReader ----

// Builds the nodes of a document from what TXMLPullReader reads. Namespace declarations in
// scope are kept by name, so a child list learns its owner's namespace without walking up.
class TXMLReader
{
public:
  TXMLReader(const QString& text, TXMLNode& root) : FOwnReader(std::in_place, text), FReader(*FOwnReader), FRoot(root)
  {
  }
  // Nodes of a part of what reader reads, under root.
  TXMLReader(TXMLPullReader& reader, TXMLNode& root) : FReader(reader), FRoot(root) {}

  void Read()
  {
    // Elements still open when the text ends are not handled here; refusing them is left to the
    // reader.
    while (FReader.ReadNext() != TXMLPullReader::tkEndOfText)
      Take();
  }

  // The element whose start tag the reader stands at, up to its end tag.
  void ReadElement()
  {
    // The first Take opens the element, and the loop ends when Close has emptied FOpen, leaving
    // the reader at the matching end tag. Since Close is the only place that pops FOpen, the
    // reader has to report an end for an empty element as well.
    Take();
    while (!FOpen.empty() && FReader.ReadNext() != TXMLPullReader::tkEndOfText)
      Take();
  }

  // Attribute nodes from name=value pairs.
  static void AddAttributes(TXMLNode& node, const std::vector<TXMLAttribute>& attributes)
  {
    if (attributes.empty())
      return;
    if (!node.FAttributeNodes)
      node.FAttributeNodes.reset(new TXMLNodeList(&node, QString(), true));
    // Order is kept and a repeated name gives two nodes; GetAttribute then returns the first.
    for (const TXMLAttribute& attribute : attributes)
      node.FAttributeNodes->Append(std::make_unique<TXMLNode>(ntAttribute, attribute.Name, attribute.Value));
  }

private:
  // The part the reader stands at.
  void Take()
  {
    switch (FReader.Token())
    {
    case TXMLPullReader::tkEndOfText: break;
    case TXMLPullReader::tkStartElement: Open(*Append(ntElement, FReader.Name(), QString())); break;
    case TXMLPullReader::tkEndElement: Close(); break;
    case TXMLPullReader::tkText: Append(ntText, QString(), FReader.Text()); break;
    case TXMLPullReader::tkCData: Append(ntCData, QString(), FReader.Text()); break;
    case TXMLPullReader::tkComment: Append(ntComment, QString(), FReader.Text()); break;
    case TXMLPullReader::tkProcessingInstr: Append(ntProcessingInstr, FReader.Name(), FReader.Text()); break;
    case TXMLPullReader::tkDocType: Append(ntDocType, QString(), FReader.Text()); break;
    }
  }

  struct TOpen
  {
    // Stays valid while siblings are added, because the lists store pointers and the node itself
    // does not move.
    TXMLNode* Node;
    qsizetype Declared;  // how many namespace declarations it put in scope
  };

  TXMLNode* Parent() const { return FOpen.empty() ? &FRoot : FOpen.back().Node; }

  TXMLNode* Append(TNodeType type, const QString& name, const QString& text)
  {
    auto node = std::make_unique<TXMLNode>(type, name, text);
    AddAttributes(*node, FReader.Attributes());
    TXMLNode* parent = Parent();
    // A child list takes its owner's namespace when it is made; the declarations in scope
    // are exactly those the owner would find on itself and its ancestors.
    if (!parent->FChildNodes)
      parent->FChildNodes.reset(new TXMLNodeList(parent, NamespaceInScope(*parent), false));
    TXMLNode* raw = node.get();
    parent->FChildNodes->Append(std::move(node));
    return raw;
  }

  QString NamespaceInScope(const TXMLNode& node) const
  {
    if (const std::optional<QString> fixed = FixedNamespace(node.FType, node.FName, node.FPrefix))
      return *fixed;
    const auto declarations = FScope.constFind(DeclarationName(node.FPrefix));
    // Close can leave an empty list behind in FScope, so a known name may still have no value.
    // Otherwise the last value is that of the innermost element declaring it.
    return declarations == FScope.cend() || declarations->isEmpty() ? QString() : declarations->constLast();
  }

  void Open(TXMLNode& element)
  {
    qsizetype declared = 0;
    // The first declaration of a name on an element is the one in force: pushed last.
    if (element.FAttributeNodes)
      for (auto attribute = element.FAttributeNodes->FList.crbegin();
           attribute != element.FAttributeNodes->FList.crend(); ++attribute)
        if ((*attribute)->FName == u"xmlns" || (*attribute)->FPrefix == u"xmlns")
        {
          // With xmlns="x" and then xmlns="y" on one element, the reverse walk pushes y, then x,
          // leaving x on top. That agrees with LookupNamespace, which returns the first match.
          // Both are counted, so Close removes both.
          FScope[(*attribute)->FName].append((*attribute)->FText);
          FDeclared.push_back((*attribute)->FName);
          ++declared;
        }
    FOpen.push_back({&element, declared});
  }

  void Close()
  {
    // Takes back exactly what Open put in scope, newest first. FOpen must not be empty here, so an
    // end tag may be reported only while an element is open.
    for (qsizetype i = 0; i < FOpen.back().Declared; ++i)
    {
      auto declarations = FScope.find(FDeclared.back());
      declarations->removeLast();
      FDeclared.pop_back();
    }
    FOpen.pop_back();
  }

  // Declared before FReader because members are initialized in this order and FReader may refer to
  // the reader held here. It stays empty when the caller supplies the reader.
  std::optional<TXMLPullReader> FOwnReader;
  TXMLPullReader& FReader;
  TXMLNode& FRoot;
  std::vector<TOpen> FOpen;
  QHash<QString, QStringList> FScope;  // declaration name → values, innermost last
  std::vector<QString> FDeclared;      // declaration names in the order they entered scope
};

std::unique_ptr<TXMLNode> TXMLNode::ReadElement(TXMLPullReader& reader)
{
  if (reader.Token() != TXMLPullReader::tkStartElement)
    throw EXMLException(QStringLiteral("No start tag to read an element from"));
  // A temporary parent that belongs to no document, so the element read under it belongs to none
  // either.
  TXMLNode holder(ntElement);
  TXMLReader(reader, holder).ReadElement();
  std::unique_ptr<TXMLNode> element = std::move(holder.FChildNodes->FList.front());
  // Moving the element out left a null pointer in the list, which the destructor of holder would
  // dereference.
  holder.FChildNodes->FList.clear();
  // Without this the element would keep pointing at holder, which is gone after the return.
  element->FParentNode = nullptr;
  return element;
}

// ---- TXMLDocument ----

TXMLDocument::TXMLDocument() : FRootNode(std::make_unique<TXMLNode>(ntElement))
{
  // Nodes added under the root take their document from it. The root itself is not written:
  // SaveToXML starts with its children.
  FRootNode->FOwnerDocument = this;
}

TXMLDocument::~TXMLDocument() = default;

QStringList TXMLDocument::XML()
{
  SyncText();
  return FXMLStrings;
}

void TXMLDocument::SetXML(const QStringList& lines)
{
  FXMLStrings = lines;
  FActive = false;
  // The old nodes stay until the text is parsed. A node change counted before then clears this
  // flag, and the lines are rebuilt from the nodes instead of being parsed.
  FTextAhead = true;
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
  if (FTextAhead)
    Parse(LinesToText(FXMLStrings));
  else
    SyncText();
  // Set last, so that a failed Parse leaves the document inactive and, with FTextAhead still set,
  // the next activation tries again.
  FActive = true;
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
    // With -1 here the two counters differ, so the next SyncText rebuilds the lines. Otherwise,
    // three changes not yet written (FModified 3, FXMLStrRead 0) would look written once FModified
    // went back to 0.
    FXMLStrRead = -1;
  }
}

void TXMLDocument::LoadFromXML(const QString& text)
{
  FActive = false;
  // Stored before parsing, so that after a failure the lines hold the text that failed and not the
  // previous one.
  FXMLStrings = TextToLines(text);
  Parse(text);
  FActive = true;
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
  // Cleared before reading, so a stream that cannot be read also leaves the document inactive,
  // with its former text and nodes.
  FActive = false;
  LoadFromXML(TXMLPullReader::ReadText(stream));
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
  // XMLText may read the declaration again and so change FEncoding. EncodeAs takes the encoding by
  // reference and therefore sees the new value, whichever argument is evaluated first.
  const QByteArray bytes = EncodeAs(XMLText(), FEncoding);
  if (stream.write(bytes) != bytes.size())
    throw EXMLException(QStringLiteral("Cannot write the XML text: %1").arg(stream.errorString()));
  SetModified(false);
}

void TXMLDocument::SaveToFile(const QString& fileName)
{
  // QSaveFile replaces the target only on commit; if SaveToStream throws, the existing file keeps
  // its content.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EXMLException(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
  SaveToStream(file);
  if (!file.commit())
    throw EXMLException(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

void TXMLDocument::Parse(const QString& text)
{
  FEncoding.clear();
  FVersion.clear();
  // Clearing a list that holds nodes counts as a change and resets FTextAhead, so the flag has to
  // be set after this call.
  FRootNode->ChildNodes().Clear();
  FTextAhead = true;  // until it is read whole: a failed read leaves the text to parse again

  TXMLReader(text, *FRootNode).Read();
  ReadDeclaration();
  FTextAhead = false;
  // Equal counters mean that lines and nodes agree. XML then returns the lines as they were given,
  // not a newly formatted version, until a change is counted.
  FModified = 0;
  FXMLStrRead = 0;
}

void TXMLDocument::SyncText()
{
  // Text waiting to be parsed must not be overwritten from older nodes. In a new document the
  // counters are 0 and -1, so the first call does build the lines.
  if (FTextAhead || FModified == FXMLStrRead)
    return;
  FXMLStrings = TextToLines(SaveToXML());
  FXMLStrRead = FModified;
  // The declaration may be among the changed nodes, and saving depends on the encoding it names.
  ReadDeclaration();
}

// The version and encoding of the "xml" declaration when it is the first node. They are
// read from its text, which is what gets written (a declaration built in code has no
// attribute nodes).
void TXMLDocument::ReadDeclaration()
{
  // Cleared first, so a document whose declaration was removed goes back to no version and to the
  // UTF-8 default.
  FEncoding.clear();
  FVersion.clear();
  const TXMLNode* first = FRootNode->HasChildNodes() ? FRootNode->FChildNodes->Nodes(0) : nullptr;
  if (!first || first->NodeType() != ntProcessingInstr || first->NodeName() != u"xml")
    return;
  // A temporary node that serves to look the values up by name; it does not enter the tree.
  TXMLNode attributes(ntProcessingInstr);
  TXMLReader::AddAttributes(attributes, TXMLPullReader::ReadAttributes(first->FText));
  FEncoding = attributes.GetAttribute(QStringLiteral("encoding"));
  FVersion = attributes.GetAttribute(QStringLiteral("version"));
}
