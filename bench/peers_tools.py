"""How each installer of the comparison is built, installed into a folder and removed again:
setupkit's, NSIS's (solid LZMA, 64 MiB dictionary) and an MSI from wixl run by msiexec; with
the helpers that time a build. Used by peers.py.
"""
import os
import subprocess
import sys
import uuid

def fail(message):
    sys.exit(f"peers: {message}")


def run(command, stdout=subprocess.PIPE, **kwargs):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                          **kwargs)
    if done.returncode != 0:
        fail(f"{' '.join(map(str, command))} failed ({done.returncode}):\n"
             f"{done.stderr.decode(errors='replace').strip()}")
    return (done.stdout or b"").decode(errors="replace")


def measured(command, work, **kwargs):
    """Wall seconds and peak resident KiB of one command, as GNU time states them."""
    report = os.path.join(work, "time.txt")
    subprocess.run(["sync"], check=True)
    run(["/usr/bin/time", "-v", "-o", report] + command, **kwargs)
    with open(report) as f:
        fields = dict(line.strip().rsplit(": ", 1) for line in f if ": " in line)
    wall = fields["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")
    seconds = sum(float(part) * 60 ** i for i, part in enumerate(reversed(wall)))
    return seconds, int(fields["Maximum resident set size (kbytes)"])


def listing(root):
    """Every file under root with its size, as relative paths."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = os.path.getsize(path)
    return found


# --- the installers --------------------------------------------------------------------------

class Tool:
    """One installer: how it is built, installed into a folder and removed again."""
    name = ""

    def __init__(self, bench, tree_name, tree):
        self.bench, self.tree = bench, tree
        self.product = f"Bench{tree_name.capitalize()}{self.name.capitalize()}"
        self.out = os.path.join(bench.scratch, f"{tree_name}-{self.name}")

    def win(self, path):
        return "Z:" + path.replace("/", "\\")

    def extra_files(self):
        return {"uninstall.exe"}


class Setupkit(Tool):
    name = "setupkit"
    label = "setupkit"

    def build(self):
        self.package = self.out + ".exe"
        return measured([self.bench.setupkit, "pack", "--files", self.tree, "--follow-links",
                         "--product", self.product, "--version", "1.0", "-o", self.package],
                        self.bench.scratch)

    def install(self, folder):
        return [self.win(self.package), "/S", f"/LOG={folder}.install.log", f"/D={folder}"]

    def uninstall(self, folder):
        return [folder + "\\uninstall.exe", "/S", f"/LOG={folder}.uninstall.log"]

    # The uninstaller's second step writes the result line last, after removing the folder.
    final = True

    def finished(self, folder):
        try:
            with open(self.bench.host(folder + ".uninstall.log"), errors="replace") as f:
                return "result: " in f.read()
        except FileNotFoundError:
            return False


class Nsis(Tool):
    name = "nsis"
    label = "NSIS (solid LZMA, 64 MiB)"

    def build(self):
        self.package = self.out + ".exe"
        key = rf"Software\Microsoft\Windows\CurrentVersion\Uninstall\{self.product}"
        # The usual script: the tree recursively, an uninstaller and its entry; the uninstaller
        # removes the entry and the folder with everything in it.
        script = f"""Unicode true
SetCompressor /SOLID lzma
SetCompressorDictSize 64
Name "{self.product}"
OutFile "{self.package}"
InstallDir "$LOCALAPPDATA\\Programs\\{self.product}"
RequestExecutionLevel user
Section
  SetOutPath "$INSTDIR"
  File /r "{self.tree}/*"
  WriteUninstaller "$INSTDIR\\uninstall.exe"
  WriteRegStr HKCU "{key}" "DisplayName" "{self.product}"
  WriteRegStr HKCU "{key}" "UninstallString" '"$INSTDIR\\uninstall.exe"'
  WriteRegStr HKCU "{key}" "QuietUninstallString" '"$INSTDIR\\uninstall.exe" /S'
SectionEnd
Section "Uninstall"
  DeleteRegKey HKCU "{key}"
  RMDir /r "$INSTDIR"
SectionEnd
"""
        with open(self.out + ".nsi", "w") as f:
            f.write(script)
        return measured(["makensis", "-V1", self.out + ".nsi"], self.bench.scratch)

    def install(self, folder):
        return [self.win(self.package), "/S", f"/D={folder}"]

    def uninstall(self, folder):
        return [folder + "\\uninstall.exe", "/S"]

    # The uninstaller copies itself to the temporary folder and returns at once; that copy
    # removes the folder, and gives no other sign of its end.
    final = False

    def finished(self, _folder):
        return True


class Msi(Tool):
    name = "msi"
    label = "MSI (wixl, msiexec)"

    def build(self):
        self.package = self.out + ".msi"
        files = self.out + "-files.wxs"
        # Deepest folders first: Wine's msiexec removes each component's folder, once empty, in
        # the order of the components, so a folder's own files come after those of its children.
        order = sorted(listing(self.tree), key=lambda p: (-p.count("/"), p))
        paths = "\n".join(os.path.join(self.tree, p) for p in order)
        # Authoring, not building: the components of every file, outside the timed build.
        with open(files, "w") as f:
            subprocess.run(["wixl-heat", "--prefix", self.tree + "/", "--component-group", "Files",
                            "--var", "var.SourceDir", "--directory-ref", "INSTALLDIR"],
                           input=paths + "\n", stdout=f, text=True, check=True)
        product = self.out + ".wxs"
        upgrade = uuid.uuid5(uuid.NAMESPACE_URL, f"setupkit-bench:{self.product}")
        with open(product, "w") as f:
            f.write(f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="{self.product}" Language="1033" Version="1.0.0" Manufacturer="Bench"
           UpgradeCode="{upgrade}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="{self.product}"/>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentGroupRef Id="Files"/></Feature>
  </Product>
</Wix>
""")
        # wixl takes the sources relative to its working folder only.
        return measured(["wixl", "-D", f"SourceDir={self.tree.lstrip('/')}", "-o", self.package,
                         product, files], self.bench.scratch, cwd="/")

    def install(self, folder):
        return ["msiexec", "/i", self.win(self.package), "/qn", f"INSTALLDIR={folder}"]

    def uninstall(self, folder):
        # Wine's msiexec does not take the folder from the installed product: it is given again.
        return ["msiexec", "/x", self.win(self.package), "/qn", f"INSTALLDIR={folder}"]

    final = True  # msiexec returns when it is done

    def finished(self, _folder):
        return True

    def extra_files(self):
        return set()


TOOLS = [Setupkit, Nsis, Msi]
