#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// A ".vcf" file as address books exchange it: any number of cards of vCard 2.1, 3.0 or 4.0, one
// after another.

// A card of more characters is skipped: room for the largest picture the picture loader takes,
// in base64, and the card's text around it.
constexpr qsizetype MaxVCardChars = 48 * 1024 * 1024;

struct TVCardFileCards
{
  // Each card's text from its BEGIN:VCARD line to its END:VCARD line, in file order.
  QStringList Cards;
  // Cards left out: one without its END:VCARD (cut off, or followed by the next BEGIN:VCARD),
  // one longer than MaxVCardChars, and text between cards that is not blank.
  int Broken = 0;
};

// The cards of a file's bytes, read as the import files' text (DecodeImportText).
TVCardFileCards SplitVCardFile(const QByteArray& Data);
// The same one card at a time, so that a large file's cards are not all held at once: Card gets
// each card's text in file order; the answer is the number of broken ones.
int ForEachVCard(const QString& Text, const std::function<void(const QString&)>& Card);
