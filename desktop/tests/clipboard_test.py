#!/usr/bin/python3
"""A program on its own X server, beside a clipboard manager of ours: the user copies text with
Ctrl+C and closes the window. The program must hand the text to the manager and end, with exit code
0, as on a desktop whose settings daemon keeps the clipboard after a program ends. A handover the
manager took shows in the manager: it was asked to save and holds the text after the program's end.
A program that hands nothing over, or whose handover the manager could not take (Qt then waits for the
manager in vain before it ends), leaves the manager unasked or holding nothing; how long the end takes
tells nothing on a busy machine.

    clipboard_test.py BUILD_DIR PROGRAM

Exit 77 (skipped) only when the X server cannot start.
"""
import http.server
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, XK, Xatom, display, error
from Xlib.ext import xtest
from Xlib.protocol import event

SKIP = 77
# Bounds that only catch a hang: a program's start, a copy or its end take seconds on a busy machine.
HANG = 300


class Failure(Exception):
    pass


def start_xvfb():
    """An X server on a free display: (process, name), or (None, why not)."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        return None, "Xvfb is not installed"
    read_end, write_end = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                               "-screen", "0", "1024x768x24"],
                              pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + HANG
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.1)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        server.wait()
        return None, f"Xvfb did not start (exit {server.returncode})"
    return server, ":" + number.decode().strip()


class Desktop:
    """The X server as the program sees it, with the clipboard manager that keeps what it is given."""

    def __init__(self, name):
        self.d = display.Display(name)
        self.root = self.d.screen().root
        self.atom = lambda n: self.d.intern_atom(n)
        self.manager = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.manager.set_selection_owner(self.atom("CLIPBOARD_MANAGER"), X.CurrentTime)
        self.d.sync()
        if self.d.get_selection_owner(self.atom("CLIPBOARD_MANAGER")) != self.manager:
            raise Failure("the manager could not take CLIPBOARD_MANAGER")
        self.saved = {}  # target name -> bytes, what the manager holds
        self.save_requests = 0

    def windows_of(self, pid):
        """The program's top-level windows that are shown, in stacking order."""
        shown = []
        for window in self.root.query_tree().children:
            try:
                prop = window.get_full_property(self.atom("_NET_WM_PID"), Xatom.CARDINAL)
                if prop and prop.value[0] == pid and window.get_attributes().map_state == X.IsViewable:
                    shown.append(window)
            except error.BadWindow:
                pass
        return shown

    def title(self, window):
        """(_NET_WM_NAME, WM_NAME) as the window manager reads them."""
        net = window.get_full_property(self.atom("_NET_WM_NAME"), X.AnyPropertyType)
        wm = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        as_text = lambda p: None if p is None else bytes(p.value).decode("utf-8", "replace")
        return as_text(net), as_text(wm)

    def origin(self, window):
        at = window.translate_coords(self.root, 0, 0)
        return -at.x, -at.y

    def focus(self, window):
        x, y = self.origin(window)
        geometry = window.get_geometry()
        xtest.fake_input(self.d, X.MotionNotify, x=x + geometry.width // 2, y=y + geometry.height // 2)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()

    def click(self, window, x, y):
        wx, wy = self.origin(window)
        xtest.fake_input(self.d, X.MotionNotify, x=wx + x, y=wy + y)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()

    def keys(self, *chord):
        """Presses the keys of a chord in order and lets them go in reverse: keys("Control_L", "c")."""
        codes = [self.d.keysym_to_keycode(XK.string_to_keysym(k)) for k in chord]
        for code in codes:
            xtest.fake_input(self.d, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def close(self, window):
        """What a window manager sends when the user closes the window."""
        protocols = self.atom("WM_PROTOCOLS")
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(message)
        self.d.flush()

    def clipboard_owned(self):
        return self.d.get_selection_owner(self.atom("CLIPBOARD")) != X.NONE

    def serve(self, timeout):
        """Handles the events that come within the timeout: the handover asks the manager to save."""
        if not self.d.pending_events():
            select.select([self.d.fileno()], [], [], timeout)
        while self.d.pending_events():
            ev = self.d.next_event()
            if ev.type == X.SelectionRequest and ev.selection == self.atom("CLIPBOARD_MANAGER"):
                self.save(ev)

    def fetch(self, target):
        """CLIPBOARD converted to the target, as bytes (atoms as a list), or None when refused."""
        into = self.atom("TRAZO_SAVED")
        self.manager.convert_selection(self.atom("CLIPBOARD"), target, into, X.CurrentTime)
        self.d.flush()
        deadline = time.monotonic() + HANG
        while time.monotonic() < deadline:
            if not self.d.pending_events():
                # An owner that went without an answer gives none; what it sent before it went is queued by
                # the owner's query.
                if not self.clipboard_owned() and not self.d.pending_events():
                    return None
                select.select([self.d.fileno()], [], [], 0.05)
                continue
            ev = self.d.next_event()
            if ev.type == X.SelectionNotify and ev.requestor == self.manager:
                if ev.property == X.NONE:
                    return None
                prop = self.manager.get_full_property(into, X.AnyPropertyType)
                self.manager.delete_property(into)
                if prop is None:
                    return None
                if prop.property_type == Xatom.ATOM:
                    return list(prop.value)
                return bytes(prop.value)
        return None

    def save(self, request):
        """SAVE_TARGETS: every target the owner offers is fetched and kept, then the owner is told."""
        self.save_requests += 1
        ok = request.target == self.atom("SAVE_TARGETS")
        if ok:
            meta = {self.atom(n) for n in ("TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS")}
            for target in self.fetch(self.atom("TARGETS")) or []:
                if target not in meta:
                    data = self.fetch(target)
                    if data is not None:
                        self.saved[self.d.get_atom_name(target)] = data
        reply = event.SelectionNotify(time=request.time, requestor=request.requestor, selection=request.selection,
                                      target=request.target, property=request.property if ok else X.NONE)
        # The requestor may be gone by now, with the program that had it.
        request.requestor.send_event(reply, onerror=error.CatchError())
        self.d.flush()


def wait_for(what, condition, desktop):
    deadline = time.monotonic() + HANG
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        desktop.serve(0.05)
    raise Failure("timed out waiting for " + what)


def copy_until_owned(desktop, attempt):
    """Repeats the copy until the program owns the clipboard: what it shows may come after its window."""
    def copied():
        attempt()
        desktop.serve(0.5)
        return desktop.clipboard_owned()

    wait_for("the copy", copied, desktop)


# --- the programs -------------------------------------------------------------------------------

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def file_url(*path):
    """The file: address of a local file, encoded so that any folder name (a blank in TMPDIR) makes one."""
    return pathlib.Path(*path).as_uri()


def hirvo_setup(_build, home):
    """A list page and one feed, both local files; its items are new."""
    now = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime())
    www = os.path.join(home, "www")
    write(os.path.join(www, "hirek.xml"), f"""<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Varnel hírek</title><link>http://127.0.0.1/</link><description>A Trazo hírei</description>
<item><title>Karbantartás a hétvégén</title><description>Szombaton a letöltések szünetelnek.</description>
<pubDate>{now}</pubDate></item></channel></rss>""".encode())
    write(os.path.join(www, "index.html"),
          f'<html><head><link rel="alternate" type="application/rss+xml" href="{file_url(www, "hirek.xml")}"/>'
          f'</head></html>'.encode())
    write(os.path.join(home, "config/trazo/Hirvo.ini"),
          f"[Settings]\r\nUrl={file_url(www, 'index.html')}\r\n".encode())
    return "newsreader/Hirvo", []


def hirvo_copy(desktop, main, _pid, _problems):
    # The item view takes the focus by a click only; its right part holds no link.
    desktop.focus(main)
    geometry = main.get_geometry()

    def attempt():
        desktop.click(main, geometry.width - 80, geometry.height // 2)
        # Ctrl+A is the window's own shortcut (all items): the selection is made with the cursor keys.
        desktop.keys("Control_L", "Home")
        desktop.keys("Control_L", "Shift_L", "End")
        desktop.keys("Control_L", "c")

    copy_until_owned(desktop, attempt)
    return "Karbantartás a hétvégén"


def pelko_setup(_build, home):
    """Local mode on a working folder whose trazo.ini the viewer shows."""
    work = os.path.join(home, "tzx")
    write(os.path.join(work, "trazo.ini"), b"[MODULOK]\r\nDBPATH=" + work.encode() + b"\r\n[CEG]\r\nNEV=K\xf6nyvel\xe9s\r\n")
    write(os.path.join(home, "config/trazo/registry/software/vb and vba program settings/pelko/startup.reg"),
          f"sz:path={work}\nsz:confoption=tzx\n".encode())
    return "inieditor/Pelko", []


def pelko_copy(desktop, main, pid, problems):
    # F9 in the file list opens the viewer on the chosen file; it has no caption.
    desktop.focus(main)
    desktop.keys("Tab")
    desktop.keys("F9")
    viewer = wait_for("the viewer", lambda: [w for w in desktop.windows_of(pid) if w != main], desktop)[0]
    net, wm = desktop.title(viewer)
    if net or wm:
        problems.append(f"the viewer's title on the desktop is {net!r} / {wm!r}, not empty")
    desktop.focus(viewer)

    def attempt():
        desktop.keys("Control_L", "a")
        desktop.keys("Control_L", "c")

    copy_until_owned(desktop, attempt)
    return "NEV=Könyvelés"


def tavik_setup(_build, home):
    """The query server on this machine answers every page with one sentence; the lookup runs."""
    page = "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body><p>Érvényes adószám.</p></body></html>"

    class Answer(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            data = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    write(os.path.join(home, "config/trazo/Tavik.ini"),
          f"[install]\r\nTaxQueryServer=http://127.0.0.1:{server.server_port}\r\n".encode())
    return "taxlookup/Tavik", ["12345678-2-42"]


def tavik_copy(desktop, main, _pid, _problems):
    desktop.focus(main)
    geometry = main.get_geometry()

    def attempt():
        desktop.click(main, geometry.width // 2, geometry.height // 2)
        desktop.keys("Control_L", "a")
        desktop.keys("Control_L", "c")

    copy_until_owned(desktop, attempt)
    return "Érvényes adószám."


def mendo_setup(build, home):
    """The sample installation in the working folder, as the settings name it."""
    install = os.path.join(home, "cwd")
    subprocess.run([os.path.join(build, "tools/mkinstall"), install], check=True, stdout=subprocess.DEVNULL)
    write(os.path.join(home, "config/trazo/Mendo.ini"),
          f"[parameter]\r\ndb_path={install}\r\nbackup_path={home}\r\n".encode())
    return "backup/Mendo", []


def copy_at(x, y, expected):
    """A copy of what a click at (x, y) in the window makes current: the lists copy their current line."""
    def copy(desktop, main, _pid, _problems):
        desktop.focus(main)

        def attempt():
            desktop.click(main, x, y)
            desktop.keys("Control_L", "c")

        copy_until_owned(desktop, attempt)
        return expected
    return copy


PROGRAMS = {
    "hirvo": (hirvo_setup, hirvo_copy),
    "pelko": (pelko_setup, pelko_copy),
    "tavik": (tavik_setup, tavik_copy),
    # Mendo loads the installation at its start: the grid's second row names a database, the report
    # list's first line tells of the load (places in the window as it opens on this screen).
    "mendo-grid": (mendo_setup, copy_at(280, 199, "Paraméterek 2009")),
    "mendo-report": (mendo_setup, copy_at(300, 561, "Adatbázisok beolvasása sikerült!")),
}


def run(build, name, desktop, x_display, home):
    setup, copy = PROGRAMS[name]
    program, args = setup(build, home)
    for folder in ("runtime", "tmp", "cwd", "cache"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
    os.chmod(os.path.join(home, "runtime"), 0o700)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": x_display, "QT_QPA_PLATFORM": "xcb",
           "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
           "TMPDIR": os.path.join(home, "tmp"),
           # Mesa finds the user's real home in the password database when this is not set.
           "XDG_CACHE_HOME": os.path.join(home, "cache"),
           "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --no-sandbox",
           "QT_LOGGING_RULES": "qt.webenginecontext.info=false"}
    log = open(os.path.join(home, "program.log"), "w+")
    process = subprocess.Popen([os.path.join(build, program)] + args, cwd=os.path.join(home, "cwd"), env=env,
                               stdout=log, stderr=subprocess.STDOUT)
    try:
        def window():
            if process.poll() is not None:
                raise Failure(f"ended with {process.returncode} before its window came")
            return desktop.windows_of(process.pid)

        main = wait_for("the window", window, desktop)[0]
        problems = []
        expected = copy(desktop, main, process.pid, problems)
        closed = time.monotonic()
        desktop.close(main)
        while process.poll() is None and time.monotonic() - closed < HANG:
            desktop.serve(0.02)
        took = time.monotonic() - closed
        if process.poll() is None:
            problems.append(f"did not end within {HANG} s of the close")
        elif process.returncode != 0:
            problems.append(f"ended with {process.returncode} (a signal when negative)")
        if desktop.save_requests == 0:
            problems.append("did not hand the clipboard to the manager")
        kept = desktop.saved.get("UTF8_STRING", b"").decode("utf-8", "replace")
        if expected not in kept:
            problems.append(f"the manager holds {kept!r}, not {expected!r}")
        if problems:
            raise Failure("; ".join(problems))
        return took, sorted(desktop.saved)
    except Failure:
        log.seek(0)
        sys.stderr.write(f"--- {name}'s output ---\n{log.read()}\n")
        raise
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
        log.close()


def main():
    build, name = sys.argv[1], sys.argv[2]
    server, x_display = start_xvfb()
    if not server:
        print(f"SKIP: no X server for the test: {x_display}")
        return SKIP
    home = tempfile.mkdtemp(prefix="trazo-clipboard.")
    try:
        desktop = Desktop(x_display)
        took, kept = run(os.path.abspath(build), name, desktop, x_display, home)
        print(f"{name}: the manager keeps {', '.join(kept)}; the program ended {took:.2f} s after the close")
        return 0
    except Failure as failure:
        print(f"FAIL: {name}: {failure}", file=sys.stderr)
        return 1
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
