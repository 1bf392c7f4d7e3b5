#!/usr/bin/env python3
"""Builds the same trees as an NSIS installer, an MSI (wixl) and a setupkit installer, installs
and uninstalls each silently under Wine, and sets them beside xz, 7-Zip and the host's tar.
Run through bench/peers.sh, which installs the peers and builds the tool first.

    peers.py --setupkit PATH --work DIR --prefix DIR [--quick] [--trees dlls,python,web,one]
             [--runs N] [--readme FILE]
"""
import argparse
import datetime
import os
import shutil
import subprocess
import sys
import textwrap
import time

from peers_tools import TOOLS, fail, listing, measured, run

BENCH = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(BENCH)
WINE_RUN = os.path.join(TOP, "scripts", "wine-run")
BEGIN, END = "<!-- peers:begin -->", "<!-- peers:end -->"
# Longest wait for an uninstaller's folder to go once its command has returned.
GONE_TIMEOUT = 120
# How long a folder may stay after an uninstaller that has finished, before it counts as left.
GRACE = 1.0
MB = 1e6


# --- the trees -------------------------------------------------------------------------------

def wine_dlls(_work):
    """The folder of Wine's 32-bit DLLs, as the package that holds its kernel32.dll says."""
    owner = subprocess.run(["dpkg", "-S", "*/i386-windows/kernel32.dll"], capture_output=True,
                           text=True).stdout
    for line in owner.splitlines():
        folder = os.path.dirname(line.split(": ", 1)[-1])
        if os.path.isdir(folder):
            return folder
    fail("Wine's i386 DLL folder was not found (apt-get install wine32:i386)")


def python_library(work):
    """A copy of the standard library without the installed packages and the byte code, links
    followed, so every tool gets the same bytes."""
    # The system's Python, whichever interpreter runs this.
    system = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    source = run([system, "-c", "import sysconfig; print(sysconfig.get_paths()['stdlib'])"]).strip()
    out = os.path.join(work, "trees", "python")
    if not os.path.isdir(out):
        skip = shutil.ignore_patterns("__pycache__", "site-packages", "dist-packages")
        shutil.copytree(source, out + ".part", symlinks=False, ignore=skip)
        os.rename(out + ".part", out)
    return out


def web_application(work):
    out = os.path.join(work, "trees", "web")
    if not os.path.isdir(out):
        run([sys.executable, os.path.join(BENCH, "webtree.py"), out + ".part"])
        os.rename(out + ".part", out)
    return out


def one_byte(work):
    """What an installer costs beyond its data."""
    out = os.path.join(work, "trees", "one")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "a.txt"), "wb") as f:
        f.write(b"x")
    return out


TREES = {"dlls": ("Wine's i386 DLL folder", wine_dlls),
         "python": ("Python's standard library", python_library),
         "web": ("a generated web application", web_application),
         "one": ("one file of one byte", one_byte)}
QUICK_TREES = ["python", "web", "one"]


# --- the run ---------------------------------------------------------------------------------

class Bench:
    def __init__(self, args):
        self.setupkit = os.path.abspath(args.setupkit)
        self.work = os.path.abspath(args.work)
        self.scratch = os.path.join(self.work, "scratch")
        self.prefix = os.path.abspath(args.prefix)
        self.runs = args.runs
        self.env = dict(os.environ, SETUP_WINEPREFIX=self.prefix, WINEPREFIX=self.prefix,
                        WINEARCH="win32", WINEDEBUG="-all")
        self.env.pop("DISPLAY", None)

    def host(self, windows_path):
        """The host path of a C: path in the prefix."""
        assert windows_path[:3].upper() == "C:\\"
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def wine(self, command):
        started = time.perf_counter()
        # No pipes: a wineserver the command starts would hold them open after it ends.
        done = subprocess.run([WINE_RUN] + command, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - started, done.returncode

    def start_server(self):
        """One persistent wineserver for the whole run, so no run pays for its start."""
        # Started fresh: a server left running would refuse a second one.
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        self.wine(["cmd", "/c", "exit"])  # makes the prefix on first use
        subprocess.run(["wineserver", "-w"], env=self.env)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        self.wine(["cmd", "/c", "exit"])

    def stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)

    def drive(self):
        """Every file and folder of the prefix's drive C: but the benchmark's own logs."""
        root = os.path.join(self.prefix, "drive_c")
        found = set()
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(folder, name), root))
        return {p for p in found if not (p.startswith("bench") and p.endswith(".log"))}

    def registry(self):
        """Every key of the prefix's registry with its values, from regedit's export."""
        export = os.path.join(self.scratch, "registry.reg")
        self.wine(["regedit", "/E", "Z:" + export.replace("/", "\\")])
        with open(export, "rb") as f:
            text = f.read().decode("utf-16", errors="replace")
        keys, key, pending = {}, None, ""
        for line in text.splitlines():
            if pending:  # a long value goes on over lines that end in a backslash
                line = pending + line.strip()
                pending = ""
            if line.endswith("\\"):
                pending = line[:-1]
            elif line.startswith("[") and line.endswith("]"):
                key = line[1:-1]
                keys[key] = []
            elif key is not None and line.strip():
                keys[key].append(line)
        return keys


