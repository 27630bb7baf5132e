#pragma once
// The program's icon, drawn rather than shipped: the feed sign on an orange square.
#include <QIcon>

QIcon ProgramIcon();
