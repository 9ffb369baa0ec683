#!/usr/bin/env python3
"""Runs the shell blocks of the user's guide that are marked runnable.

A runnable block is a fenced block whose info string is exactly "sh runnable". The blocks of
one README.md run in file order in one bash shell (so a service started in one block answers
the next), from the repository's top folder, with `set -e`, with B naming the build tree and
TMPDIR a private temporary folder. A README's blocks get a time bound together; whatever they
leave running is stopped with them. A failure names the README and the line of the command
that failed (or of the block that was running at the time-out).

    run_blocks.py [--build DIR] [--timeout SECONDS] [--list] [README.md ...]

Without files: README.md and every README.md below the top folder (build trees left out).
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

FENCE = "```"
MARK = "sh runnable"
SKIP_DIRS = {".git", "build", "_deps"}


def find_readmes(top):
    found = []
    for folder, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        if "README.md" in files:
            found.append(os.path.relpath(os.path.join(folder, "README.md"), top))
    return sorted(found, key=lambda p: (p != "README.md", p))


def extract_blocks(path):
    """[(first line number of the block's body, [body lines])] of the runnable blocks."""
    blocks, body, start, fence = [], None, 0, None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.rstrip("\n")
            stripped = text.strip()
            if body is None:
                if stripped.startswith(FENCE):
                    info = stripped[len(FENCE):].strip()
                    fence = stripped[: len(stripped) - len(stripped.lstrip("`"))]
                    if info == MARK:
                        body, start = [], number + 1
                    else:
                        body, start = False, 0  # a block that is not run: skip its body
                continue
            if stripped == fence:
                if body is not False:
                    blocks.append((start, body))
                body = None
                continue
            if body is not False:
                body.append(text)
    if body:
        raise SystemExit(f"{path}:{start - 1}: runnable block without its closing fence")
    return blocks


def build_script(readme, blocks, state_file):
    """The bash script and the map from its line numbers to README line numbers."""
    lines = [
        "set -eE",
        "trap 'echo \"guide-failed-at $LINENO: $BASH_COMMAND\" >&2' ERR",
    ]
    line_map = {}
    for start, body in blocks:
        lines.append(f"printf '%s\\n' '{readme}:{start}' > '{state_file}'")
        for offset, text in enumerate(body):
            line_map[len(lines) + 1] = start + offset
            lines.append(text)
    lines.append(f"printf 'done\\n' > '{state_file}'")
    return "\n".join(lines) + "\n", line_map


def stop_group(process):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        time.sleep(0.3)


def run_readme(readme, blocks, build, timeout, show):
    """None when every block ran, else a failure text."""
    with tempfile.TemporaryDirectory(prefix="gb.", dir="/tmp") as tmp:
        state_file = os.path.join(tmp, "at")
        script, line_map = build_script(readme, blocks, state_file)
        script_path = os.path.join(tmp, "guide.sh")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script)
        log_path = os.path.join(tmp, "log")
        env = dict(os.environ, B=build, TMPDIR=tmp)
        env.pop("VENDOR_ROOT", None)
        with open(log_path, "w") as log:
            process = subprocess.Popen(["bash", script_path], stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, env=env,
                                       start_new_session=True)
            try:
                status = process.wait(timeout=timeout)
                timed_out = False
            except subprocess.TimeoutExpired:
                timed_out = True
                status = None
            stop_group(process)
            process.wait()
        with open(log_path, errors="replace") as f:
            output = f.read()
        if show:
            print(output, end="")
        tail = "\n".join("    " + l for l in output.splitlines()[-25:])
        with open(state_file) as f:
            at = f.read().strip()  # the block that ran last, or "done"
        if timed_out:
            return f"{at}: the block did not finish within {timeout} s\n{tail}"
        if status == 0 and at == "done":
            return None
        if status == 0:
            return f"{at}: the shell ended in this block (an exit?); later blocks did not run\n{tail}"
        for line in reversed(output.splitlines()):
            if line.startswith("guide-failed-at "):
                where, _, command = line[len("guide-failed-at "):].partition(": ")
                number = line_map.get(int(where))
                if number is not None:
                    return f"{readme}:{number}: failed (exit {status}): {command}\n{tail}"
        return f"{at}: the block failed (exit {status})\n{tail}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("B", "build/release"))
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--list", action="store_true", help="print the blocks, run nothing")
    parser.add_argument("--show", action="store_true", help="print what the blocks print")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.chdir(top)
    files = args.files or find_readmes(top)
    failures = 0
    for readme in files:
        blocks = extract_blocks(readme)
        if not blocks:
            continue
        if args.list:
            for start, body in blocks:
                print(f"== {readme}:{start}")
                print("\n".join(body))
            continue
        began = time.monotonic()
        failure = run_readme(readme, blocks, args.build, args.timeout, args.show)
        spent = time.monotonic() - began
        if failure is None:
            print(f"ok   {readme}: {len(blocks)} blocks in {spent:.1f} s")
        else:
            failures += 1
            print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
