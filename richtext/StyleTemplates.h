#pragma once

#include "foundation/text/Colors.h"
#include "foundation/text/TagText.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QTextCursor;
class QTextDocument;

// The note editor's named paragraph-and-text styles (style templates), the program-wide set of
// them kept beside the settings file, and the older record files they are upgraded from. No
// widgets: the style box and dialogs of the editor sit on top of this.

// The text properties a template can impose, as bits of a set.
enum TRVFontInfoProperty : uint32_t
{
  rvfiFontName = 1u << 0,
  rvfiSize = 1u << 1,
  rvfiBold = 1u << 2,
  rvfiItalic = 1u << 3,
  rvfiUnderline = 1u << 4,
  rvfiStrikeout = 1u << 5,
  rvfiVShift = 1u << 6,
  rvfiColor = 1u << 7,
  rvfiBackColor = 1u << 8,
  rvfiCharScale = 1u << 9,
  rvfiCharSpacing = 1u << 10,
  rvfiUnderlineType = 1u << 11,
  rvfiUnderlineColor = 1u << 12,
};
using TRVFontInfoProperties = uint32_t;

// The paragraph properties a template can impose.
enum TRVParaInfoProperty : uint32_t
{
  rvpiFirstIndent = 1u << 0,
  rvpiLeftIndent = 1u << 1,
  rvpiRightIndent = 1u << 2,
  rvpiSpaceBefore = 1u << 3,
  rvpiSpaceAfter = 1u << 4,
  rvpiAlignment = 1u << 5,
  rvpiLineSpacing = 1u << 6,
  rvpiLineSpacingType = 1u << 7,
  rvpiBackground_Color = 1u << 8,
};
using TRVParaInfoProperties = uint32_t;

// What a user's template imposes on text; the default template imposes only font and size.
constexpr TRVFontInfoProperties UserTextProperties = rvfiFontName | rvfiSize | rvfiBold | rvfiItalic | rvfiUnderline |
                                                     rvfiStrikeout | rvfiVShift | rvfiColor | rvfiBackColor |
                                                     rvfiCharScale | rvfiCharSpacing | rvfiUnderlineType |
                                                     rvfiUnderlineColor;
constexpr TRVFontInfoProperties DefaultTextProperties = rvfiFontName | rvfiSize;
constexpr TRVParaInfoProperties TemplateParaProperties = rvpiFirstIndent | rvpiLeftIndent | rvpiRightIndent |
                                                         rvpiSpaceBefore | rvpiSpaceAfter | rvpiAlignment |
                                                         rvpiLineSpacing | rvpiLineSpacingType | rvpiBackground_Color;

enum TRVStyleTemplateKind : int
{
  rvstkParaText = 0,
  rvstkPara = 1,
  rvstkText = 2,
};

// The reserved names of the old files and the name of the template that mirrors the notes'
// default font.
inline const QString DefaultStyleName = QStringLiteral("%%default%%");
inline const QString SampleStyleName = QStringLiteral("%%samplestyle%%");

// A template's text style. Lengths are in the editor's pixels (96 per inch).
struct TRVSTFontInfo
{
  QString Name;  // only the old files' styles carry one: the key that pairs text and paragraph
  QString FontName;
  int Size = 10;  // points
  TColor Color = clWindowText;
  TColor BackColor = clNone;
  uint8_t Charset = 1;
  TFontStyles Style = 0;
  int VShift = 0;  // per cent
  int CharScale = 100;  // per cent
  int CharSpacing = 0;
  // 0 normal, 1 thick, 2 double, 3 dotted … 12 thick dash-dot-dotted.
  int UnderlineType = 0;
  TColor UnderlineColor = clNone;
  bool Unicode = true;
  bool operator==(const TRVSTFontInfo&) const = default;
};

