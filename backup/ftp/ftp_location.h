#pragma once
// The user's own FTP server as typed in the settings: a host, an optional ":" and port, an optional "/"
// and folder. The port may also stand after the folder: "host/mentes:2121" is host, port 2121, folder
// "mentes".
#include <string>

struct FtpLocation {
    std::string host;
    int port = 21;
    std::string folder;  // empty: the login folder
};

// Throws EConvertError ("'abc' is not a valid integer value") when the port is not a whole number.
FtpLocation ParseFtpLocation(const std::string& text);
