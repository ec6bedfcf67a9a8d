#include "mail/html/HTMLToView.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "foundation/core/Shell.h"
#include "foundation/settings/Params.h"
#include "foundation/text/WellNestedHTML.h"
#include "mail/html/GumboArena.h"

namespace
{
// What becomes of an element and its content.
enum class TKeep
{
  Element,   // the element with its allowed attributes and its content
  Content,   // only its content (unknown elements, wrappers such as forms and noscript)
  Nothing,   // neither: scripts, frames, objects, form fields, vector graphics, the head's links
};

// Elements that draw text, tables and pictures. Everything else is dropped or unwrapped.
const GumboTag KeptTags[] = {
  GUMBO_TAG_HTML,   GUMBO_TAG_HEAD,       GUMBO_TAG_TITLE,   GUMBO_TAG_STYLE,   GUMBO_TAG_BODY,
  GUMBO_TAG_A,      GUMBO_TAG_ABBR,       GUMBO_TAG_ACRONYM, GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,
  GUMBO_TAG_ASIDE,  GUMBO_TAG_B,          GUMBO_TAG_BDI,     GUMBO_TAG_BDO,     GUMBO_TAG_BIG,
  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BR,     GUMBO_TAG_CAPTION, GUMBO_TAG_CENTER,  GUMBO_TAG_CITE,
  GUMBO_TAG_CODE,   GUMBO_TAG_COL,        GUMBO_TAG_COLGROUP, GUMBO_TAG_DD,     GUMBO_TAG_DEL,
  GUMBO_TAG_DETAILS, GUMBO_TAG_DFN,       GUMBO_TAG_DIV,     GUMBO_TAG_DL,      GUMBO_TAG_DT,
  GUMBO_TAG_EM,     GUMBO_TAG_FIELDSET,   GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FONT,
  GUMBO_TAG_FOOTER, GUMBO_TAG_H1,         GUMBO_TAG_H2,      GUMBO_TAG_H3,      GUMBO_TAG_H4,
  GUMBO_TAG_H5,     GUMBO_TAG_H6,         GUMBO_TAG_HEADER,  GUMBO_TAG_HGROUP,  GUMBO_TAG_HR,
  GUMBO_TAG_I,      GUMBO_TAG_IMG,        GUMBO_TAG_INS,     GUMBO_TAG_KBD,     GUMBO_TAG_LABEL,
  GUMBO_TAG_LEGEND, GUMBO_TAG_LI,         GUMBO_TAG_MAIN,    GUMBO_TAG_MARK,    GUMBO_TAG_NAV,
  GUMBO_TAG_NOBR,   GUMBO_TAG_OL,         GUMBO_TAG_P,       GUMBO_TAG_PRE,     GUMBO_TAG_Q,
  GUMBO_TAG_RP,     GUMBO_TAG_RT,         GUMBO_TAG_RUBY,    GUMBO_TAG_S,       GUMBO_TAG_SAMP,
  GUMBO_TAG_SECTION, GUMBO_TAG_SMALL,     GUMBO_TAG_SPAN,    GUMBO_TAG_STRIKE,  GUMBO_TAG_STRONG,
  GUMBO_TAG_SUB,    GUMBO_TAG_SUMMARY,    GUMBO_TAG_SUP,     GUMBO_TAG_TABLE,   GUMBO_TAG_TBODY,
  GUMBO_TAG_TD,     GUMBO_TAG_TFOOT,      GUMBO_TAG_TH,      GUMBO_TAG_THEAD,   GUMBO_TAG_TIME,
  GUMBO_TAG_TR,     GUMBO_TAG_TT,         GUMBO_TAG_U,       GUMBO_TAG_UL,      GUMBO_TAG_VAR,
  GUMBO_TAG_WBR,
};

// Elements that go with their content: they run code, load other documents, take input or
// hold markup (vector graphics) that the allow-list would have to understand as well.
const GumboTag DroppedTags[] = {
  GUMBO_TAG_SCRIPT, GUMBO_TAG_IFRAME,  GUMBO_TAG_FRAME,    GUMBO_TAG_FRAMESET, GUMBO_TAG_NOFRAMES,
  GUMBO_TAG_OBJECT, GUMBO_TAG_EMBED,   GUMBO_TAG_APPLET,   GUMBO_TAG_PARAM,    GUMBO_TAG_NOEMBED,
  GUMBO_TAG_TEMPLATE, GUMBO_TAG_INPUT, GUMBO_TAG_BUTTON,   GUMBO_TAG_SELECT,   GUMBO_TAG_OPTION,
  GUMBO_TAG_OPTGROUP, GUMBO_TAG_TEXTAREA, GUMBO_TAG_KEYGEN, GUMBO_TAG_DATALIST, GUMBO_TAG_OUTPUT,
  GUMBO_TAG_SVG,    GUMBO_TAG_MATH,    GUMBO_TAG_META,     GUMBO_TAG_BASE,     GUMBO_TAG_LINK,
  GUMBO_TAG_AUDIO,  GUMBO_TAG_VIDEO,   GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,    GUMBO_TAG_CANVAS,
  GUMBO_TAG_MENU,    GUMBO_TAG_MENUITEM, GUMBO_TAG_ISINDEX,  GUMBO_TAG_BGSOUND,
};

const GumboTag VoidTags[] = {GUMBO_TAG_BR, GUMBO_TAG_COL, GUMBO_TAG_HR, GUMBO_TAG_IMG, GUMBO_TAG_WBR};

// Attributes that only shape how text and tables look. Addresses (href, src, background) are
// checked by their own rules below; every "on…" handler, target, formaction, srcset and the
// like are simply not named.
const char* const KeptAttributes[] = {
  "align",  "alt",   "bgcolor", "border", "cellpadding", "cellspacing", "class",  "clear",   "color",
  "cols",   "colspan", "dir",   "face",   "frame",       "headers",     "height", "hspace",  "id",
  "lang",   "name",  "nowrap",  "open",   "rowspan",     "rules",       "scope",  "size",    "span",
  "start",  "style", "summary", "title",  "type",        "valign",      "vspace", "width",   "abbr",
  "axis",   "char",  "charoff", "datetime", "cite",      "reversed",    "value",  "noshade", "compact",
  "text",   "link",  "vlink",   "alink",
};

template <typename T, size_t N>
bool Contains(const T (&List)[N], const T& Value)
{
  return std::find(std::begin(List), std::end(List), Value) != std::end(List);
}

bool IsKeptAttribute(const char* Name)
{
  return std::any_of(std::begin(KeptAttributes), std::end(KeptAttributes),
                     [Name](const char* Kept) { return Kept[0] == Name[0] && std::strcmp(Kept, Name) == 0; });
}

// What becomes of each tag, looked up once per element of a body that may hold many thousands.
struct TKeepTable
{
  TKeep Of[GUMBO_TAG_LAST + 1];
  bool Void[GUMBO_TAG_LAST + 1];