// A template's paragraph style, in the editor's pixels.
struct TRVSTParaInfo
{
  QString Name;
  int FirstIndent = 0, LeftIndent = 0, RightIndent = 0;
  int SpaceBefore = 0, SpaceAfter = 0;
  int Alignment = 0;  // 0 left, 1 right, 2 centre, 3 justify
  int LineSpacing = 100;
  int LineSpacingType = 0;  // 0 per cent, 1 space between, 2 at least, 3 exact
  TColor BackgroundColor = clNone;
  bool operator==(const TRVSTParaInfo&) const = default;
};

struct TRVStyleTemplate
{
  QString Name;
  int Id = 0;
  TRVStyleTemplateKind Kind = rvstkParaText;
  TRVSTFontInfo TextStyle;
  TRVSTParaInfo ParaStyle;
  TRVFontInfoProperties ValidTextProperties = UserTextProperties;
  TRVParaInfoProperties ValidParaProperties = TemplateParaProperties;
  uint16_t ShortCut = 0;  // virtual-key code with 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt
  bool operator==(const TRVStyleTemplate&) const = default;
};

// The templates in their order. Ids are positive and unique: a new template gets one above all
// others.
class TRVStyleTemplateCollection
{
public:
  std::vector<TRVStyleTemplate> Items;

  int Count() const { return int(Items.size()); }
  // Index of the first template with the name (exactly) or the id; -1 when none.
  int IndexOfName(const QString& name) const;
  int IndexOfId(int id) const;
  TRVStyleTemplate* FindById(int id);
  // Inserts at the index (appends for -1) with a fresh id when its own is 0 or taken; answers
  // the inserted template.
  TRVStyleTemplate& Insert(TRVStyleTemplate templ, int index = -1);
  void RemoveId(int id);
  bool operator==(const TRVStyleTemplateCollection&) const = default;
};

// The text style that mirrors a font: name, size, styles.
TRVSTFontInfo FontInfoOfFont(const QFont& font);
QFont FontOfFontInfo(const TRVSTFontInfo& info);

// Makes the template the default one: the name "%%default%%", the font's text style, the
// default text set, the paragraph set and both kinds.
void MakeDefaultTemplate(TRVStyleTemplate& templ, const QFont& defaultFont);

// The eight templates every collection starts with, named by the parts of language text 414.
std::vector<TRVStyleTemplate> DefaultStyleTemplates();

// ---------------------------------------------------------------------------------------
// The old record files "Styles3.dat" (844-byte records), "Styles2.dat" and "Styles.dat" (828).

enum class TOldStylesFormat
{
  Styles,   // "Styles.dat": no shortcut, 257-unit names
  Styles2,  // "Styles2.dat": a shortcut, 256-unit names
  Styles3,  // "Styles3.dat": underline and paragraph colour too
};
int OldStyleRecordSize(TOldStylesFormat format);

// What the old files gave: the text and paragraph styles paired by their names, the style box's
// lines (text and a key naming the pair; the key is never 0, which is the default's), and the
// shortcuts by line text.
struct TOldStyles
{
  std::vector<TRVSTFontInfo> TextStyles;
  std::vector<TRVSTParaInfo> ParaStyles;
  std::vector<std::pair<QString, int>> Lines;
  std::vector<std::pair<QString, uint16_t>> ShortCuts;
};

// The key of the sample style's line.
constexpr int SampleStyleKey = 2147483647;

// Reads the whole records of the bytes; a cut last record is left out. Font names are 8-bit in
// the configured code page. The default record takes the default font.
TOldStyles ReadOldStyles(const QByteArray& bytes, TOldStylesFormat format, const QFont& defaultFont);

// Index of the last style named exactly so; -1 when none.
int FindTextStyleByName(const std::vector<TRVSTFontInfo>& styles, const QString& name);
int FindParaStyleByName(const std::vector<TRVSTParaInfo>& styles, const QString& name);

// The collection the old styles become: the default template at the top (with the default
// record's shortcut), the eight defaults, then one template per line whose pair is complete.
TRVStyleTemplateCollection UpgradeOldStyles(const TOldStyles& old, const QFont& defaultFont);

