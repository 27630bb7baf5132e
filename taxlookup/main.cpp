/*
 * Starts the lookup window with Hungarian browser settings and the query servers from the
 * program's settings file.
 */
#include "platform/qtui/application.h"
#include "platform/win/paths.h"
#include "taxlookup/main_form.h"

int main(int argc, char** argv)
{
    // The browser shares its rendering context with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv, QStringLiteral("Varnel Adószám Ellenőrzés"));
    app.setDesktopFileName(QStringLiteral("trazo-tavik"));
    UseHungarianBrowser();
    // mid(1) drops the program name, so the form receives only the user's arguments.
    TMainForm form(app.arguments().mid(1), ReadQueryServers(win::ProgramSettingsFile()));
    form.show();
    return app.exec();
}
