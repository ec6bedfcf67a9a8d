#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

// A picture of an installed freedesktop icon theme, looked up by the theme's own folder layout
// ("<size>x<size>/<context>/<name>.png") under each search path in turn: the first path that
// holds the theme's folder with that picture in any of the sizes gives all of its sizes. Null
// when no path does, so that the caller chooses its fallback. Unlike QIcon::fromTheme this
// reads the theme named, whatever theme the desktop uses.
QIcon ThemeIcon(const QStringList& searchPaths, const QString& theme, const QString& context, const QString& name,
                const QList<int>& sizes);

// The folders icon themes are installed in, as the freedesktop icon theme layout names them:
// "~/.icons", then "icons" under each data folder (XDG_DATA_HOME, XDG_DATA_DIRS), then any
// further folder Qt was told of. Qt's own list depends on the platform plugin (offscreen has
// none of them), so the lookup does not rest on it.
QStringList IconThemeFolders();
