/*
 * Starts the Qt application with its name, desktop file name and window icon, then runs the reader
 * with the process context and the live network test.
 */
#include "newsreader/hirvo_utils.h"
#include "newsreader/program.h"
#include "newsreader/program_icon.h"
#include "platform/qtui/application.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv, QStringLiteral("Varnel Hírolvasó"));
    TApplication::setDesktopFileName(QStringLiteral("trazo-hirvo"));
    TApplication::setWindowIcon(ProgramIcon());
    return RunHirvo(THirvoContext::FromProcess(), hirvo::IsConnected);
}
