#pragma once

#include "foundation/text/Colors.h"

#include <QString>
#include <cstdint>
#include <vector>

// Tag text: the small markup of item titles, notes in list cells and formatted field
// values. Understood tags: b, i, u, s (and their long names), font color, fb color
// (background), a href, m (search mark), ul, ol, li; only "&lt;" and "&gt;" are
// entities; line breaks are the CR and LF characters themselves. It is not HTML.

// Font style set, bits 0..3.
using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

// The style of one character of the plain text.
struct TTag
{
  TFontStyles Style = 0;
  TColor Color = 0;
  // Same style, colour and background as the character before: a drawing run may go on.
  bool Default = false;
  int CharSpace = 0;        // advance width in pixels, filled in by measuring
  QString URL;              // link target, '' outside links
  // 0 outside lists; else list number << 16 plus the item counter, negative for bullets.
  int32_t ListItemID = 0;
  TColor BgColor = clNone;
};

// The records of one drawn line.
class TTags
{
public:
  std::vector<TTag> FItems;
  int FPosX = 0;   // where the line was last drawn

  int Count() const { return static_cast<int>(FItems.size()); }
  TTag& operator[](int index) { return FItems[index]; }
  const TTag& operator[](int index) const { return FItems[index]; }
  // Sum of CharSpace over startPos..endPos (inclusive); 0 when endPos < startPos.
  int Width(int startPos, int endPos) const;
};

// Parser and writer of tag text. A parse appends one record per plain character to the
// last line (the renderer parses line after line into the same list and carries the
// style, colour and background from one line into the next).
class TTagsList
{
public:
  std::vector<TTags> FLines;
  TColor FDefColor = 0;
  TFontStyles FDefStyle = 0;
  TFontStyles FLastStyle = 0;
  TColor FLastColor = 0;
  TColor FLastBgColor = clNone;
  TColor FPrevColor = 0;        // the colour in force before the current link began
  int FPosY = 0;
  int FLineHeight = 0;
  QString FText;                // plain text of the last parse
  TColor FURLColor = clBlue;
  TColor FMissedURLColor = clRed;   // links to local files or folders that do not exist
  bool FUseSemibold = false;
  bool FFontCloseTags = false;  // writer: font tags never cross style tags

  int Count() const { return static_cast<int>(FLines.size()); }
  TTags& operator[](int index) { return FLines[index]; }
  const TTags& operator[](int index) const { return FLines[index]; }

  void SetTagText(const QString& text);
  // Writer over the whole first line, or over its positions start .. start+count-1.
  QString GetTagText() const;
  QString GetPartTagText(int start, int count) const;
  // Sets the default colour and style and clears the list.
  void SetDefaults(TColor color, TFontStyles style);

  // As SetTagText; also gives for every plain character the index in `text` where its
  // source (the character or its entity) begins, and one past the end of that source.
  void SetTagTextMapped(const QString& text, std::vector<int>& sourceStart, std::vector<int>& sourceEnd);

private:
  void Parse(const QString& text, std::vector<int>* sourceStart, std::vector<int>* sourceEnd);
};

// What stands in front of a list item's text: the number (low 16 bits of the id) with
// "." and TAB, or for negative ids a bullet and TAB.
QString ListItemPrefix(int32_t id);

// The plain text of a tag text; '' for ''.
QString TagTextToText(const QString& text);

// Plain text → tag text that parses back to exactly that text: "<" and ">" become
// entities, and an "&" that would otherwise start "&lt;" or "&gt;" is kept apart from them.
QString EscapeTagText(const QString& plain);
// The same for the characters [from, to) of a plain text, appended to out; an "&" is kept
// apart from an "lt;" or "gt;" that follows it in the text also where that lies past `to`.
void AppendEscapedTagText(QString& out, const QString& plain, int from, int to);

// Every CR or LF becomes "<br>"; an LF right after a replaced character goes with it.
QString StrSetBR(const QString& text);

// Parses and writes back a text that contains "<" (unknown tags come out as entities);
// with convertBreaks the result then goes through StrSetBR.
QString OptimizeTagText(const QString& text, bool convertBreaks, bool closeFontTags);

// A link target that tag text shows in the missed colour (FMissedURLColor): a local file or
// folder (an absolute path, a file URL, a drive or network path from another system) that
// does not exist here.
bool TagLinkIsMissingFile(const QString& target);

// "#RRGGBB" or a colour name ("red", "windowtext"); false for anything else.
bool TagColorFromString(const QString& value, TColor& color);
