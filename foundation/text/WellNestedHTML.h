#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// HTML from outside rewritten so that every element is closed explicitly and in order, no
// deeper than maxDepth: what an HTML parser then builds from it can nest only about as
// deep. A parser's time grows with the depth of the elements it keeps open, and it keeps
// open far more than the tags' own nesting shows (self-closing tags of ordinary elements,
// the content of <noscript>, items and cells that close nothing, unclosed formatting that
// comes back in every later block), so the depth is bounded on a form that leaves it no
// such room rather than guessed from the input.
//
// Text, character references and attributes stay as they were; start tags beyond the depth
// are left out (their text stays), comments and processing instructions are dropped, an
// incomplete tag at the end is dropped, and elements left open are closed at the end. Tag
// names are written in lower case, attribute values in double quotes. UTF-8 in and out.
QByteArray WellNestedHTML(const QByteArray& html, int maxDepth);

// The same, with the running text set aside for a reader that only escapes it again: a parser
// spends most of its time on text, character by character, though text of no character
// reference changes nothing but itself. Each such run of text (outside elements a parser reads
// as raw text) keeps its leading blanks and has the rest replaced by one character of the
// supplementary private use plane, U+F0000 + its index in texts, so that the parser builds the
// same tree and moves the texts where it would have moved them. Texts that hold "&", a control
// character the parser rewrites, or "<" stay in place, as do texts the parser could read
// together with the text written before them, all texts after a "<" written as text, and
// everything when the HTML holds such a character of its own (literal or referenced), and then
// texts stays empty. The views point into html.
QByteArray WellNestedHTML(const QByteArray& html, int maxDepth, std::vector<QByteArrayView>& texts);

// The first code point of those markers, and how many there are.
inline constexpr char32_t SetAsideTextMarker = 0xF0000;
inline constexpr char32_t SetAsideTextMarkerCount = 0xFFFE;
