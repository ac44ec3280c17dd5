#!/usr/bin/env python3
"""Runs the examples of the README and of the manual pages, as written.

    python3 scripts/run_examples.py [BUILD_DIR]

The README's examples are its indented command blocks; a manual page's are
the lines between .nf and .fi in its EXAMPLES section. Each block runs as
one bash script, line by line, stopping at the first line that fails, in a
folder of its own, with the programs of BUILD_DIR (default build) first on
PATH, HOME in that folder (so ~/recordings is there) and a stand-in update
file ZELPOCKETA.RPD in the folder. A window (zelpocket) is started under a
virtual display, waited for and closed again; a line that ends in '&' runs
in the background, its simulated device's port is waited for before the
next line, and what is left in the background is stopped when the block
ends.

What cannot run here is marked where it stands, with the reason:
  README   an HTML comment "<!-- not run: REASON -->" before a block marks
           the whole block; "<!-- exits N -->" before a block says that its
           last line ends with status N.
  man page a comment line '.\\" not run: REASON' marks the line after it;
           '.\\" exits N' says that the line after it ends with status N.
Every line that would reach a device other than one on 127.0.0.1 must be
marked: a zelctl or zelpocket line without --simulator or a loopback
--device (or a loopback ZEL_DEVICE=... before the program) is refused (the
run fails) unless it does not talk to a device at all (decode, help,
--help, --version).

Prints each line as it runs, the lines not run with their reasons, and the
counts; exits 1 when an example failed or was refused.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOCAL_COMMANDS = {"decode", "help", "--help", "-h", "--version"}
LOOPBACK = re.compile(r"^(127\.0\.0\.1|localhost|\[::1\])(:\d+)?$")
WINDOW_CAPTION = "USB / WLAN Interface to ZEL Pocket"
BLOCK_SECONDS = 300


class Line:
    def __init__(self, source, text, not_run=None, exits=0):
        self.source = source
        self.text = text
        self.not_run = not_run
        self.exits = exits


def readme_blocks(path):
    """Indented blocks of the README, each a list of Lines."""
    blocks, marker, exits = [], None, 0
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"^<!--\s*not run:\s*(.*?)\s*-->\s*$", line)
        if m:
            marker = m.group(1)
            i += 1
            continue
        m = re.match(r"^<!--\s*exits (\d+)\s*-->\s*$", line)
        if m:
            exits = int(m.group(1))
            i += 1
            continue
        starts_block = line.startswith("    ") and line.strip() and (i == 0 or not lines[i - 1].strip())
        if starts_block:
            block, text = [], ""
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                if lines[i].strip():
                    text += lines[i][4:]
                    if text.endswith("\\"):
                        text = text[:-1] + " "
                    else:
                        block.append(Line(f"README.md:{i + 1}", text, marker))
                        text = ""
                i += 1
            if block and exits:
                block[-1].exits = exits
            blocks.append(block)
            marker, exits = None, 0
            continue
        if line.strip():
            marker, exits = None, 0
        i += 1
    return blocks


def roff_to_text(line):
    text = line.replace("\\-", "-").replace("\\(aq", "'").replace("\\(lq", '"').replace("\\(rq", '"')
    text = text.replace("\\e", "\\").replace("\\(ti", "~")
    return text


def man_blocks(path):
    """The .nf blocks of a page's EXAMPLES section."""
    name = os.path.basename(path)
    blocks, block, marker, exits = [], None, None, 0
    in_examples = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            if line.startswith(".SH"):
                in_examples = line.strip() == ".SH EXAMPLES"
                continue
            if not in_examples:
                continue
            if line.startswith(".nf"):
                block = []
                continue
            if line.startswith(".fi"):
                if block:
                    blocks.append(block)
                block = None
                continue
            if block is None:
                continue
            m = re.match(r'^\.\\"\s*not run:\s*(.*)$', line)
            if m:
                marker = m.group(1).strip()
                continue
            m = re.match(r'^\.\\"\s*exits (\d+)\s*$', line)
            if m:
                exits = int(m.group(1))
                continue
            if not line.strip():
                continue
            block.append(Line(f"{name}:{number}", roff_to_text(line), marker, exits))
            marker, exits = None, 0
    return blocks


ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")


