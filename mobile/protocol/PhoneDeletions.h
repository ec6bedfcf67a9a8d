#pragma once

#include <QString>

// A phone that would delete much of a kind at once: a run stops and asks before it keeps such
// a deletion, as every sync does.
namespace PhoneDeletions
{
// More than this many items, or more than a quarter of the kind, is a mass deletion.
constexpr int MaxQuiet = 20;

bool IsMass(int Deleted, int Total);
// Asks the user on the main thread whether to keep a mass deletion of the profile's kind; true
// when it is none or the user agreed.
bool Confirmed(int Deleted, int Total, const QString& Profile);
}
