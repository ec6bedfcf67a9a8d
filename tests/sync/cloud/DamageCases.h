#pragma once

#include <QByteArray>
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
}
