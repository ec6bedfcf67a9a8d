#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace ZelkTest
{
// The ways a CalDAV or CardDAV resource arrives damaged: in the server's answer on the way, or
// damaged in the server's own store (which makes the server fail the listing). One byte is
// flipped in the resource's last line, EndLine ("END:VEVENT", "END:VCARD").
struct TDamageCase
{
  const char* Name;
  bool InStore;  // the server's file of the resource, else the answer on the way
  std::function<QByteArray(const QByteArray&)> Damage;
};

inline std::vector<TDamageCase> DamageCases(const QByteArray& EndLine)
{
  return {
    {"cut", false, [](const QByteArray& Text) { return Text.left(Text.size() / 2); }},
    {"emptied", false, [](const QByteArray&) { return QByteArray(); }},
    {"one byte flipped", false,
     [EndLine](const QByteArray& Text) {
       QByteArray Flipped = Text;
       const qsizetype At = Flipped.indexOf(EndLine) + EndLine.size() - 1;
       Flipped[At] = char(Flipped[At] ^ 1);
       return Flipped;
     }},
    {"no resource at all", false, [](const QByteArray&) { return QByteArray("this is no resource"); }},
    {"larger than any answer is read", false,
     [](const QByteArray& Text) { return Text + QByteArray(65 * 1024 * 1024, 'x'); }},
    {"unparsable in the server's store", true, [](const QByteArray& Text) { return Text.left(Text.size() / 3); }},
  };
}

// The resource's text in a multiget answer, as the relay hands it on: Damage gets the text of
// the resource whose SUMMARY is Title.
inline QByteArray DamageResource(const QByteArray& Body, const QString& Title,
                                 const std::function<QByteArray(const QByteArray&)>& Damage)
{
  const qsizetype At = Body.indexOf("SUMMARY:" + Title.toUtf8() + "\r");
  if (At < 0)
    return Body;
  const qsizetype Start = Body.indexOf('>', Body.lastIndexOf("calendar-data", At)) + 1;
  const qsizetype End = Body.indexOf("</", At);
  return Body.left(Start) + Damage(Body.mid(Start, End - Start)) + Body.mid(End);
}
}
