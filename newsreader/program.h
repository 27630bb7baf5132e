#pragma once
// Hirvo's start: no window without a connection; otherwise the main window, whose start-up may
// already have asked the program to end.
#include <functional>

#include "newsreader/main_form.h"

// Runs the program in the application object that the caller made; answers the exit code.
int RunHirvo(const THirvoContext& context, const std::function<bool()>& isConnected);