# Wine's own: a key for the display device each time a new desktop starts.
WINE_NOISE = ("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\",)


def leftovers(before_drive, after_drive, before_keys, after_keys):
    """Files and folders on drive C: and registry keys (new or changed) that the install added
    and the uninstall left."""
    new_paths = after_drive - before_drive
    keys = []
    for key, values in after_keys.items():
        if key.startswith(WINE_NOISE) or sorted(before_keys.get(key, [])) == sorted(values):
            continue
        if key not in before_keys:
            keys.append(key)
            continue
        # A changed key is named with its values that changed (names only: "name"=data).
        names = {v.split("=", 1)[0] for v in set(values) - set(before_keys[key])
                 if v.startswith(('"', "@"))}
        keys.append(f"{key} {' '.join(sorted(names))}".strip())
    return new_paths, keys


def wait_gone(tool, host_folder, folder):
    """Seconds until the folder is gone and the uninstaller has finished; None when it stays."""
    start = time.perf_counter()
    while True:
        waited = time.perf_counter() - start
        gone, finished = not os.path.exists(host_folder), tool.finished(folder)
        if gone and finished:
            return waited
        if finished and tool.final and waited > GRACE or waited > GONE_TIMEOUT:
            return None
        time.sleep(0.005)


def install_round(bench, tool, tree_files, folder, check_registry):
    host_folder = bench.host(folder)
    before_drive = bench.drive()
    before_keys = bench.registry() if check_registry else {}
    installed, status = bench.wine(tool.install(folder))
    got = listing(host_folder) if os.path.isdir(host_folder) else {}
    expected = dict(tree_files)
    for name in tool.extra_files():
        if name in got:
            expected[name] = got[name]
    if status != 0 or got != expected:
        shutil.rmtree(host_folder, ignore_errors=True)
        missing = len(set(expected) - set(got))
        return {"failed": f"install returned {status}, {missing} of {len(expected)} files missing, "
                          f"{len(set(got) - set(expected))} unexpected"}
    returned, status = bench.wine(tool.uninstall(folder))
    waited = wait_gone(tool, host_folder, folder)
    time.sleep(0.5)  # the uninstaller's last process ends after its folder
    new_paths, keys = leftovers(before_drive, bench.drive(), before_keys,
                                bench.registry() if check_registry else {})
    shutil.rmtree(host_folder, ignore_errors=True)
    return {"install": installed, "returns": returned, "paths": new_paths, "keys": keys,
            "uninstall": None if waited is None else returned + waited, "status": status}


def reference(bench, tree, runs):
    """xz -9 and 7-Zip sizes, xz -9's pack time, and the host's xz | tar x of an xz -6 tar."""
    scratch = bench.scratch
    tar = os.path.join(scratch, "tree.tar")
    run(["tar", "-h", "-C", tree, "-cf", tar, "."])
    rows = {}
    xz9 = os.path.join(scratch, "tree.tar.xz")
    with open(xz9, "wb") as out:
        seconds, kib = measured(["xz", "-9", "-T0", "-c", tar], scratch, stdout=out)
    rows["xz9"] = (os.path.getsize(xz9), seconds, kib)
    os.remove(xz9)
    seven = os.path.join(scratch, "tree.7z")
    seconds, kib = measured(["7z", "a", "-bd", "-mx9", seven, "."], scratch, cwd=tree)
    rows["7z"] = (os.path.getsize(seven), seconds, kib)
    os.remove(seven)
    xz6 = os.path.join(scratch, "tree6.tar.xz")
    with open(xz6, "wb") as out:
        run(["xz", "-6", "-T0", "-c", tar], stdout=out)
    os.remove(tar)
    times = []
    for turn in range(runs):
        out = os.path.join(scratch, f"x{turn}")
        os.mkdir(out)
        subprocess.run(["sync"], check=True)
        start = time.perf_counter()
        run(["sh", "-c", f"xz -dc -T0 '{xz6}' | tar -x -C '{out}'"])
        times.append(time.perf_counter() - start)
        shutil.rmtree(out)
    rows["tar"] = (os.path.getsize(xz6), min(times))
    os.remove(xz6)
    return rows


def bench_tree(bench, key):
    if key in TREES:
        title, find = TREES[key]
        tree = find(bench.work)
    else:
        tree = os.path.abspath(key)
        title = key = os.path.basename(tree.rstrip("/"))
    files = listing(tree)
    total = sum(files.values())
    print(f"== {title}: {tree}, {len(files)} files, {total / MB:.1f} MB", flush=True)
    subprocess.run(["tar", "-h", "-C", tree, "-cf", "/dev/null", "."])  # into the page cache
    refs = reference(bench, tree, bench.runs)
    print(f"   xz -9 {refs['xz9'][0]:,} B in {refs['xz9'][1]:.1f} s; 7z {refs['7z'][0]:,} B; "
          f"host xz -dc | tar x {refs['tar'][1]:.2f} s", flush=True)
    tools = [cls(bench, key, tree) for cls in TOOLS]
    builds = {}
    for tool in tools:
        seconds, kib = tool.build()
        builds[tool.name] = (os.path.getsize(tool.package), seconds, kib)
        print(f"   {tool.name} built: {builds[tool.name][0]:,} B in {seconds:.1f} s, "
              f"peak {kib / 1024:.0f} MiB", flush=True)
    results = {tool.name: [] for tool in tools}
    for turn in range(bench.runs):
        # Interleaved: every round runs each tool once, in an order that turns from round to
        # round, so a slow moment of the shared machine falls on all alike.
        order = tools[turn % len(tools):] + tools[:turn % len(tools)]
        for tool in order:
            folder = f"C:\\bench\\{key}-{tool.name}-{turn + 1}"
            result = install_round(bench, tool, files, folder, check_registry=turn == 0)
            results[tool.name].append(result)
            if "failed" in result:
                print(f"   {tool.name} round {turn + 1}: {result['failed']}", flush=True)
            else:
                gone = "not gone" if result["uninstall"] is None else f"{result['uninstall']:.2f} s"
                print(f"   {tool.name} round {turn + 1}: install {result['install']:.2f} s, "
                      f"uninstall {gone} (returns {result['returns']:.2f} s, status "
                      f"{result['status']}), "
                      f"{len(result['paths'])} paths and {len(result['keys'])} keys left",
                      flush=True)
    return {"title": title, "files": len(files), "bytes": total, "refs": refs,
            "builds": builds, "results": results, "tools": tools}


def best(results, field):
    values = [r[field] for r in results if "failed" not in r and r[field] is not None]
    return min(values) if values else None


def size(value):
    """MB, or bytes below a megabyte."""
    return f"{value / MB:.2f}" if value >= 1_000_000 else f"{value:,} B"


def seconds(value):
    return "–" if value is None else f"{value:.2f}"


def left(results):
    failed = [r["failed"] for r in results if "failed" in r]
    if len(failed) == len(results):
        return "install failed: " + failed[0]
    notes = [f"{len(failed)} of {len(results)} installs failed: {failed[0]}"] if failed else []
    notes += [f"uninstall returned {r['status']}" for r in results
              if "failed" not in r and r["status"] != 0][:1]
    # The first round's: the one that checks the registry.
    first = [r for r in results if "failed" not in r][0]
    paths, keys = first["paths"], first["keys"]
    if paths or keys:
        shown = sorted(paths)[:3] + [k.split("\\", 1)[-1] for k in keys[:2]]
        notes.append(f"{len(paths)} paths, {len(keys)} keys: "
                     + ", ".join(f"`{s}`" for s in shown))
    return "; ".join(notes) or "none"


def table(runs, trees):
    lines = ["| tree | method | size (MB) | × xz -9 | build (s) | build peak (MiB) | install (s) "
             "| uninstall, folder gone (s) | uninstaller returns (s) | left after uninstall |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    for t in trees:
        refs = t["refs"]
        xz = refs["xz9"][0]
        amount = f"{t['bytes'] / MB:.1f} MB" if t["bytes"] >= 100_000 else f"{t['bytes']:,} B"
        name = f"{t['title']} ({t['files']:,} file{'s' * (t['files'] != 1)}, {amount})"
        lines.append(f"| {name} | xz -9 -T0 (tar) | {size(xz)} | 1.00 | {refs['xz9'][1]:.1f} "
                     f"| {refs['xz9'][2] / 1024:.0f} | | | | |")
        lines.append(f"| | 7z a -mx9 | {size(refs['7z'][0])} | {refs['7z'][0] / xz:.3f} "
                     f"| {refs['7z'][1]:.1f} | {refs['7z'][2] / 1024:.0f} | | | | |")
        lines.append(f"| | host `xz -dc -T0 \\| tar x` of `xz -6 -T0` | {size(refs['tar'][0])} "
                     f"| {refs['tar'][0] / xz:.3f} | | | {refs['tar'][1]:.2f} | | | |")
        for tool in t["tools"]:
            bytes_, build, kib = t["builds"][tool.name]
            r = t["results"][tool.name]
            lines.append(f"| | {tool.label} | {size(bytes_)} | {bytes_ / xz:.3f} | {build:.1f} "
                         f"| {kib / 1024:.0f} | {seconds(best(r, 'install'))} "
                         f"| {seconds(best(r, 'uninstall'))} | {seconds(best(r, 'returns'))} "
                         f"| {left(r)} |")
    return lines


def machine(runs, started_load):
    load, cores = os.getloadavg()[0], len(os.sched_getaffinity(0))  # what nproc counts
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    nsis = subprocess.run(["makensis", "-VERSION"], capture_output=True, text=True).stdout.strip()
    wixl = subprocess.run(["wixl", "--version"], capture_output=True, text=True).stdout.strip()
    loaded = " (a loaded machine: other builds were running)" \
        if max(started_load, load) > cores / 3 else ""
    return textwrap.fill(
        f"Measured {datetime.date.today().isoformat()} with `bench/peers.sh`, best of {runs} for "
        f"the times, on {cores} cores (`nproc`); load average {started_load:.1f} at the start and "
        f"{load:.1f} at the end{loaded}. {wine}, NSIS {nsis}, wixl {wixl}. MB = 10^6 bytes.", 96)


def write_readme(path, text):
    with open(path) as f:
        readme = f.read()
    if BEGIN in readme and END in readme:
        head, rest = readme.split(BEGIN, 1)
        readme = head + BEGIN + "\n" + text + "\n" + END + rest.split(END, 1)[1]
    else:
        readme = readme.rstrip("\n") + f"\n\n{BEGIN}\n{text}\n{END}\n"
    with open(path + ".tmp", "w") as f:
        f.write(readme)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--setupkit", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--quick", action="store_true",
                        help="one run each, the small trees only (python, web, one)")
    parser.add_argument("--trees", help="comma-separated: " + ",".join(TREES) + ", or folders")
    parser.add_argument("--runs", type=int, help="rounds for the times (default 3; 1 with --quick)")
    parser.add_argument("--readme", help="the file whose figures are replaced (none: print only)")
    args = parser.parse_args()
    keys = args.trees.split(",") if args.trees else (QUICK_TREES if args.quick else list(TREES))
    for key in keys:
        if key not in TREES and not os.path.isdir(key):
            fail(f"unknown tree {key!r}; the trees are {', '.join(TREES)}, or a folder")
    args.runs = args.runs or (1 if args.quick else 3)
    bench = Bench(args)
    started_load = os.getloadavg()[0]
    shutil.rmtree(bench.scratch, ignore_errors=True)
    os.makedirs(bench.scratch)
    shutil.rmtree(bench.host("C:\\bench"), ignore_errors=True)
    os.makedirs(bench.host("C:\\bench"))
    bench.start_server()
    try:
        trees = [bench_tree(bench, key) for key in keys]
    finally:
        bench.stop_server()
        shutil.rmtree(bench.scratch, ignore_errors=True)
    text = "\n".join([machine(args.runs, started_load), ""] + table(args.runs, trees))
    print()
    print(text)
    if args.readme:
        write_readme(args.readme, text)
        print(f"\npeers: the figures in {args.readme} are replaced")


if __name__ == "__main__":
    main()