  TKeepTable()
  {
    for (int Tag = 0; Tag <= GUMBO_TAG_LAST; ++Tag)
    {
      const auto T = static_cast<GumboTag>(Tag);
      Of[Tag] = Contains(KeptTags, T) ? TKeep::Element : Contains(DroppedTags, T) ? TKeep::Nothing : TKeep::Content;
      Void[Tag] = Contains(VoidTags, T);
    }
  }
};

const TKeepTable& Keeps()
{
  static const TKeepTable Table;
  return Table;
}

TKeep KeepOf(GumboTag Tag)
{
  return Tag >= 0 && Tag <= GUMBO_TAG_LAST ? Keeps().Of[Tag] : TKeep::Content;
}

bool IsVoid(GumboTag Tag)
{
  return Tag >= 0 && Tag <= GUMBO_TAG_LAST && Keeps().Void[Tag];
}

// An address as a browser reads it: leading and trailing blanks and control characters go,
// and so do tabs and line breaks inside it ("java&#10;script:" is "javascript:").
QByteArray BrowserAddress(const char* Value)
{
  QByteArray Result(Value);
  if (std::strpbrk(Value, "\t\n\r"))
    Result.removeIf([](char C) { return C == '\t' || C == '\n' || C == '\r'; });
  qsizetype Start = 0;
  qsizetype End = Result.size();
  while (Start < End && static_cast<unsigned char>(Result[Start]) <= ' ')
    ++Start;
  while (End > Start && static_cast<unsigned char>(Result[End - 1]) <= ' ')
    --End;
  return Result.mid(Start, End - Start);
}

// The scheme of an absolute address as written; empty for a relative one. Schemes are compared
// without regard to case, so no lower-case copy is made for every address of a body.
QByteArrayView SchemeOf(QByteArrayView Address)
{
  for (qsizetype I = 0; I < Address.size(); ++I)
  {
    const char C = Address[I];
    if (C == ':')
      return Address.first(I);
    const bool Letter = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    if (!Letter && !(I > 0 && ((C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.')))
      return {};
  }
  return {};
}

bool Is(QByteArrayView Scheme, QByteArrayView Name)
{
  return Scheme.size() == Name.size() && Scheme.compare(Name, Qt::CaseInsensitive) == 0;
}

bool IsRemote(QByteArrayView Scheme)
{
  return Is(Scheme, "http") || Is(Scheme, "https");
}

// Links may leave for the web or a mail; a fragment stays inside the message.
bool IsAllowedLink(const QByteArray& Address)
{
  const QByteArrayView Scheme = SchemeOf(Address);
  return IsRemote(Scheme) || Is(Scheme, "mailto") || Is(Scheme, "cid") || (Scheme.isEmpty() && Address.startsWith('#'));
}

// Pictures of the message itself, inline ones, or remote ones (which blocking may hold back).
bool IsAllowedPicture(const QByteArray& Address)
{
  const QByteArrayView Scheme = SchemeOf(Address);
  if (Is(Scheme, "cid") || IsRemote(Scheme))
    return true;
  // An SVG document may carry code of its own: only raster pictures inline.
  return Is(Scheme, "data") && Address.mid(5, 6).toLower() == "image/" &&
         !Address.mid(11, 7).toLower().startsWith("svg");
}

// True when a byte of the word is c.
bool HasByte(quint64 Word, unsigned char C)
{
  constexpr quint64 Ones = 0x0101010101010101ULL;
  const quint64 X = Word ^ (Ones * C);
  return ((X - Ones) & ~X & (Ones << 7)) != 0;
}

class TWriter
{
public:
  enum class TMode
  {
    View,       // GetHTMLToView: the document with the viewer's rewrites
    Quote,      // GetHTMLNoStyleTags: the body's content without style sheets
    ViewQuote,  // GetHTMLToQuote: both in one pass, as the quote took the shown body
  };

  TWriter(TMode Mode, bool Blocking, const std::vector<QByteArrayView>& Texts)
    : FMode(Mode), FBlocking(Blocking), FTexts(Texts)
  {
    const QString Host = TrackingPixelHost();
    if (Mode != TMode::Quote && !Host.isEmpty())
      FTracker = "://" + Host.toLower().toUtf8() + "/ae.edm.edm_open?tracelog";
  }

  void Node(const GumboNode* Node, int Depth)
  {
    // The document was made well nested, so this holds for every real input; it only keeps a
    // parser's surprise from costing the stack.
    if (Depth > TMailHTMLDocument::MaxNesting * 8)
      return;
    switch (Node->type)
    {
      case GUMBO_NODE_DOCUMENT:
        for (unsigned I = 0; I < Node->v.document.children.length; ++I)
          this->Node(static_cast<const GumboNode*>(Node->v.document.children.data[I]), Depth + 1);
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        Element(Node, Depth);
        break;
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        Text(Node);
        break;
      case GUMBO_NODE_COMMENT:
        break;
    }
  }

  void Children(const GumboNode* Parent, int Depth)
  {
    const GumboVector& Children = Parent->v.element.children;
    const bool AtBody = FMode != TMode::Quote && Parent->type == GUMBO_NODE_ELEMENT &&
                        Parent->v.element.tag == GUMBO_TAG_BODY && !FTracker.isEmpty();
    bool FirstElement = true;
    for (unsigned I = 0; I < Children.length; ++I)
    {
      const auto* Child = static_cast<const GumboNode*>(Children.data[I]);
      const bool IsElement = Child->type == GUMBO_NODE_ELEMENT;
      if (AtBody && IsElement && FirstElement)
      {
        FirstElement = false;
        // A bulk mailer's open-tracking pixel: only the body's first element is looked at.
        const size_t Start = FOut.size();
        FInnerStart = -1;
        FTrackerLeftOut = false;
        FTrackedNode = Child;
        Node(Child, Depth + 1);
        if (FInnerStart >= 0 && (FTrackerLeftOut || QByteArray(FOut.data() + FInnerStart, FInnerEnd - FInnerStart)
                                                      .toLower()
                                                      .contains(FTracker)))
          FOut.resize(Start);
        continue;
      }
      Node(Child, Depth + 1);
    }
  }

  void Text(const GumboNode* Node)
  {
    const GumboNode* Parent = Node->parent;
    const char* Text = Node->v.text.text;
    if (Parent && Parent->type == GUMBO_NODE_ELEMENT && Parent->v.element.tag == GUMBO_TAG_STYLE)
    {
      // A style sheet's text is written as it came; one that could end its element early is
      // not written at all.
      QByteArray Sheet;
      WholeText(Text, [&Sheet](QByteArrayView Part) { Sheet += Part; });
      if (!Sheet.toLower().contains("</style"))
        FOut.append(Sheet.constData(), size_t(Sheet.size()));
      return;
    }
    WholeText(Text, [this](QByteArrayView Part) { Escape(Part); });
  }

  // The node's text in parts, each set-aside text in place of its marker.
  template <typename TPart>
  void WholeText(const char* Text, TPart Part)
  {
    const qsizetype Size = qsizetype(std::strlen(Text));
    qsizetype Run = 0;
    for (qsizetype At = 0; !FTexts.empty() && At + 4 <= Size; ++At)
    {
      // A marker's UTF-8 begins with 0xF3.
      const void* Lead = std::memchr(Text + At, 0xF3, size_t(Size - 3 - At));
      if (!Lead)
        break;
      At = static_cast<const char*>(Lead) - Text;
      const auto* C = reinterpret_cast<const unsigned char*>(Text + At);
      const char32_t Code =
        (char32_t(C[0] & 0x07) << 18) | (char32_t(C[1] & 0x3F) << 12) | (char32_t(C[2] & 0x3F) << 6) | (C[3] & 0x3F);
      const size_t Index = size_t(Code - SetAsideTextMarker);
      if (Code < SetAsideTextMarker || Index >= FTexts.size())
        continue;
      Part(QByteArrayView(Text + Run, At - Run));
      Part(FTexts[Index]);
      At += 3;
      Run = At + 1;
    }
    Part(QByteArrayView(Text + Run, Size - Run));
  }

  void Element(const GumboNode* Node, int Depth)
  {
    const GumboElement& E = Node->v.element;
    TKeep Keep = KeepOf(E.tag);
    if (E.tag == GUMBO_TAG_STYLE && FMode != TMode::View)
      Keep = TKeep::Nothing;
    if (Keep == TKeep::Nothing)
      return;
    if (Keep == TKeep::Content)
    {
      Children(Node, Depth);
      return;
    }
    const char* Name = gumbo_normalized_tagname(E.tag);
    const bool Tracked = Node == FTrackedNode;
    if (FMode != TMode::View && (E.tag == GUMBO_TAG_HTML || E.tag == GUMBO_TAG_BODY))
    {
      // Quoting takes the body's content alone.
      if (E.tag == GUMBO_TAG_HTML)
      {
        for (unsigned I = 0; I < E.children.length; ++I)
        {
          const auto* Child = static_cast<const GumboNode*>(E.children.data[I]);
          if (Child->type == GUMBO_NODE_ELEMENT && Child->v.element.tag == GUMBO_TAG_BODY)
            Children(Child, Depth + 1);
        }
      }
      return;
    }
    FOut += '<';
    FOut += Name;
    Attributes(Node);
    FOut += '>';
    if (IsVoid(E.tag))
      return;
    const bool Body = E.tag == GUMBO_TAG_BODY;
    if (Body)
      FOut.append(FBodyBefore.constData(), size_t(FBodyBefore.size()));
    if (Tracked)
      FInnerStart = qsizetype(FOut.size());
    // The parser drops a newline right after <pre>; the next reader does too.
    if (E.tag == GUMBO_TAG_PRE && E.children.length > 0)
    {
      const auto* First = static_cast<const GumboNode*>(E.children.data[0]);
      if ((First->type == GUMBO_NODE_TEXT || First->type == GUMBO_NODE_WHITESPACE) && First->v.text.text[0] == '\n')
        FOut += '\n';
    }
    Children(Node, Depth);
    if (Tracked)
      FInnerEnd = qsizetype(FOut.size());
    if (Body)
      FOut.append(FBodyAfter.constData(), size_t(FBodyAfter.size()));
    FOut += "</";
    FOut += Name;
    FOut += '>';
  }

  void Attributes(const GumboNode* Node)
  {
    const GumboElement& E = Node->v.element;
    QByteArray Style;
    bool HasStyle = false;
    for (unsigned I = 0; I < E.attributes.length; ++I)
    {
      const auto* A = static_cast<const GumboAttribute*>(E.attributes.data[I]);
      const char* Name = A->name;
      if (std::strcmp(Name, "style") == 0)
      {
        HasStyle = true;
        Style = A->value;
        continue;
      }
      if (std::strcmp(Name, "href") == 0)
      {
        if (E.tag == GUMBO_TAG_A)
        {
          const QByteArray Address = BrowserAddress(A->value);
          if (IsAllowedLink(Address))
            Attribute(Name, Address);
        }
        continue;
      }
      if (std::strcmp(Name, "src") == 0)
      {
        if (E.tag == GUMBO_TAG_IMG)
          Picture(A->value);
        continue;
      }
      if (std::strcmp(Name, "background") == 0)
      {
        const QByteArray Address = BrowserAddress(A->value);
        const QByteArrayView Scheme = SchemeOf(Address);
        if (IsRemote(Scheme) || Is(Scheme, "cid"))
          Attribute(Name, Address);
        continue;
      }
      if (IsKeptAttribute(Name))
        Attribute(Name, A->value);
    }
    // Pictures outside tables shrink to the window; inside a table the layout needs their size.
    // A body prepared before (a draft, a quote) is fitted already.
    static constexpr char Fit[] = "max-width:100%;height:auto";
    if (FMode != TMode::Quote && E.tag == GUMBO_TAG_IMG && !IsInTable(Node) && !Style.endsWith(Fit))
    {
      const QByteArray Trimmed = Style.trimmed();
      Style = Trimmed.isEmpty() || Trimmed.endsWith(';') ? Trimmed : Trimmed + ';';
      Style += Fit;
      HasStyle = true;
    }
    if (HasStyle)
      Attribute("style", Style);
  }

  void Picture(const char* Value)
  {
    QByteArray Address = BrowserAddress(Value);
    const QByteArrayView Prefix(DisabledImagePrefix);
    if (FMode != TMode::Quote && Address.size() >= Prefix.size() &&
        QByteArrayView(Address).first(Prefix.size()).compare(Prefix, Qt::CaseInsensitive) == 0)
    {
      // Blocked earlier: blocking again keeps it so, showing gives the address back.
      const QByteArray Real = Address.mid(qsizetype(std::strlen(DisabledImagePrefix)));
      if (!IsRemote(SchemeOf(Real)))
        return;
      if (FBlocking && FMode == TMode::ViewQuote)
      {
        LeftOut(DisabledImagePrefix + Real);
        return;
      }
      Attribute("src", FBlocking ? DisabledImagePrefix + Real : PrintedPicture(Real));
      return;
    }
    if (!IsAllowedPicture(Address))
      return;
    if (FBlocking && IsRemote(SchemeOf(Address)))
    {
      // A quote keeps no address of a picture held back: the blocked form is no picture of its
      // own, and the quoting allow-list leaves it out.
      if (FMode == TMode::ViewQuote)
      {
        LeftOut(DisabledImagePrefix + Address);
        return;
      }
      Address = DisabledImagePrefix + Address;
    }
    else
      Address = PrintedPicture(Address);
    Attribute("src", Address);
  }

  // A picture address the quote leaves out still tells a tracking pixel, as the shown body did.
  void LeftOut(const QByteArray& Address)
  {
    if (FInnerStart >= 0 && Address.toLower().contains(FTracker))
      FTrackerLeftOut = true;
  }

  QByteArray PrintedPicture(const QByteArray& Address) const
  {
    return FPictureAddress && *FPictureAddress ? (*FPictureAddress)(Address) : Address;
  }

  void Attribute(const char* Name, QByteArrayView Value)
  {
    FOut += ' ';
    FOut += Name;
    FOut += "=\"";
    Escape(Value, true);
    FOut += '"';
  }

  void Escape(QByteArrayView Text, bool InAttribute = false)
  {
    // Which bytes need an entity, looked up: most of a body is text that needs none.
    static const auto Entities = [] {
      std::array<const char*, 256> Table{};
      Table['&'] = "&amp;";
      Table['<'] = "&lt;";
      Table['>'] = "&gt;";
      return Table;
    }();
    const char* Run = Text.data();
    const char* End = Text.data() + Text.size();
    for (const char* C = Run; C != End; ++C)
    {
      // Eight bytes at a time past those that need none.
      while (End - C >= 8)
      {
        quint64 Word;
        std::memcpy(&Word, C, 8);
        if (HasByte(Word, '&') || HasByte(Word, '<') || HasByte(Word, '>') || (InAttribute && HasByte(Word, '"')))
          break;
        C += 8;
      }
      if (C == End)
        break;
      const char* Entity = Entities[static_cast<unsigned char>(*C)];
      if (!Entity && !(InAttribute && *C == '"'))
        continue;
      FOut.append(Run, size_t(C - Run));
      FOut += Entity ? Entity : "&quot;";
      Run = C + 1;
    }
    FOut.append(Run, size_t(End - Run));
  }

  // A plain buffer: appending to it is most of what the writer does.
  std::string FOut;
  // The print form's additions: HTML of our own at the body's start and end, and the address
  // each shown picture is written with.
  QByteArray FBodyBefore;
  QByteArray FBodyAfter;
  const TPictureAddress* FPictureAddress = nullptr;

private:
  TMode FMode;
  bool FBlocking;
  const std::vector<QByteArrayView>& FTexts;
  QByteArray FTracker;
  const GumboNode* FTrackedNode = nullptr;
  qsizetype FInnerStart = -1;
  bool FTrackerLeftOut = false;
  qsizetype FInnerEnd = -1;
};

const GumboNode* FindElement(const GumboNode* Node, GumboTag Tag)
{
  // Without recursion: the tree's depth is the input's to choose.
  std::vector<const GumboNode*> Stack{Node};
  while (!Stack.empty())
  {
    const GumboNode* Current = Stack.back();
    Stack.pop_back();
    if (Current->type != GUMBO_NODE_ELEMENT && Current->type != GUMBO_NODE_DOCUMENT &&
        Current->type != GUMBO_NODE_TEMPLATE)
      continue;
    if (Current->type != GUMBO_NODE_DOCUMENT && Current->v.element.tag == Tag)
      return Current;
    const GumboVector& Children =
      Current->type == GUMBO_NODE_DOCUMENT ? Current->v.document.children : Current->v.element.children;
    for (unsigned I = Children.length; I > 0; --I)
      Stack.push_back(static_cast<const GumboNode*>(Children.data[I - 1]));
  }
  return nullptr;
}

const GumboNode* ParentElement(const GumboNode* Node)
{
  const GumboNode* Parent = Node ? Node->parent : nullptr;
  return Parent && Parent->type == GUMBO_NODE_ELEMENT ? Parent : nullptr;
}
}

QString TrackingPixelHost()
{
  if (!TrackingPixelHostOverride.isNull())
    return TrackingPixelHostOverride;
  return Params::SettingsIni ? Params::SettingsIni->ReadString(QStringLiteral("Mail"), QStringLiteral("TrackingPixelHost"))
                             : QString();
}

TMailHTMLDocument::TMailHTMLDocument(const QString& HTML) : TMailHTMLDocument(HTML, TTexts::Whole) {}

TMailHTMLDocument::TMailHTMLDocument(const QString& HTML, TTexts Texts)
  : FInput(HTML.toUtf8()),
    FSource(Texts == TTexts::SetAside ? WellNestedHTML(FInput, MaxNesting, FTexts) : WellNestedHTML(FInput, MaxNesting)),
    FArena(std::make_unique<TGumboArena>())
{
  GumboOptions Options = kGumboDefaultOptions;
  Options.max_errors = 0;  // the error list is of no use here and grows with bad input
  FArena->Use(Options);
  FOutput = gumbo_parse_with_options(&Options, FSource.constData(), size_t(FSource.size()));
}

// The tree goes with its arena.
TMailHTMLDocument::~TMailHTMLDocument() = default;

const GumboNode* TMailHTMLDocument::Root() const
{
  return FOutput ? FOutput->root : nullptr;
}

const GumboNode* TMailHTMLDocument::Body() const
{
  return Find(GUMBO_TAG_BODY);
}

const GumboNode* TMailHTMLDocument::Find(GumboTag Tag) const
{
  return FOutput ? FindElement(FOutput->document, Tag) : nullptr;
}

QString GetHTMLToView(const QString& HTML, bool BlockImages)
{
  return GetHTMLToPrint(HTML, BlockImages, QString(), QString(), TPictureAddress());
}

namespace
{
// The input parsed and written in the mode; empty for empty input. SetUp gives the writer what
// the mode needs beside.
template <typename TSetUp>
QString Written(const QString& HTML, TWriter::TMode Mode, bool Blocking, TSetUp SetUp)
{
  if (HTML.isEmpty())
    return {};
  TMailHTMLDocument Document(HTML, MailHTMLSetTextsAside ? TMailHTMLDocument::TTexts::SetAside
                                                         : TMailHTMLDocument::TTexts::Whole);
  if (!Document.Root())
    return {};
  TWriter Writer(Mode, Blocking, Document.SetAsideTexts());
  SetUp(Writer);
  Writer.Node(Document.Root(), 0);
  return QString::fromUtf8(Writer.FOut.data(), qsizetype(Writer.FOut.size()));
}
}  // namespace

QString GetHTMLToPrint(const QString& HTML, bool BlockImages, const QString& Before, const QString& After,
                       const TPictureAddress& PictureAddress)
{
  return Written(HTML, TWriter::TMode::View, BlockImages || Params::Mail.Offline || WorkOffline, [&](TWriter& Writer) {
    Writer.FBodyBefore = Before.toUtf8();
    Writer.FBodyAfter = After.toUtf8();
    Writer.FPictureAddress = &PictureAddress;
    Writer.FOut.reserve(size_t(HTML.size() + HTML.size() / 4 + Before.size() + After.size()));
  });
}

QString GetHTMLToQuote(const QString& HTML, bool BlockImages)
{
  return Written(HTML, TWriter::TMode::ViewQuote, BlockImages || Params::Mail.Offline || WorkOffline,
                 [&](TWriter& Writer) { Writer.FOut.reserve(size_t(HTML.size() + HTML.size() / 4)); });
}

QString GetHTMLNoStyleTags(const QString& HTML, bool BlockImages)
{
  return Written(HTML, TWriter::TMode::Quote, BlockImages, [](TWriter&) {});
}

bool IsInTable(const GumboNode* Element)
{
  for (const GumboNode* Parent = ParentElement(Element); Parent; Parent = ParentElement(Parent))
  {
    if (Parent->v.element.tag == GUMBO_TAG_BODY)
      return false;
    if (Parent->v.element.tag == GUMBO_TAG_TABLE)
      return true;
  }
  return false;
}

bool ElementHasLink(const GumboNode* Element)
{
  for (const GumboNode* Node = Element; Node && Node->type == GUMBO_NODE_ELEMENT; Node = ParentElement(Node))
    if (Node->v.element.tag == GUMBO_TAG_A && gumbo_get_attribute(&Node->v.element.attributes, "href"))
      return true;
  return false;
}

QString GetAttribute(const GumboNode* Node, const char* Name)
{
  if (!Node || (Node->type != GUMBO_NODE_ELEMENT && Node->type != GUMBO_NODE_TEMPLATE))
    return {};
  const GumboAttribute* Attribute = gumbo_get_attribute(&Node->v.element.attributes, Name);
  return Attribute ? QString::fromUtf8(Attribute->value) : QString();
}

QString PathFromUrl(const GumboNode* Image)
{
  const QByteArray Address = BrowserAddress(GetAttribute(Image, "src").toUtf8().constData());
  if (!Is(SchemeOf(Address), "file"))
    return {};
  const QUrl Url(QString::fromUtf8(Address));
  return Url.isValid() && Url.isLocalFile() ? Url.toLocalFile() : QString();
}
