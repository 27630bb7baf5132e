#include "platform/qtui/application.h"
#include "platform/win/paths.h"
#include "taxlookup/main_form.h"

#include <QLocale>
#include <QWebEngineProfile>

int main(int argc, char** argv)
{
    // The browser shares its rendering context with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser takes its own language from the default locale when it starts: its error pages
    // and form controls speak Hungarian, and the query pages are asked for in Hungarian.
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    TApplication app(argc, argv, QStringLiteral("Varnel Adószám Ellenőrzés"));
    app.setDesktopFileName(QStringLiteral("trazo-tavik"));
    QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage(QStringLiteral("hu-HU,hu"));
    TMainForm form(app.arguments().mid(1), ReadQueryServers(win::ProgramSettingsFile()));
    form.show();
    return app.exec();
}
