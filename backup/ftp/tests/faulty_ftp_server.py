"""pyftpdlib's own server (same options as "python3 -m pyftpdlib") with one fault of a real server:

  --short-store  closes the data connection of a STOR after its first block, keeping half of that
                 block, and answers 226 as if the file had been stored whole
  --no-size      does not know the SIZE command

usage: faulty_ftp_server.py FAULT PYFTPDLIB-OPTIONS...
"""
import sys

from pyftpdlib import __main__ as ftpd_main
from pyftpdlib.handlers import DTPHandler, FTPHandler


class ShortStoreDTPHandler(DTPHandler):
    def handle_read(self):
        chunk = self.recv(self.ac_in_buffer_size)
        if chunk:
            self.file_obj.write(chunk[: len(chunk) // 2])
        # The base class answers "226 Transfer complete." to a receiving channel that is closed.
        self.handle_close()

    handle_read_event = handle_read


class ShortStoreHandler(FTPHandler):
    dtp_handler = ShortStoreDTPHandler


class NoSizeHandler(FTPHandler):
    proto_cmds = {name: info for name, info in FTPHandler.proto_cmds.items() if name != "SIZE"}


def main():
    handlers = {"--short-store": ShortStoreHandler, "--no-size": NoSizeHandler}
    fault = sys.argv.pop(1)
    ftpd_main.FTPHandler = handlers[fault]
    ftpd_main.main()


if __name__ == "__main__":
    main()
