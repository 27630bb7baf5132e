// Mendo's whole load of a large installation (trazo.ini, the system database, 10,000 database rows,
// the sizes of their files, filters and marks) against `du --apparent-size` of the same database
// folder, which stats the same files and nothing else. Goal: the load under 1 second.
#include "backup/mendo_form.h"
#include "platform/qtui/application.h"
#include "platform/win/paths.h"

#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double Seconds(const std::function<void()>& work, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string base = (std::filesystem::temp_directory_path() / "mendo-bench.XXXXXX").string();
    base = ::mkdtemp(base.data());
    const std::string install = base + "/tzx";
    const std::string mkinstall = win::ProgramFolder() + "/../tools/mkinstall";
    if (std::system(
            (mkinstall + " --databases 10000 --companies 500 --size 64M '" + install + "' > /dev/null").c_str()) != 0) {
        std::fprintf(stderr, "mkinstall failed\n");
        return 1;
    }
    int rc = 0;
    {
        TApplication app(argc, argv);
        TMendoForm form(nullptr, base + "/Mendo.ini");
        form.edDbPath->setText(QString::fromStdString(install));
        const double load = Seconds([&] { form.LoadDatabases(); }, 3);
        const double du =
            Seconds([&] { rc |= std::system(("du -s --apparent-size '" + install + "/DB' > /dev/null").c_str()); }, 3);
        std::printf(
            "LoadDatabases of %d rows: %.3f s (goal: under 1 s); du --apparent-size of the same files: %.3f s; "
            "ratio %.2f\n",
            form.totalRows, load, du, load / du);
    }
    std::filesystem::remove_all(base);
    return rc;
}
