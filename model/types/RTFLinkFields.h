#pragma once

#include <QByteArray>
#include <QString>

// Hyperlink fields of a note tab's RTF, where the tab keeps its item links: the vault stores
// them as ids of the tab's links, the cloud as ids of its links file, and both turn them back
// into URLs for the editor.

// The opener of a hyperlink field; the target follows it up to the closing quote.
inline const QByteArray RTFFieldStart = QByteArrayLiteral("{\\field{\\*\\fldinst HYPERLINK \"");

// The target of each hyperlink field of RTF, from the field's quote to the closing quote of
// its instruction. A target is bounded by its instruction: a closing quote followed by a blank
// or a switch (as other word processors write) ends it too, so a target never runs on into the
// text and fields that follow. Change(Target) returns the new target, or the same bytes to keep
// it; true when any changed.
template <typename F>
bool MapRTFTargets(QByteArray& RTF, F&& Change)
{
  bool Changed = false;
  for (qsizetype Field = RTF.indexOf(RTFFieldStart); Field >= 0; Field = RTF.indexOf(RTFFieldStart, Field + 1))
  {
    const qsizetype Start = Field + RTFFieldStart.size();
    const qsizetype End = RTF.indexOf('"', Start);
    if (End < 0)
      break;
    const qsizetype Brace = RTF.indexOf('}', Start);
    if (Brace >= 0 && Brace < End)
      continue;
    const QByteArray Target = RTF.mid(Start, End - Start);
    const QByteArray New = Change(Target);
    if (New != Target)
    {
      RTF.replace(Start, End - Start, New);
      Changed = true;
    }
  }
  return Changed;
}

// RTF Unicode escapes of a field target back to characters: "\ucN" goes; "\uNNN" with one to
// five digits becomes its character, its fallback (" ?" or " \'hh") dropped.
QString DecodeRTFUnicode(QString Text);

// A field's target as the URL it names: "%20" a blank, Unicode escapes their characters, and
// the doubled backslashes of a field instruction single again.
QString DecodeFieldTarget(const QByteArray& Target);
