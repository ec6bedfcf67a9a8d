#pragma once

#include <QIcon>

// The picture of a module (Params::mPasswords …) where lists of several modules' items show
// which module a row or a tab belongs to.
QIcon ModuleIcon(int module);
