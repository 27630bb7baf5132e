#include "newsreader/hirvoutils.h"
#include "newsreader/program.h"
#include "newsreader/programicon.h"
#include "platform/qtui/application.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("Hirvo"));
    TApplication::setApplicationDisplayName(QStringLiteral("Varnel Hírolvasó"));
    TApplication::setWindowIcon(ProgramIcon());
    return RunHirvo(THirvoContext::FromProcess(), hirvo::IsConnected);
}
