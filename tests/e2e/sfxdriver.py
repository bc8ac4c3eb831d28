"""Driving the extractor under Wine, for the end-to-end tests.

A test runs inside the Wine session that tests/harness/wine-run makes
(WINEPREFIX and DISPLAY are set). It starts the UI driver, uidriver.exe, under
`wine` in that session and talks to it one line per command:

    from sfxdriver import Driver, SessionTestCase

    class StartupTest(SessionTestCase):
        def test_unfinished_file(self):
            d = self.driver
            d.start(self.build_path("sfx.exe"))
            box = d.wait_message_box()
            self.assertEqual(box.caption, "Ombrix Self-Extractor")
            box.press("OK")
            self.assertEqual(d.wait_exit(), 0)

Run one file by hand with `tests/harness/wine-run python3 tests/e2e/test_x.py`
(after `make build`; OMBRIX_BUILD defaults to the worktree's build/).
Every wait has a time limit; a failed test ends the driver and the program
under test, and wine-run ends the rest of the session.
"""

import contextlib
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import pe_check  # noqa: E402

SOURCE = os.environ.get("OMBRIX_SOURCE", os.path.dirname(os.path.dirname(HERE)))
BUILD = os.environ.get("OMBRIX_BUILD", os.path.join(SOURCE, "build"))
WIN_BUILD = os.environ.get("OMBRIX_WIN_BUILD", os.path.join(BUILD, "win"))

PRODUCT_TITLE = "Ombrix Self-Extractor"
DEFAULT_TIMEOUT = 10.0  # seconds, for every wait unless a test says otherwise
ANSWER_SLACK = 5.0      # what the driver may need beyond a wait's own limit
# On an emulated machine (tests/harness/vm) every wait gets this many times
# its time; a test's own limits are given as on a real one.
TIME_SCALE = float(os.environ.get("OMBRIX_TIME_SCALE", "1"))


class DriverError(AssertionError):
    """A command failed or the driver did not answer in time. An
    AssertionError, so that unittest reports it as a test failure."""


# ---- paths -----------------------------------------------------------------

