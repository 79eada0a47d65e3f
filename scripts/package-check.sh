#!/usr/bin/env bash
# Builds the Debian package in a configured and built build folder, checks its control data and
# contents, unpacks it into a scratch root and runs what was unpacked: the monitor's diagnostic
# mode and one start of the overlay (which must find the unpacked monitor beside itself), both on
# a private desktop.
#
#   scripts/package-check.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ $# -ne 1 || ! -f "$1/CMakeCache.txt" ]]; then
    echo "usage: $0 BUILD_DIR  (a configured and built build folder)" >&2
    exit 2
fi
build="$(cd "$1" && pwd)"

fail() { echo "package-check: $*" >&2; exit 1; }

rm -f "$build"/dorvan-typing-monitor_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
deb=$(ls "$build"/dorvan-typing-monitor_*.deb)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "package: $(basename "$deb")"

[[ "$(dpkg-deb -f "$deb" Package)" == dorvan-typing-monitor ]] || fail "wrong package name"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "version is not the project's ($version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for library in libc6 libstdc++6 libxcb1 libxkbcommon0 libglib2.0-0 libgtk-3-0 libcairo2; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library"
done
# Every dependency is met on this machine, version constraints included.
/usr/bin/python3 - "$depends" <<'PY' || fail "a dependency is not met here"
import re, subprocess, sys
for clause in sys.argv[1].split(","):
    met = False
    for alternative in clause.split("|"):
        match = re.match(r"\s*([^\s(]+)\s*(?:\(\s*([<>=]+)\s*([^)\s]+)\s*\))?", alternative)
        name, relation, wanted = match.groups()
        query = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", name],
                               capture_output=True, text=True)
        words = query.stdout.split()
        if query.returncode != 0 or words[:3] != ["install", "ok", "installed"]:
            continue
        if relation is None:
            met = True
        else:
            operator = {">=": "ge", "<=": "le", "=": "eq", ">>": "gt", "<<": "lt"}[relation]
            met = subprocess.run(["dpkg", "--compare-versions", words[3], operator, wanted]).returncode == 0
        if met:
            break
    if not met:
        sys.exit("not met: " + clause.strip())
PY

scratch=$(mktemp -d "${TMPDIR:-/tmp}/package-root.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for file in usr/bin/DorvanTypingMonitor usr/bin/DorvanTypingOverlay \
    usr/share/dorvan-typing-monitor/protocol/messages.schema.json \
    usr/share/doc/dorvan-typing-monitor/README.md \
    usr/share/applications/dorvan-typing-overlay.desktop; do
    [[ -e "$scratch/$file" ]] || fail "missing $file"
done

# The desktop runs its command in the background, with no standard input: the script goes in a file.
cat >"$scratch/run-installed.py" <<'PY'
import json, os, signal, subprocess, sys, time
prefix = sys.argv[1]
monitor = os.path.join(prefix, "bin", "DorvanTypingMonitor")
overlay = os.path.join(prefix, "bin", "DorvanTypingOverlay")

report = json.loads(subprocess.run([monitor, "--diagnose"], capture_output=True, check=True,
                                   timeout=60).stdout)
assert report["inputMonitoring"] and report["layout"]["labels"], report
print("installed --diagnose: layout %s, %d captions" % (report["layout"]["id"],
                                                       len(report["layout"]["labels"])))

started = subprocess.Popen([overlay, "--report-frames"], stdout=subprocess.PIPE)
first = json.loads(started.stdout.readline())
assert first == {"frame": {"shown": False}}, first
children = subprocess.run(["ps", "-o", "pid=", "--ppid", str(started.pid)], capture_output=True,
                          text=True).stdout.split()
assert len(children) == 1, children
assert os.readlink("/proc/%s/exe" % children[0]) == os.path.realpath(monitor)
started.send_signal(signal.SIGTERM)
assert started.wait(timeout=20) == 0
print("installed overlay: started the installed monitor beside it, ended in order")
PY
"$root/scripts/desktop/private-desktop.sh" /usr/bin/python3 "$scratch/run-installed.py" "$scratch/usr"
echo "package-check: passed"
