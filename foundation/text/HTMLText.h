#pragma once

#include <QString>

// Telling HTML from plain text, and converting between them.

// True when the text holds one of the closing tags, line-break or div tags or entities
// that plain text rarely has.
bool TextIsHTML(const QString& text);

// The visible text of an HTML document or fragment: style sheets, scripts and hidden
// elements give nothing; blocks end in line breaks (CR LF), table cells are separated
// by TABs. '' for '' and for anything the parser cannot make a body of.
// A fragment (a canned response for a plain-text mail) is read in the body and also keeps
// the line ends of its text: <br> and a line end that follows it give one line break.
QString HTMLToText(const QString& html, bool fragment);

// Plain text → tag text: markup characters escaped, addresses and e-mail addresses linked.
QString TextToHTML(const QString& text);

// Plain text → an HTML body fragment: escaped, line breaks as <br>, addresses linked.
QString TextToHTMLBody(const QString& text);