def program_calls(text):
    """Each (program, arguments, assignments) of a shell line's simple
    commands; assignments are the NAME=value words before the program."""
    try:
        words = shlex.split(text, comments=True)
    except ValueError:
        return None
    calls, current, assignments = [], [], {}
    for word in words + ["|"]:
        if word in ("|", "&&", "||", ";", "&"):
            if current:
                calls.append((os.path.basename(current[0]), current[1:], assignments))
            current, assignments = [], {}
        elif not current and ASSIGNMENT.match(word):
            name, value = word.split("=", 1)
            assignments[name] = value
        else:
            current.append(word)
    return calls


def in_background(text):
    """Whether a line ends in '&', a comment after it left aside."""
    try:
        words = shlex.split(text, comments=True)
    except ValueError:
        words = []
    return text.rstrip().endswith("&") or (bool(words) and words[-1].endswith("&"))


def device_refusal(text):
    """Why a line may not run here (it would reach a device elsewhere), or None."""
    calls = program_calls(text)
    if calls is None:
        return "it cannot be read as a shell line"
    for program, args, assignments in calls:
        if program not in ("zelctl", "zelpocket"):
            continue
        if "--simulator" in args:
            continue
        if "--device" in args:
            index = args.index("--device")
            if index + 1 < len(args) and LOOPBACK.match(args[index + 1]):
                continue
            return "it names a device that is not on 127.0.0.1"
        if "ZEL_DEVICE" in assignments:
            if LOOPBACK.match(assignments["ZEL_DEVICE"]):
                continue
            return "its ZEL_DEVICE is not on 127.0.0.1"
        if program == "zelctl" and (set(args) & LOCAL_COMMANDS):
            continue
        if program == "zelpocket" and ("--help" in args or "--version" in args):
            continue
        return f"{program} would reach the device at its own address"
    return None


PRELUDE = r"""
set -euo pipefail
zel_jobs_stop() {
  local pids
  pids="$(jobs -p)"
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  wait 2>/dev/null || true
}
trap zel_jobs_stop EXIT
# Waits (at most 20 s) until a program listens on 127.0.0.1:PORT.
zel_wait_port() {
  local i
  for i in $(seq 200); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "nothing listens on 127.0.0.1:$1 after 20 s" >&2
  return 1
}
# A window: shown, waited for (at most 60 s), closed with SIGTERM, status 0.
zelpocket() {
  command zelpocket "$@" &
  local pid=$!
  if ! timeout 60 xdotool search --sync --onlyvisible --name "$ZEL_WINDOW_CAPTION" >/dev/null; then
    echo "no window within 60 s" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  kill -TERM "$pid"
  wait "$pid"
}
"""


def script_for(block):
    out = [PRELUDE]
    for line in block:
        out.append(f"echo {shlex.quote('$ ' + line.text)}")
        text = line.text
        if line.exits:
            out.append(f"set +e; {text}\nzel_status=$?; set -e")
            out.append(f'[ "$zel_status" -eq {line.exits} ] || {{ echo "ended with status $zel_status, not {line.exits}" >&2; exit 1; }}')
        else:
            out.append(text)
        if in_background(text):
            calls = program_calls(text) or []
            for program, args, _ in calls:
                if program == "zelsim":
                    port = "55555"
                    for flag in ("--port", "-p"):
                        if flag in args and args.index(flag) + 1 < len(args):
                            port = args[args.index(flag) + 1]
                    out.append(f"zel_wait_port {shlex.quote(port)}")
    return "\n".join(out) + "\n"


