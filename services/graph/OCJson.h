#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

// The JSON reading the Graph objects share; for the sources of this library only (callers of
// the objects never see the JSON library).
namespace OCJson
{
using json = nlohmann::ordered_json;

// The value of a text, null when the text is not JSON.
inline json Parse(const QByteArray& text)
{
  json value = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  return value.is_discarded() ? json() : value;
}

// The text of a string member of an object; empty for a missing member or one of another kind.
inline QString String(const json& object, const char* key)
{
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A delta entry the service reports as removed: "@removed" with the reason "deleted", and an
// "id". Its id is what follows Prefix (found in the case given) when the id holds it, cut
// before "')".
inline bool ReadRemovedID(const json& value, const QString& prefix, Qt::CaseSensitivity cs, QString& id)
{
  const auto removed = value.find("@removed");
  if (removed == value.end() || !removed->is_object() || String(*removed, "reason") != QLatin1String("deleted") ||
      !value.contains("id"))
    return false;
  id = String(value, "id");
  const qsizetype at = id.indexOf(prefix, 0, cs);
  if (at >= 0)
    id = id.mid(at + prefix.size());
  const qsizetype end = id.indexOf(QStringLiteral("')"));
  if (end >= 0)
    id.truncate(end);
  return true;
}
}