def wine_path(path):
    """The Wine name of a Linux path: drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def linux_path(path):
    """The Linux name of a Wine path on drive Z: (or of a drive that
    dosdevices maps)."""
    if len(path) >= 2 and path[1] == ":":
        letter = path[0].lower()
        rest = path[2:].replace("\\", "/")
        if letter == "z":
            return rest or "/"
        prefix = os.environ.get("WINEPREFIX", "")
        root = os.path.realpath(os.path.join(prefix, "dosdevices", letter + ":"))
        return os.path.join(root, rest.lstrip("/"))
    return path.replace("\\", "/")


def quote_arg(text):
    """A program name or argument in double quotes, as a Windows command line
    writes it (the tests build odd command lines themselves when needed)."""
    return '"' + text + '"'


# ---- the Wine session ------------------------------------------------------

def wine_env(extra=None):
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEARCH", "win32")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    if extra:
        env.update(extra)
    return env


def require_session():
    if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
        raise unittest.SkipTest("run inside tests/harness/wine-run (no WINEPREFIX/DISPLAY)")


def run_wine(args, timeout=60, env=None):
    """Runs `wine ARGS...` to its end; returns the completed process, with
    its output as bytes. The output goes through files, not pipes: the
    prefix's services, which the first wine command starts, inherit the
    output handles and would keep a pipe open long after the command ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(["wine"] + list(args), env=wine_env(env),
                                timeout=timeout * TIME_SCALE,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        out.seek(0)
        err.seek(0)
        result.stdout = out.read()
        result.stderr = err.read()
    return result


def restart_wine():
    """Ends every process of the session's prefix and its wineserver, so
    that the next wine command starts afresh. Wine reads some settings only
    when its services start: the drive types (map_drive) are such."""
    subprocess.run(["wineserver", "-k"], env=wine_env(), timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=wine_env(), timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def reg_add(key, name, data, kind="REG_SZ"):
    """`wine reg add KEY /v NAME /t KIND /d DATA /f`."""
    result = run_wine(["reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f"])
    if result.returncode != 0:
        raise DriverError("reg add %s %s failed: %s" % (key, name, result.stderr[-500:]))


def reg_delete(key, name=None):
    args = ["reg", "delete", key] + (["/v", name] if name else []) + ["/f"]
    run_wine(args)


WINDOWS_VERSIONS = ("win31", "nt351", "win95", "nt40", "winxp", "win7")


def set_windows_version(version):
    """What GetVersion answers from now on, for programs started later."""
    if version not in WINDOWS_VERSIONS:
        raise ValueError("unknown Windows version " + version)
    reg_add(r"HKCU\Software\Wine", "Version", version)


def map_drive(letter, folder, removable=True, label=None, restart=True):
    """Points drive LETTER at a Linux folder; a removable drive makes
    GetDriveTypeA answer 2. The label is the text of the folder's
    .windows-label file. Wine caches a label for about a second: after
    "changing the disk" wait (see change_disk) before the program reads it.

    Wine's services read the drive types when they start, so this ends the
    session's wine processes afterwards (restart_wine) unless restart is
    false: map drives before the test uses its driver. Putting another disk
    into a mapped drive (change_disk) needs no restart."""
    prefix = os.environ["WINEPREFIX"]
    link = os.path.join(prefix, "dosdevices", letter.lower() + ":")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.path.abspath(folder), link)
    if removable:
        reg_add(r"HKLM\Software\Wine\Drives", letter.lower() + ":", "floppy")
    if label is not None:
        set_volume_label(folder, label)
    if restart:
        restart_wine()


def unmap_drive(letter, restart=True):
    """Takes drive LETTER away; like map_drive, ends the session's wine
    processes afterwards unless restart is false."""
    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", letter.lower() + ":")
    if os.path.lexists(link):
        os.remove(link)
    reg_delete(r"HKLM\Software\Wine\Drives", letter.lower() + ":")
    if restart:
        restart_wine()


def set_volume_label(folder, label):
    with open(os.path.join(folder, ".windows-label"), "w") as f:
        f.write(label)


LABEL_CACHE_SECONDS = 2.0


def change_disk(letter, folder, label=None):
    """Puts another "disk" in a removable drive that is mapped already.

    Wine's mount manager reads a drive's label when it defines the drive
    and keeps it while the session's services run, so a program that is
    running does not see a re-pointed dosdevices link. change_disk.exe
    (tests/disks) defines the drive again through the mount manager, which a
    running program sees at once; without it, the link is re-pointed and
    the label cache waited out, which only programs started later see."""
    if label is not None:
        set_volume_label(folder, label)
    tool = os.path.join(WIN_BUILD, "change_disk.exe")
    if os.path.exists(tool):
        result = run_wine([tool, letter, os.path.abspath(folder)])
        if result.returncode != 0:
            raise DriverError("change_disk failed: %r" % result.stderr[-500:])
        return
    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", letter.lower() + ":")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.path.abspath(folder), link)
    time.sleep(LABEL_CACHE_SECONDS)


def probe_session(drive="A:", env=None):
    """What a program started now sees of the session: {version (GetVersion),
    acp, oemcp, drive_type, label_read, label, caption_button_font}. ENV:
    variables for that start, e.g. {"LC_ALL": "ja_JP.UTF-8"} for code page
    932."""
    exe = os.path.join(WIN_BUILD, "uidriver.exe")
    result = run_wine([exe, "--probe", drive], env=env)
    lines = result.stdout.decode("utf-8", errors="replace").strip().splitlines()
    if result.returncode != 0 or not lines:
        raise DriverError("uidriver --probe failed: %r" % result.stderr[-500:])
    return json.loads(lines[-1])


def screenshot(path):
    """A PNG of the whole virtual screen (ImageMagick's import)."""
    subprocess.run(["import", "-window", "root", path], timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


# ---- fixtures --------------------------------------------------------------

def build_path(*parts):
    return os.path.join(BUILD, *parts)


def mksfx_path():
    path = build_path("mksfx")
    return path if os.path.exists(path) else None


def make_sfx(output, args, timeout=60):
    """Builds a finished file with build/mksfx ARGS... -> OUTPUT; skips the
    test when the builder does not exist yet."""
    tool = mksfx_path()
    if tool is None:
        raise unittest.SkipTest("build/mksfx does not exist yet")
    result = subprocess.run([tool] + list(args), timeout=timeout * TIME_SCALE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise DriverError("mksfx failed (%d): %s" % (result.returncode,
                                                    result.stderr.decode(errors="replace")))
    pe_check.check_build(output, args)
    return output


# ---- the driver ------------------------------------------------------------

def _escape(value):
    return (str(value).replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


class Window:
    """A window of the program under test, by its handle."""

    def __init__(self, driver, hwnd, caption="", class_name=""):
        self.driver = driver
        self.hwnd = hwnd
        self.caption = caption
        self.class_name = class_name

    def __repr__(self):
        return "Window(%#x, %r, %r)" % (self.hwnd, self.class_name, self.caption)

    def info(self):
        """text, class, msgbox, owner; for a message box also message, icon
        and buttons."""
        return self.driver.command("text", hwnd=self.hwnd)

    def text(self):
        return self.info()["text"]

    def controls(self):
        """[{hwnd, class, id, text, style, visible, enabled, rect}...]"""
        return self.driver.command("controls", hwnd=self.hwnd)["controls"]

    def control(self, id=None, text=None, class_name=None):
        for c in self.controls():
            if id is not None and c["id"] != id:
                continue
            if text is not None and c["text"].replace("&", "") != text.replace("&", ""):
                continue
            if class_name is not None and c["class"].lower() != class_name.lower():
                continue
            return Window(self.driver, c["hwnd"], c["text"], c["class"])
        raise DriverError("no control id=%r text=%r class=%r in %r" % (id, text, class_name,
                                                                      self))

    def owner(self):
        return self.driver.command("owner", hwnd=self.hwnd)["owner"]

    def rect(self):
        """(left, top, right, bottom) on the screen."""
        r = self.driver.command("rect", hwnd=self.hwnd)["rect"]
        return (r["left"], r["top"], r["right"], r["bottom"])

    def press(self, text=None, id=None, how="click"):
        """Presses a button by its text ("OK" finds "&OK") or id: BM_CLICK
        posted to the button, or with how="command" the WM_COMMAND it would
        send to the dialog."""
        fields = {"hwnd": self.hwnd, "how": how}
        if id is not None:
            fields["id"] = id
        else:
            fields["text"] = text
        return self.driver.command("press", **fields)

    def set_text(self, text, id=None):
        fields = {"hwnd": self.hwnd, "text": text}
        if id is not None:
            fields["id"] = id
        return self.driver.command("set_text", **fields)

    def keys(self, keys):
        """Keys to the focused control: "{ENTER}", "{ESC}", "{ALT+F4}", "abc"..."""
        return self.driver.command("keys", hwnd=self.hwnd, keys=keys)

    def click(self, x=None, y=None, how="post"):
        fields = {"hwnd": self.hwnd, "how": how}
        if x is not None:
            fields.update(x=x, y=y)
        return self.driver.command("click", **fields)

    def close(self, how="message"):
        """WM_CLOSE posted, or with how="sysmenu" the system menu's Close."""
        return self.driver.command("close", hwnd=self.hwnd, how=how)

    def exists(self):
        return self.driver.command("exists", hwnd=self.hwnd)["exists"]

    def wait_gone(self, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout * TIME_SCALE
        while self.exists():
            if time.monotonic() > deadline:
                raise DriverError("%r still there after %.1f s" % (self, timeout))
            time.sleep(0.05)


class MessageBox(Window):
    """A message box: caption, message, icon ("hand", "asterisk",
    "question", "exclamation", "none"), buttons and owner, read when it
    was found."""

    def __init__(self, driver, hwnd, caption="", class_name="#32770"):
        super().__init__(driver, hwnd, caption, class_name)
        info = self.info()
        self.message = info.get("message", "")
        self.icon = info.get("icon", "none")
        self.buttons = info.get("buttons", [])
        self.owner_hwnd = info.get("owner", 0)

    def __repr__(self):
        return "MessageBox(%r, %r, icon=%s, buttons=%r)" % (self.caption, self.message,
                                                           self.icon, self.buttons)


class Driver:
    """uidriver.exe under `wine`, one command at a time."""

    def __init__(self, exe=None):
        require_session()
        self.exe = exe or os.path.join(WIN_BUILD, "uidriver.exe")
        if not os.path.exists(self.exe):
            raise DriverError("no UI driver at %s (make build)" % self.exe)
        self.proc = subprocess.Popen(["wine", self.exe], env=wine_env(),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.answers = queue.Queue()
        self.reader = threading.Thread(target=self._read_answers, daemon=True)
        self.reader.start()
        self.log = []  # (command, answer) pairs, for failure reports
        self.pid = None

    def _read_answers(self):
        for line in self.proc.stdout:
            self.answers.put(line.decode("utf-8", errors="replace"))
        self.answers.put(None)

    def command(self, name, _timeout=DEFAULT_TIMEOUT + ANSWER_SLACK, _check=True, **fields):
        """Sends one command; returns its answer as a dict. A failed command
        raises DriverError unless _check is false."""
        if self.proc is None or self.proc.poll() is not None:
            raise DriverError("the UI driver is not running")
        _timeout *= TIME_SCALE
        if "timeout" in fields:
            fields["timeout"] = int(fields["timeout"] * TIME_SCALE)
        parts = [name] + ["%s=%s" % (k, _escape(v)) for k, v in fields.items()]
        self.proc.stdin.write(("\t".join(parts) + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        try:
            line = self.answers.get(timeout=_timeout)
        except queue.Empty:
            self.close()
            raise DriverError("no answer to %s within %.0f s" % (name, _timeout))
        if line is None:
            raise DriverError("the UI driver ended during %s" % name)
        answer = json.loads(line)
        self.log.append((parts, answer))
        if _check and not answer.get("ok"):
            raise DriverError("%s %r: %s" % (name, fields, answer.get("error")))
        return answer

    # -- the program under test --

    def start(self, program, args="", cwd=None, env=None, cmdline=None):
        """Starts a program, PROGRAM being a Linux or Wine path. Its command
        line is the program's name in double quotes, a blank and ARGS; or
        CMDLINE exactly as given (then the file started is still PROGRAM,
        whatever the line's first word). ENV: a dict of variables added to
        the program's environment."""
        name = program if ":" in program[:2] else wine_path(program)
        fields = {}
        if cmdline is None:
            cmdline = quote_arg(name) + (" " + args if args else "")
        else:
            fields["program"] = name
        fields["cmdline"] = cmdline
        if cwd:
            fields["cwd"] = cwd if ":" in cwd[:2] else wine_path(cwd)
        if env:
            fields["env"] = "\n".join("%s=%s" % kv for kv in env.items())
        self.pid = self.command("start", **fields)["pid"]
        return self.pid

    def wait_window(self, caption=None, substring=False, class_name=None, new=False,
                    any_process=False, timeout=DEFAULT_TIMEOUT, msgbox=False):
        """The first visible top-level window of the program that matches."""
        fields = {"timeout": int(timeout * 1000)}
        if caption is not None:
            fields["caption"] = caption
            fields["match"] = "substring" if substring else "exact"
        if class_name:
            fields["class"] = class_name
        if new:
            fields["new"] = 1
        if any_process:
            fields["any"] = 1
        if msgbox:
            fields["msgbox"] = 1
        a = self.command("wait_window", _timeout=timeout + ANSWER_SLACK, **fields)
        if a["msgbox"]:
            return MessageBox(self, a["hwnd"], a["caption"], a["class"])
        return Window(self, a["hwnd"], a["caption"], a["class"])

    def wait_message_box(self, caption=None, substring=False, new=True,
                         timeout=DEFAULT_TIMEOUT):
        """The program's next message box (one not handed out before)."""
        return self.wait_window(caption, substring, new=new, timeout=timeout, msgbox=True)

    def windows(self, any_process=False):
        return self.command("windows", **({"any": 1} if any_process else {}))["windows"]

    def screen_size(self):
        a = self.command("screen")
        return a["screen_width"], a["screen_height"]

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The program's exit code once it has ended."""
        a = self.command("wait_exit", _timeout=timeout + ANSWER_SLACK,
                         timeout=int(timeout * 1000))
        return a["exit_code"]

    def kill(self):
        return self.command("kill", _check=False)

    def close(self):
        """Ends the program under test (when still running) and the driver."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            try:
                if self.pid is not None:
                    self.proc.stdin.write(b"kill\nquit\n")
                else:
                    self.proc.stdin.write(b"quit\n")
                self.proc.stdin.flush()
                self.proc.stdin.close()
                self.proc.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SessionTestCase(unittest.TestCase):
    """A test case with a fresh driver per test (self.driver, started when
    first used, so that a test can set the session up before any wine
    process runs) and a scratch folder (self.scratch) removed afterwards.
    When OMBRIX_SCREENSHOTS names a folder, every test leaves a screenshot of
    the screen as it was at its end there."""

    def setUp(self):
        require_session()
        self.scratch = tempfile.mkdtemp(prefix="e2e-", dir=os.environ.get("OMBRIX_SESSION"))
        self._driver = None
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.addCleanup(self._end_driver)

    @property
    def driver(self):
        if self._driver is None:
            self._driver = Driver()
        return self._driver

    def _end_driver(self):
        shots = os.environ.get("OMBRIX_SCREENSHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            screenshot(os.path.join(shots, self.id() + ".png"))
        if self._driver is not None:
            self._driver.close()
            self._driver = None

    @contextlib.contextmanager
    def subTest(self, *args, **params):
        """A subtest that, when it fails, prints why at once and ends the
        driver and the program under test, so that the next subtest starts
        from a fresh session instead of waiting out every limit on the
        failed one's windows. (unittest reports failures only at the end,
        which a test that then runs out of time never reaches.)"""
        with super().subTest(*args, **params):
            try:
                yield
            except unittest.SkipTest:
                raise
            except BaseException:
                sys.stderr.write("subtest %s failed:\n%s" % (
                    ", ".join([repr(a) for a in args] +
                              ["%s=%r" % kv for kv in params.items()]),
                    traceback.format_exc()))
                sys.stderr.flush()
                self._end_driver()
                raise

    build_path = staticmethod(build_path)
    wine_path = staticmethod(wine_path)

    def copy_program(self, name="sfx.exe", source=None):
        """A copy of PROGRAM in the scratch folder (so that the test owns the
        folder it runs in); returns its Linux path."""
        target = os.path.join(self.scratch, name)
        shutil.copyfile(source or build_path("sfx.exe"), target)
        return target


def main():
    """unittest.main, verbose, for running a file by hand under wine-run."""
    unittest.main(verbosity=2)