def stand_in_update_file(folder):
    # 64 KiB that no device would take for its firmware; the simulated
    # device takes any image.
    with open(os.path.join(folder, "ZELPOCKETA.RPD"), "wb") as f:
        f.write(bytes((i * 7 + 3) & 0xFF for i in range(64 * 1024)))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    programs = {
        "zelpocket": os.path.join(build, "window"),
        "zelctl": os.path.join(build, "cli"),
        "zelsim": os.path.join(build, "sim"),
    }
    for program, folder in programs.items():
        if not os.access(os.path.join(folder, program), os.X_OK):
            print(f"run_examples: no {program} in {folder}; build first", file=sys.stderr)
            return 2
    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            print("run_examples: no display and no xvfb-run for the window's examples", file=sys.stderr)
            return 2
        return subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)

    sources = [("README.md", readme_blocks(os.path.join(ROOT, "README.md")))]
    for page in ("zelpocket", "zelctl", "zelsim"):
        sources.append((f"{page}.1", man_blocks(os.path.join(ROOT, "packaging", "man", f"{page}.1"))))

    ran, not_run, failed = [], [], []
    for _, blocks in sources:
        for block in blocks:
            runnable = []
            for line in block:
                if line.not_run:
                    not_run.append(line)
                    continue
                why = device_refusal(line.text)
                if why:
                    failed.append((line, f"refused: {why}; mark it not run"))
                    continue
                runnable.append(line)
            if not runnable:
                continue
            with tempfile.TemporaryDirectory(prefix="zel-examples-") as folder:
                home = os.path.join(folder, "home")
                os.mkdir(home)
                runtime = os.path.join(folder, "runtime")
                os.mkdir(runtime, 0o700)
                stand_in_update_file(folder)
                env = {
                    "PATH": os.pathsep.join(list(programs.values()) + [os.environ.get("PATH", "/usr/bin:/bin")]),
                    "HOME": home,
                    "XDG_RUNTIME_DIR": runtime,
                    "DISPLAY": os.environ["DISPLAY"],
                    "XAUTHORITY": os.environ.get("XAUTHORITY", ""),
                    "LANG": "C.UTF-8",
                    "TMPDIR": os.environ.get("TMPDIR", "/tmp"),
                    "ZEL_WINDOW_CAPTION": WINDOW_CAPTION,
                    # Should a line still reach for a device of its own
                    # accord, this is where it ends up: nothing listens there.
                    "ZEL_DEVICE": "127.0.0.1:9",
                }
                print(f"--- {runnable[0].source}", flush=True)
                try:
                    result = subprocess.run(["bash", "-c", script_for(runnable)], cwd=folder, env=env,
                                            timeout=BLOCK_SECONDS, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                    output, status = result.stdout.decode(errors="replace"), result.returncode
                except subprocess.TimeoutExpired as e:
                    output = (e.stdout or b"").decode(errors="replace")
                    status = f"no end within {BLOCK_SECONDS} s"
                print(output, end="" if output.endswith("\n") or not output else "\n", flush=True)
                if status != 0:
                    # The lines after the one that failed did not run.
                    echoed = [l for l in output.split("\n") if l.startswith("$ ")]
                    last = echoed[-1][2:] if echoed else runnable[0].text
                    culprit = next((l for l in runnable if l.text == last), runnable[0])
                    failed.append((culprit, f"the block ended with status {status}"))
                    index = runnable.index(culprit)
                    ran.extend(runnable[:index])
                else:
                    ran.extend(runnable)

    print()
    print(f"not run ({len(not_run)}):")
    for line in not_run:
        print(f"  {line.source}: {line.text.strip()}  -- {line.not_run}")
    print(f"ran {len(ran)} example lines, {len(not_run)} marked not run, {len(failed)} failed")
    for line, why in failed:
        print(f"FAILED {line.source}: {line.text.strip()}  -- {why}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
