#pragma once

#include <QByteArray>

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
