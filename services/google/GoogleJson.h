#pragma once

#include "services/google/GReminder.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

// The JSON reading the Google calendar objects share. Member order is kept, so a resource
// written back lists its members as the server sent them.
namespace GoogleJson
{
using json = nlohmann::ordered_json;

// The object of a text; an empty object for anything else.
inline json ParseObject(const QByteArray& text)
{
  json value = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  return value.is_object() ? value : json::object();
}

inline const json* Member(const json& object, const char* key)
{
  if (!object.is_object())
    return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A string member's text; empty for a missing member or one of another type.
inline QString Text(const json& object, const char* key)
{
  const json* value = Member(object, key);
  return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

inline bool Flag(const json& object, const char* key)
{
  const json* value = Member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

// Empty after blanks and control characters are trimmed.
inline bool IsBlank(const QString& text)
{
  for (const QChar c : text)
    if (c.unicode() > 32)
      return false;
  return true;
}

inline std::string Std(const QString& text)
{
  return text.toStdString();
}

// Written indented, with every character outside ASCII as a \u escape.
inline QByteArray Write(const json& value)
{
  return QByteArray::fromStdString(value.dump(2, ' ', true));
}
}

// Line breaks as CR LF, whatever the server sent.
QString GoogleCrLf(const QString& text);
// At most `most` reminders as the array of {"minutes", "method"} objects.
GoogleJson::json GoogleReminders(const std::vector<std::unique_ptr<TGReminder>>& reminders, size_t most);
// Hands on each reminder of an array whose "method" is "popup" or "email" (exactly); others
// are dropped.
void GoogleReadReminders(const GoogleJson::json* list, const std::function<void(TReminderMethod, int32_t)>& add);