// ---------------------------------------------------------------------------------------
// "Styles4.dat": our own text form. A first line "ZELK Vault style templates 1", then per
// template a line "[template]" followed by "key=value" lines (name, id, kind, shortcut, the two
// valid sets, every text and paragraph property); lengths in twips; text values with "%",
// CR and LF percent-encoded. Unknown keys are passed over, so a later version can add some.

inline const QByteArray StylesFileMagic = QByteArrayLiteral("ZELK Vault style templates 1");

QByteArray StylesFileBytes(const TRVStyleTemplateCollection& styles);
// Nothing for a file without the magic first line or with a damaged template.
std::optional<TRVStyleTemplateCollection> ReadStylesFile(const QByteArray& bytes);

// ---------------------------------------------------------------------------------------
// The program's set of templates in the settings folder.

inline const QString StylesFileName = QStringLiteral("Styles4.dat");
inline const QString StylesBackupName = QStringLiteral("Styles4.dat.bak");

struct TLoadedStyles
{
  TRVStyleTemplateCollection Styles;
  // The collection differs from "Styles4.dat" (an upgrade or a first start).
  bool Changed = false;
  // "Styles4.dat" exists but was not ours or was damaged: it is kept as "Styles4.dat.bak"
  // before the first save writes over it.
  bool KeepForeignFile = false;
};

// "Styles4.dat" with the default template made sure of at the top, else the upgrade of the
// newest old file there (or of none), the collection then marked changed.
TLoadedStyles LoadStyleTemplates(const QString& folder, const QFont& defaultFont);
// Writes "Styles4.dat" atomically, first keeping a foreign one as ".bak" (when none is kept
// yet); clears the flag. Throws when the file cannot be written.
void SaveStyleTemplates(const QString& folder, TLoadedStyles& styles);

// ---------------------------------------------------------------------------------------
// A template on text: its text properties (only those it defines) on a character format, its
// paragraph properties on a block format. A template other than the default one gives its
// colour, the window text's where that is black.
QTextCharFormat TemplateTextFormat(QTextCharFormat format, const TRVStyleTemplate& templ);
QTextBlockFormat TemplateParaFormat(QTextBlockFormat format, const TRVStyleTemplate& templ);

// The template on the cursor's text as one step to undo: with nothing selected, or with a
// selection that crosses a paragraph start, on the whole paragraphs touched, text and layout;
// otherwise on the selected text alone. Text and paragraphs remember the template's id
// (rpStyleTemplateId). The same text stays selected.
void ApplyStyleTemplate(QTextCursor& cursor, const TRVStyleTemplate& templ);
// The id of the template the style box shows at the caret: the text's, else the paragraph's;
// 0 for none.
int StyleTemplateIdAt(const QTextCursor& cursor);
// The template whose look the text and paragraph at the cursor have, for text without a
// template's mark: a page read back from its RTF keeps the looks but not the marks. The first
// template other than the default one whose every property the text and paragraph have; a
// template that a plain paragraph in the default font would have too is never told by its look,
// so that plain text shows the default template. 0 for none.
int MatchingStyleTemplateId(const QTextCursor& cursor, const TRVStyleTemplateCollection& styles,
                            const QFont& defaultFont);
// Text and paragraphs that took the template (by rpStyleTemplateId) take it again as it is now,
// as one step to undo; false when the document holds none. With the template as it was Before
// the change, paragraphs without marks whose every text has its look (a page read back from its
// stored text) take it too, and its mark.
bool RestyleTemplateText(QTextDocument& document, const TRVStyleTemplate& templ,
                         const TRVStyleTemplate* before = nullptr, const QFont& defaultFont = QFont());
// The text style and paragraph style a new template starts from: those of the text at the caret.
TRVSTFontInfo FontInfoOfFormat(const QTextCharFormat& format, const QFont& defaultFont);
TRVSTParaInfo ParaInfoOfFormat(const QTextBlockFormat& format);
