"""pyftpdlib's own server (same options as "python3 -m pyftpdlib") with one fault of a real server:

  --short-store        closes the data connection of a STOR after its first block, keeping half of that
                       block, and answers 226 as if the file had been stored whole
  --no-size            does not know the SIZE command
  --store-only         the account may store files but not list them, so SIZE is refused with 550
                       (upload-only accounts)
  --size-reply REPLY   answers SIZE with the reply line REPLY, e.g. "502 Not implemented." or "213 12345"
  --size-close         closes the control connection on SIZE without an answer
  --silent-quit        never answers QUIT
  --slow-store         takes the data of a STOR at 100 bytes a second
  --no-greeting        takes connections and never says a word on them

usage: faulty_ftp_server.py FAULT [REPLY] PYFTPDLIB-OPTIONS...
"""
import sys

from pyftpdlib import __main__ as ftpd_main
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler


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


class SlowDTPHandler(ThrottledDTPHandler):
    read_limit = 100


class SlowStoreHandler(FTPHandler):
    dtp_handler = SlowDTPHandler


class NoGreetingHandler(FTPHandler):
    def handle(self):
        pass


class NoSizeHandler(FTPHandler):
    proto_cmds = {name: info for name, info in FTPHandler.proto_cmds.items() if name != "SIZE"}


class StoreOnlyAuthorizer(DummyAuthorizer):
    # pyftpdlib asks for the list permission ("l") before it answers SIZE.
    def add_user(self, username, password, homedir, perm="elr", **kwargs):
        super().add_user(username, password, homedir, perm=perm.replace("l", ""), **kwargs)


class SizeReplyHandler(FTPHandler):
    size_reply = None

    def ftp_SIZE(self, path):
        self.respond(self.size_reply)


class SizeCloseHandler(FTPHandler):
    def ftp_SIZE(self, path):
        self.close()


class SilentQuitHandler(FTPHandler):
    def ftp_QUIT(self, line):
        pass


def main():
    fault = sys.argv.pop(1)
    if fault == "--store-only":
        ftpd_main.DummyAuthorizer = StoreOnlyAuthorizer
    elif fault == "--size-reply":
        SizeReplyHandler.size_reply = sys.argv.pop(1)
        ftpd_main.FTPHandler = SizeReplyHandler
    else:
        ftpd_main.FTPHandler = {
            "--short-store": ShortStoreHandler,
            "--no-size": NoSizeHandler,
            "--size-close": SizeCloseHandler,
            "--silent-quit": SilentQuitHandler,
            "--slow-store": SlowStoreHandler,
            "--no-greeting": NoGreetingHandler,
        }[fault]
    ftpd_main.main()


if __name__ == "__main__":
    main()
