#pragma once
// The window's pictures, drawn in code: the report list's error and success icons (also drawn in the
// grid's result columns), the popup menu's icons and the maker's logo.
#include <QIcon>
#include <QPixmap>

namespace MendoIcons {

QIcon Error();    // image 0 of the report list
QIcon Success();  // image 1
QIcon Check();
QIcon Save();
QIcon Upload();
QPixmap Logo();

}  // namespace MendoIcons
