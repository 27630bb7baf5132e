// Uploads one file with FtpClient, as the backup window does: connect, put, quit.
//   ftp_bench_put HOST PORT USER LOCAL REMOTE [active]
// The password comes from FTP_PASSWORD so it stays off the command line.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "backup/ftp/ftp_client.h"
#include "platform/win/text.h"

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s HOST PORT USER LOCAL REMOTE [active]\n", argv[0]);
        return 2;
    }
    const char* password = std::getenv("FTP_PASSWORD");
    FtpClient ftp;
    ftp.SetHost(argv[1]);
    const std::optional<int> port = win::ParseInteger<int>(argv[2]);
    if (!port || *port < 1 || *port > 65535) {
        std::fprintf(stderr, "%s: not a port number: %s\n", argv[0], argv[2]);
        return 2;
    }
    ftp.SetPort(*port);
    ftp.SetUsername(argv[3]);
    ftp.SetPassword(password ? password : "");
    ftp.SetPassive(!(argc > 6 && std::string(argv[6]) == "active"));
    try {
        ftp.Connect();
        ftp.Put(argv[4], argv[5]);
        ftp.Quit();
    } catch (const EFtpError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
