# X session helpers for the end-to-end road: the display server, keys, windows, screenshots.
import os
import subprocess
import time


class RoadFailure(Exception):
    """A step of the road did not see what it waited for."""


class XSession:
    """One Xvfb server (two screens) with openbox, and the programs started on it."""

    def __init__(self, display, workdir):
        self.display = display
        self.workdir = workdir
        self.procs = []
        self.env = dict(os.environ)
        self.env["DISPLAY"] = display
        # The programs must see the X server, not Qt's headless platform.
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    # -- the server ---------------------------------------------------------------------------
    def start(self):
        number = self.display.lstrip(":")
        if os.path.exists(f"/tmp/.X{number}-lock"):
            raise RoadFailure(f"display {self.display} is taken (remove /tmp/.X{number}-lock "
                              "or choose another with BRELVIN_E2E_DISPLAY)")
        log = open(os.path.join(self.workdir, "xvfb.log"), "w")
        self.procs.append(subprocess.Popen(
            ["Xvfb", self.display, "-screen", "0", "1600x1000x24", "-screen", "1", "1024x768x24",
             "-nolisten", "tcp", "-noreset"], stdout=log, stderr=log))
        self.wait_for(lambda: self.run(["xdpyinfo"], check=False).returncode == 0, 10,
                      "the X server to answer")
        log = open(os.path.join(self.workdir, "openbox.log"), "w")
        self.procs.append(subprocess.Popen(["openbox"], env=self.env, stdout=log, stderr=log))
        self.wait_for(lambda: b"_NET_SUPPORTING_WM_CHECK" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
            and b"window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                         check=False).stdout, 20, "openbox to manage the screen")

    def spawn(self, argv, cwd, env, log_name):
        full = dict(self.env)
        full.update(env)
        log = open(os.path.join(self.workdir, log_name), "w")
        proc = subprocess.Popen(argv, cwd=cwd, env=full, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(proc)
        return proc

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
        for proc in reversed(self.procs):
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    # -- commands -----------------------------------------------------------------------------
    def run(self, argv, check=True, screen=0):
        env = dict(self.env)
        env["DISPLAY"] = f"{self.display}.{screen}"
        result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check and result.returncode != 0:
            raise RoadFailure(f"{' '.join(argv)} failed: {result.stderr.decode(errors='replace')}")
        return result

    @staticmethod
    def wait_for(predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise RoadFailure(f"timed out waiting for {what}")
            time.sleep(0.1)

    # -- windows ------------------------------------------------------------------------------
    def windows(self, name, screen=0):
        """Ids of the visible windows whose title is exactly name (read from _NET_WM_NAME:
        Qt leaves the old WM_NAME empty for Chinese titles, so xdotool's --name misses them)."""
        return [w for w in self.visible_ids(screen) if self.title(w, screen) == name]

    def title(self, wid, screen=0):
        result = self.run(["xdotool", "getwindowname", str(wid)], check=False, screen=screen)
        return result.stdout.decode(errors="replace").rstrip("\n") if result.returncode == 0 else None

    def wait_window(self, name, timeout=15, besides=(), screen=0, focus=True):
        """Waits for a visible window titled name that is not among besides; returns its id."""
        def found():
            fresh = [w for w in self.windows(name, screen) if w not in besides]
            return fresh[-1] if fresh else None
        wid = self.wait_for(found, timeout, f"the window \"{name}\"")
        if focus:
            self.wait_for(lambda: self.active() == wid or self.activate(wid), 10,
                          f"the window \"{name}\" to take the focus")
        self.settle()
        return wid

    def wait_gone(self, wid, timeout=15, screen=0):
        def gone():
            return wid not in self.visible_ids(screen)
        self.wait_for(gone, timeout, f"window {wid} to close")
        self.settle()

    def visible_ids(self, screen=0):
        result = self.run(["xdotool", "search", "--onlyvisible", "--class", "."], check=False,
                          screen=screen)
        return [int(w) for w in result.stdout.split()]

    def active(self):
        result = self.run(["xdotool", "getactivewindow"], check=False)
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    def activate(self, wid):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        return False

    def settle(self):
        # Lets the program finish the event that opened or closed a window (focus, layout).
        time.sleep(0.3)

    # -- keyboard -----------------------------------------------------------------------------
    def key(self, *keys, delay=80):
        for k in keys:
            self.run(["xdotool", "key", "--clearmodifiers", k])
            time.sleep(delay / 1000)

    def prepare_keys(self, texts):
        """Puts every character outside ASCII that the road will type onto a free key of the
        keymap before the programs start. Left to itself, xdotool remaps one spare key per
        character while typing, and a program that has not yet read the new map loses it."""
        chars = sorted({ch for text in texts for ch in text if not ch.isascii()})
        table = self.run(["xmodmap", "-pke"]).stdout.decode().splitlines()
        free = [int(line.split()[1]) for line in table
                if line.startswith("keycode") and line.split("=", 1)[1].strip() == ""]
        if len(free) < len(chars):
            raise RoadFailure(f"{len(chars)} characters to type, {len(free)} free keys")
        expressions = []
        for code, ch in zip(free, chars):
            expressions += ["-e", f"keycode {code} = U{ord(ch):04X} U{ord(ch):04X}"]
        self.run(["xmodmap"] + expressions)
        self.typable = set(chars)

    def type(self, text):
        missing = {ch for ch in text if not ch.isascii()} - getattr(self, "typable", set())
        if missing:
            raise RoadFailure(f"characters not prepared for typing: {sorted(missing)}")
        self.run(["xdotool", "type", "--delay", "40", text])
        time.sleep(0.1)

    # -- screenshots --------------------------------------------------------------------------
    def screenshot(self, wid, path, screen=0):
        xwd = self.run(["xwd", "-silent", "-id", str(wid)], screen=screen).stdout
        subprocess.run(["convert", "xwd:-", f"png:{path}"], input=xwd, check=True)
        return path

    def pixels(self, wid, screen=0):
        """The window's pixels as (width, height, bytes of RGB)."""
        xwd = self.run(["xwd", "-silent", "-id", str(wid)], screen=screen).stdout
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd, check=True,
                             stdout=subprocess.PIPE).stdout
        # The header: "P6", width, height, maximum, with "#" comments between them.
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        width, height = int(fields[1]), int(fields[2])
        return width, height, ppm[pos + 1:]
