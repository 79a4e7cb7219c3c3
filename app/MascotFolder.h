#pragma once

#include <QString>

#include <optional>

// The folder the installed program lives in when it is started from the desktop:
// ${XDG_DATA_HOME:-~/.local/share}/tumbo. People drop their GIFs there and config.ini is kept
// there, so a start from the applications menu never plays or writes in the home folder.
namespace mascot_folder {

// The folder for these values of XDG_DATA_HOME and HOME; a relative or empty XDG_DATA_HOME
// counts as unset, as the XDG base directory rules say. Empty when HOME is needed and unset.
QString path(const QString &xdgDataHome, const QString &home);

// Creates `folder` when it is missing, copies `sample` into it when it holds no GIF (so the
// first start shows a mascot), and makes it the current directory. Returns why it could not.
std::optional<QString> enter(const QString &folder, const QString &sample);

} // namespace mascot_folder
