"""Screenshots of the main dialog for the README: before a run, during one
(the meter) and after it (the result in the status line). Runs inside
tests/harness/wine-run; tools/screenshots.sh starts it.

    python3 tools/screenshots.py OUTPUT_FOLDER
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import sfxdriver  # noqa: E402

CTL_UNZIP, CTL_METER = 1, 201
SAMPLE_SIZE = 8 * 1024 * 1024  # per file: long enough a run to catch the meter


def crop(shot, rect, output):
    left, top, right, bottom = rect
    subprocess.run(["convert", shot, "-crop",
                    "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage",
                    output], check=True, timeout=30)
    print("wrote", output)


def main():
    output = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "docs")
    os.makedirs(output, exist_ok=True)
    work = tempfile.mkdtemp(prefix="shots-", dir=os.environ.get("OMBRIX_SESSION"))
    # Unmanaged windows: without a window manager Wine then draws the
    # captions itself.
    sfxdriver.reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "N")

    source = os.path.join(work, "Sample")
    os.makedirs(os.path.join(source, "docs"))
    for name in ("data1.bin", "data2.bin", "data3.bin"):
        with open(os.path.join(source, name), "wb") as f:
            f.write(os.urandom(SAMPLE_SIZE))
    with open(os.path.join(source, "docs", "readme.txt"), "wb") as f:
        f.write(b"A sample file.\r\n")
    program = os.path.join(work, "SampleSetup.exe")
    sfxdriver.make_sfx(program, ["--folder", "C:\\Sample", program, source])

    shot = os.path.join(work, "screen.png")
    with sfxdriver.Driver() as driver:
        driver.start(program, cwd=work)
        dialog = driver.wait_window(class_name="#32770", timeout=20)
        time.sleep(0.5)
        rect = dialog.rect()
        crop(sfxdriver.screenshot(shot), rect, os.path.join(output, "dialog-before.png"))

        dialog.press(id=CTL_UNZIP)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            meter = [c for c in dialog.controls() if c["id"] == CTL_METER][0]
            if meter["visible"]:
                break
            time.sleep(0.05)
        time.sleep(0.3)
        crop(sfxdriver.screenshot(shot), rect, os.path.join(output, "dialog-during.png"))

        box = driver.wait_message_box(timeout=120)
        time.sleep(0.3)
        box.press("OK")
        box.wait_gone()
        time.sleep(0.3)
        crop(sfxdriver.screenshot(shot), rect, os.path.join(output, "dialog-after.png"))
        dialog.press(id=2)
        driver.wait_exit()


if __name__ == "__main__":
    main()
