#!/usr/bin/python3
"""The Windows package, made by CPack from the build and checked from outside.

package_test.py BUILD_DIR WORK_FOLDER WINE_RUN WINE64 PREFIX PROGRAM...

Makes the packages into WORK_FOLDER and checks: the zip holds exactly the programs named on the
command line, the settings sample (comments only), the README's Windows section and the licence
texts, under one top folder; the programs import nothing but system DLLs; quillorn-ocr.exe from
the unpacked zip answers --help under Wine. When an installer was made as well: it is a 64-bit
program, and a silent installation puts the programs in place without the settings sample.
"""

import os
import shutil
import subprocess
import sys
import zipfile

TIMEOUT = 300

# DLLs every supported Windows has; anything else would have to travel in the package.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll",
    "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "uxtheme.dll", "version.dll", "windowscodecs.dll", "winhttp.dll",
    "ws2_32.dll", "atl.dll", "dwmapi.dll", "shcore.dll", "imm32.dll",
}


def fail(message):
    print(f"FAILED: {message}")
    sys.exit(1)


def run(*command, **options):
    return subprocess.run(command, check=False, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TIMEOUT, **options)


def imported_dlls(program):
    dump = run("x86_64-w64-mingw32-objdump", "-p", program).stdout.decode()
    return {line.split(":", 1)[1].strip().lower() for line in dump.splitlines()
            if line.strip().startswith("DLL Name:")}


def check_programs(folder, programs):
    shipped = {name.lower() for name in os.listdir(folder) if name.lower().endswith(".dll")}
    for program in programs:
        missing = imported_dlls(os.path.join(folder, program)) - SYSTEM_DLLS - shipped
        if missing:
            fail(f"{program} needs DLLs that are not in the package: {sorted(missing)}")


def main():
    build, work, wine_run, wine64, prefix = sys.argv[1:6]
    programs = [name for name in sys.argv[6:] if name]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    made = run("cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work)
    if made.returncode != 0:
        fail("cpack: " + made.stdout.decode())
    archives = [name for name in os.listdir(work) if name.endswith("-windows-x64.zip")]
    if len(archives) != 1 or not archives[0].startswith("quillorn-"):
        fail(f"expected one quillorn-<version>-windows-x64.zip, found {os.listdir(work)}")
    top = archives[0][:-len(".zip")]

    with zipfile.ZipFile(os.path.join(work, archives[0])) as archive:
        files = {name for name in archive.namelist() if not name.endswith("/")}
        expected = {f"{top}/{name}" for name in programs + [
            "ZOzoz.ini", "README.txt", "licenses/gcc-runtime.txt", "licenses/mingw-w64.txt",
            "licenses/nlohmann-json.txt"]}
        if files != expected:
            fail(f"the zip holds {sorted(files - expected)} too and lacks {sorted(expected - files)}")
        for licence in (n for n in files if "/licenses/" in n):
            if len(archive.read(licence)) < 1000:
                fail(f"{licence} is too short to be a licence text")
        sample = archive.read(f"{top}/ZOzoz.ini").decode("ascii").splitlines()
        settings = [line for line in sample if line.strip() and not line.startswith(";")]
        if settings or not sample:
            fail(f"the settings sample holds more than comments: {settings}")
        readme = archive.read(f"{top}/README.txt").decode("utf-8")
        if "## Windows" not in readme or "quillorn-ocr" not in readme:
            fail("README.txt is not the README's Windows section")
        archive.extractall(os.path.join(work, "unpacked"))
    unpacked = os.path.join(work, "unpacked", top)
    check_programs(unpacked, programs)

    answer = run(wine_run, wine64, prefix, os.path.join(unpacked, "quillorn-ocr.exe"), "--help",
                 stdin=subprocess.DEVNULL)
    if answer.returncode != 0 or b"Usage: quillorn-ocr" not in answer.stdout:
        fail(f"quillorn-ocr.exe --help: {answer.returncode}: {answer.stdout.decode()}")
    print(f"ok: {archives[0]}: {len(files)} files; quillorn-ocr.exe --help runs")

    installers = [name for name in os.listdir(work) if name == top + ".exe"]
    if not installers:
        print("no installer (makensis is not installed)")
        return 0
    installer = os.path.join(work, installers[0])
    kind = run("x86_64-w64-mingw32-objdump", "-f", installer).stdout.decode()
    if "pei-x86-64" not in kind:
        fail(f"the installer is not a 64-bit program: {kind.strip()}")
    target = os.path.join(work, "installed")
    installed = run(wine_run, wine64, prefix, installer, "/S",
                    "/D=Z:" + target.replace("/", "\\"), stdin=subprocess.DEVNULL)
    if installed.returncode != 0:
        fail(f"the silent installation failed: {installed.stdout.decode()}")
    present = set(os.listdir(target)) if os.path.isdir(target) else set()
    if not set(programs) <= present or "ZOzoz.ini" in present:
        fail(f"the installation holds {sorted(present)}")
    check_programs(target, programs)
    print(f"ok: {installers[0]} installs {sorted(present)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
