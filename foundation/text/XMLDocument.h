#pragma once

#include "platform/core/Exception.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class TXMLDocument;
class TXMLNodeList;
class TXMLPullReader;
class TXMLReader;

// A document that cannot be read: an element without its end tag, nested too deep, too
// large, or in an encoding that does not decode. Everything else is read leniently.
ZELK_DECLARE_EXCEPTION(EXMLException, Exception)

enum TNodeType
{
  ntReserved,
  ntElement,
  ntAttribute,
  ntText,
  ntCData,
  ntEntityRef,
  ntEntity,
  ntProcessingInstr,
  ntComment,
  ntDocument,
  ntDocType,
  ntDocFragment,
  ntNotation
};

// One node of a document: an element with its attribute and child lists, or an
// attribute, text, CDATA section, comment, processing instruction or document type.
// Names are kept as written (prefix, colon, local name); namespaces are resolved on
// demand from the "xmlns" attributes in scope.
class TXMLNode
{
public:
  // A node that belongs to no document yet; Add or Insert it into a list.
  explicit TXMLNode(TNodeType type, const QString& name = QString(), const QString& text = QString());
  ~TXMLNode();
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;

  QString NodeName() const;
  void SetNodeName(const QString& name);
  TNodeType NodeType() const { return FType; }
  QString Prefix() const { return FPrefix; }
  TXMLNode* ParentNode() const { return FParentNode; }
  TXMLDocument* OwnerDocument() const { return FOwnerDocument; }
  QString NamespaceURI() const;

  // An element's text is that of its first text or CDATA child (not a concatenation);
  // setting it replaces that child's text or appends a text child.
  QString Text() const;
  void SetText(const QString& text);
  QString NodeValue() const { return Text(); }
  void SetNodeValue(const QString& value) { SetText(value); }

  TXMLNodeList& AttributeNodes();
  TXMLNodeList& ChildNodes();
  bool HasAttributeNodes() const;
  bool HasChildNodes() const;

  // Empty when the attribute is missing.
  QString GetAttribute(const QString& attrName) const;
  // Replaces the value, or appends the attribute after the existing ones.
  void SetAttribute(const QString& attrName, const QString& value);
  // The text of the child found by name (see TXMLNodeList::FindNode), else empty.
  QString ChildValues(const QString& name) const;
  // A new last child element (index is accepted and has no effect). An unprefixed
  // name takes this node's prefix and namespace; a prefixed name keeps the namespace
  // declared for its prefix. A namespace without a declaration in scope is declared
  // on the new element.
  TXMLNode* AddChild(const QString& tagName, int index = -1);

  // At a start tag of the reader: reads up to its end tag and gives the element with all it
  // holds, as a document read from the whole text would have it, without building the rest
  // of that document. The element belongs to no document, and namespaces declared around it
  // are not in its scope. Raises EXMLException as the reader does, and when it stands at no
  // start tag.
  static std::unique_ptr<TXMLNode> ReadElement(TXMLPullReader& reader);

private:
  friend class TXMLNodeList;
  friend class TXMLDocument;
  friend class TXMLReader;

  void Changed();
  void SetOwnerDocument(TXMLDocument* document);
  // The namespace bound to prefix ("" for the default namespace) here or above.
  QString LookupNamespace(const QString& prefix) const;
  bool HasVisibleDeclaration(const QString& namespaceURI) const;
  QString LocalName() const;

  std::unique_ptr<TXMLNodeList> FAttributeNodes;
  std::unique_ptr<TXMLNodeList> FChildNodes;
  TXMLDocument* FOwnerDocument = nullptr;
  QString FName;
  TNodeType FType;
  TXMLNode* FParentNode = nullptr;
  QString FPrefix;
  QString FText;
};

// The owning list of a node's attributes or children.
class TXMLNodeList
{
public:
  using TNodes = std::vector<std::unique_ptr<TXMLNode>>;

  int Count() const { return static_cast<int>(FList.size()); }
  TNodes::const_iterator begin() const { return FList.begin(); }
  TNodes::const_iterator end() const { return FList.end(); }
  TXMLNode* Owner() const { return FOwner; }

  // By position (EXMLException outside the list).
  TXMLNode* Nodes(int index) const;
  TXMLNode* Nodes(int index) { return std::as_const(*this).Nodes(index); }
  // By name; a missing child element is created at the end of a child list.
  TXMLNode* Nodes(const QString& name);

