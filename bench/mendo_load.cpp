// Driver of mendo_load.sh: Mendo's whole load of an installation (trazo.ini, the system database, the
// database rows, the sizes of their files, filters and marks), one round, as a click of the load button
// does it in the window. Prints the row count, then "WALL CPU" in seconds of the load alone.
//   mendo_load INSTALLATION SETTINGS_FILE
#include "backup/mendo_form.h"
#include "bench/timing.h"
#include "platform/qtui/application.h"

#include <QLineEdit>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mendo_load INSTALLATION SETTINGS_FILE\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    TMendoForm form(nullptr, argv[2]);
    form.edDbPath->setText(QString::fromLocal8Bit(argv[1]));
    const bench::Seconds load = bench::Measure([&] { form.LoadDatabases(); });
    std::printf("rows=%d\n", form.totalRows);
    bench::Print(load);
    return 0;
}
