#pragma once

#include <QString>
#include <cstdint>

class TDB;

// The per-user named values kept in the vault (Param2View shows the current user's rows and
// fills in the user on insert). idParent ties a value to a view, item or object; 0 is global.
//
// A value is stored as its UTF-8 bytes: the first ParamTextBytes in the column Text, the rest
// in the blob Text2. The cut may fall inside a character; reading joins the bytes before
// decoding. On a vault with a master password the name and both columns are stored encrypted.
namespace ParamStore
{
inline constexpr int ParamTextBytes = 100;
}

// The value of Name under idParent; empty when there is none.
void LoadParam(TDB& DB, const QString& Name, QString& Text, int64_t idParent = 0);
QString LoadParam(TDB& DB, const QString& Name, int64_t idParent = 0);
// Writes the value in a write transaction of its own; an empty value deletes it.
void StoreParam(TDB& DB, const QString& Name, const QString& Text, int64_t idParent = 0);
