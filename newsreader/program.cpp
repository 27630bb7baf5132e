/*
 * Answers 0 without an event loop when unconnected or when the window's start-up already ended the
 * program.
 */
#include "newsreader/program.h"

#include "platform/qtui/application.h"

int RunHirvo(const THirvoContext& context, const std::function<bool()>& isConnected)
{
    if (!isConnected())
        return 0;
    TForm1 form(context);
    if (form.Terminated())
        return 0;
    form.show();
    return TApplication::exec();
}
