#pragma once

#include <QIcon>
#include <QStyle>

// The application style's standard icon, decoded once and shared. Asking
// the style each time gives a new icon whose pixmaps are read from PNG
// again at their first paint: a table of forty rows would decode eighty.
// The cache follows the application style: a new style gives new icons.
const QIcon& standard_icon(QStyle::StandardPixmap which);
