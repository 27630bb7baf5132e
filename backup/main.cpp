// Mendo: backup of the Trazo installation's databases.
#include "backup/mendo_form.h"

#include "platform/qtui/application.h"
#include "platform/win/paths.h"

#include <QScreen>

int main(int argc, char** argv)
{
    TApplication app(argc, argv, QStringLiteral("Mendo"));
    app.setDesktopFileName(QStringLiteral("trazo-mendo"));
    try {
        TMendoForm form(nullptr, win::ProgramSettingsFile());
        // A failure of the first load is the application's error box; the window opens all the same.
        try {
            form.FormCreate();
        } catch (const std::exception& error) {
            app.ShowException(error);
        }
        // Within the screen's free area, so a small laptop screen with a panel shows it whole.
        const QSize room = form.screen()->availableGeometry().size() * 9 / 10;
        form.resize(form.sizeHint().expandedTo(QSize(1000, 700)).boundedTo(room));
        form.show();
        return app.exec();
    } catch (const std::exception& error) {
        app.ShowException(error);
    }
    return 0;
}