  // The first node whose name or local name is name and, when a namespace is given (or
  // the list has a default one), whose namespace equals it ignoring case.
  TXMLNode* FindNode(const QString& name) const;
  TXMLNode* FindNode(const QString& name, const QString& namespaceURI) const;
  int IndexOf(const QString& name) const;
  int IndexOf(const QString& name, const QString& namespaceURI) const;
  int IndexOf(const TXMLNode* node) const;

  int Add(std::unique_ptr<TXMLNode> node);
  // index -1 appends.
  void Insert(int index, std::unique_ptr<TXMLNode> node);
  // Moves a node that belongs to another list (of this or another document) here.
  void Insert(int index, TXMLNode* node);
  // Frees the node found by name; its former index, or -1.
  int Delete(const QString& name);
  void Clear();

private:
  friend class TXMLNode;
  friend class TXMLDocument;
  friend class TXMLReader;

  TXMLNodeList(TXMLNode* owner, QString defaultNamespaceURI, bool holdsAttributes);
  void Notify();
  void Adopt(TXMLNode* node);
  std::unique_ptr<TXMLNode> Release(TXMLNode* node);
  void Append(std::unique_ptr<TXMLNode> node);  // while parsing: no change counting

  TNodes FList;
  TXMLNode* FOwner;
  QString FDefaultNamespaceURI;
  bool FHoldsAttributes;
};

// A document: its text (as lines) and the node tree. Whichever of the two the caller
// changed last holds the document: text set from outside is parsed when the document is
// activated; nodes built or changed since are kept by activation and written by reading
// the text or saving.
class TXMLDocument
{
public:
  // Nesting deeper than this is refused when reading.
  static constexpr int MaxDepth = 1000;
  // Streams and files larger than this are refused (read in chunks, never reserved whole).
  static constexpr qint64 MaxBytes = 256LL * 1024 * 1024;

  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // The document's text as lines, rebuilt from the nodes when they changed since; setting
  // it deactivates the document.
  QStringList XML();
  void SetXML(const QStringList& lines);
  QString XMLText();  // the lines, each ended by CR LF
  void SetXMLText(const QString& text);

  bool Active() const { return FActive; }
  // Activating parses the text when it was set after the nodes last changed, replacing
  // them; otherwise the nodes stay. Deactivating leaves the nodes as they are.
  void SetActive(bool active);

  TXMLNodeList& ChildNodes();
  TXMLNode* DocumentElement() const;
  QString Encoding() const { return FEncoding; }
  QString Version() const { return FVersion; }
  bool Modified() const { return FModified != 0; }
  void SetModified(bool modified);
  QString NodeIndentStr() const { return FNodeIndentStr; }
  void SetNodeIndentStr(const QString& indent) { FNodeIndentStr = indent; }

  // Parses text into nodes (and makes it the document's text). Reading is lenient: text
  // outside elements is skipped, several top-level elements, unquoted values, attribute
  // names without a value and unknown entity references are accepted; only the five
  // named and short numeric references are decoded, and nothing a document type
  // declares is expanded. Raises EXMLException for an element without its end tag
  // (the nodes read so far stay) and for nesting deeper than MaxDepth.
  void LoadFromXML(const QString& text);
  // The nodes as text: top-level nodes without line breaks, nested elements one per
  // line where all children are elements.
  QString SaveToXML() const;
  void LoadFromStream(QIODevice& stream);
  void LoadFromFile(const QString& fileName);
  // Activates, then writes the text: UTF-8 unless the declaration names another
  // encoding; lines end with CR LF.
  void SaveToStream(QIODevice& stream);
  void SaveToFile(const QString& fileName);

private:
  friend class TXMLNode;
  friend class TXMLNodeList;

  void Parse(const QString& text);
  // Rebuilds the text from the nodes when they changed since it was last set or built.
  void SyncText();
  void ReadDeclaration();
  static void WriteNode(const TXMLNode* node, int level, bool formatted, const QString& indentUnit, QString& out);
  static void WriteElement(const TXMLNode* node, const QString& indent, const QString& lineBreak, int level,
                           const QString& indentUnit, QString& out);
  void Changed()
  {
    ++FModified;
    FTextAhead = false;
  }

  bool FActive = false;
  std::unique_ptr<TXMLNode> FRootNode;
  QString FEncoding;
  QString FVersion;
  QString FNodeIndentStr = QStringLiteral("\t");
  int32_t FModified = 0;
  int32_t FXMLStrRead = -1;
  QStringList FXMLStrings;
  bool FTextAhead = false;  // the text was set from outside after the nodes last changed
};
