#!/usr/bin/env bash
# Installs the board server's .deb on this machine (with the game's package of the same version,
# from beside it, when that is not installed) and checks the installed server:
#   tools/check_board_package.sh build-package/zentrix-board_0.1.0_amd64.deb
# Its files are where they belong and nothing else is in it, its unit passes systemd-analyze
# verify (where there is one), and the installed server, started by hand (no systemd here) from
# a fresh folder away from the source tree with ZENTRIX_ASSETS unset, answers /v1/health and
# verifies a run recorded with the installed game. Needs root (or sudo) and python3.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: tools/check_board_package.sh PACKAGE.deb" >&2; exit 2; }
deb="$1"
case "$deb" in /* | ./*) ;; *) deb="./$deb" ;; esac  # apt takes a path, not a package name
[ -f "$deb" ] || { echo "check: no such package $deb" >&2; exit 2; }
source_tree="$(cd "$(dirname "$0")/.." && pwd)"

fail() {
    echo "check: $*" >&2
    exit 1
}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
version="$(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
grep -qE "(^|, )zentrix \(= $version\)(,|$)" <<<"$depends" || fail "it does not depend on zentrix (= $version): $depends"
installing=("$deb")
if [ "$(dpkg-query -W -f='${Status} ${Version}' zentrix 2>/dev/null)" != "install ok installed $version" ]; then
    game="$(dirname "$deb")/zentrix_${version}_$(dpkg-deb -f "$deb" Architecture).deb"
    [ -f "$game" ] || fail "the game's package $version is neither installed nor beside it ($game)"
    installing+=("$game")
fi
echo "== installing ${installing[*]}"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --reinstall "${installing[@]}" >/dev/null

echo "== its files"
listed="$(dpkg -L zentrix-board)"
unit=/usr/lib/systemd/system/zentrix-board.service
for f in /usr/bin/zentrix-board "$unit" /etc/default/zentrix-board; do
    grep -qxF "$f" <<<"$listed" || fail "$f is not in the package"
    [ -s "$f" ] || fail "$f is missing or empty"
done
[ -x /usr/bin/zentrix-board ] || fail "/usr/bin/zentrix-board cannot be run"
if grep -vE '^/(\.|etc|etc/default|usr|usr/bin|usr/lib|usr/lib/systemd|usr/lib/systemd/system|usr/share|usr/share/doc)$|^/(etc/default/zentrix-board|usr/bin/zentrix-board|usr/lib/systemd/system/zentrix-board\.service|usr/share/doc/zentrix-board(/.*)?)$' <<<"$listed"; then
    fail "the package holds more than the server (above)"
fi
grep -qxF /etc/default/zentrix-board <<<"$(dpkg-query -W -f='${Conffiles}' zentrix-board | awk '{print $1}')" ||
    fail "/etc/default/zentrix-board is not a conffile (an upgrade would overwrite the admin's options)"
for option in DynamicUser=yes StateDirectory=zentrix-board NoNewPrivileges=yes ProtectSystem=strict \
              ProtectHome=yes PrivateTmp=yes EnvironmentFile=-/etc/default/zentrix-board; do
    grep -qxF "$option" "$unit" || fail "the unit lacks $option"
done
grep -qE '^ZENTRIX_BOARD_DB=sqlite:/var/lib/zentrix-board/' /etc/default/zentrix-board ||
    fail "the default database is not in the service's state folder"
if command -v systemd-analyze >/dev/null; then
    echo "== systemd-analyze verify"
    # It warns of a key it does not know or a value it cannot read, and goes on: any word
    # from it fails the check.
    out="$(systemd-analyze verify "$unit" 2>&1)" || { echo "$out"; fail "systemd-analyze verify failed"; }
    [ -z "$out" ] || { echo "$out"; fail "systemd-analyze verify complains of the unit"; }
else
    echo "(no systemd-analyze here: the unit is not verified)"
fi

echo "== the installed server, verifying a run"
tmp="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
# As check_package.sh does: where the machine allows it, the source tree's assets are hidden
# behind an empty folder, so that the server can only play with the installed game's.
hide="mount -t tmpfs -o ro,size=4k zentrix-hidden \"\$0\" && exec \"\$@\""
hidden=(unshare --mount --propagation private sh -c "$hide" "$source_tree/assets")
run=()
if [ "$(id -u)" -eq 0 ] && [ -d "$source_tree/assets" ] && "${hidden[@]}" true 2>/dev/null; then
    run=("${hidden[@]}")
else
    echo "(the source tree's assets could not be hidden here: the server runs beside them)"
fi
(cd "$tmp" && unset ZENTRIX_ASSETS && exec "${run[@]}" /usr/bin/zentrix-board --listen 127.0.0.1:0 \
    --db "sqlite:$tmp/board.db" --verifiers 1 2>"$tmp/server.log") &
server=$!
# It says where it serves on one line of stderr; the bound only stops a hang.
port=""
for _ in $(seq 1 300); do
    port="$(sed -nE 's/^zentrix-board: serving on 127\.0\.0\.1:([0-9]+) .*/\1/p' "$tmp/server.log")"
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$tmp/server.log"; fail "the server ended at start"; }
    sleep 0.1
done
[ -n "$port" ] || { cat "$tmp/server.log"; fail "the server did not say where it serves"; }
(cd "$tmp" && unset ZENTRIX_ASSETS && "${run[@]}" python3 - "$port" "$tmp" <<'PY') || { cat "$tmp/server.log"; fail "the server did not verify the run"; }
import json, subprocess, sys, time, urllib.request

port, tmp = sys.argv[1], sys.argv[2]
base = f"http://127.0.0.1:{port}"

def call(method, path, body=None, key=None, raw=None):
    data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
    req = urllib.request.Request(base + path, data=data, method=method)
    req.add_header("Content-Type", "application/json")
    if key:
        req.add_header("Authorization", "Bearer " + key)
    with urllib.request.urlopen(req, timeout=30) as r:
        return r.status, json.loads(r.read())

status, health = call("GET", "/v1/health")
assert status == 200 and health["ok"] is True and health["db"] == "sqlite", health
print("health:", health)
status, player = call("POST", "/v1/players", {"name": "CHECK"})
assert status == 201, player
status, ticket = call("POST", "/v1/tickets", key=player["key"])
assert status == 201, ticket
record = f"{tmp}/run.rec"
subprocess.run(["/usr/games/zentrix", "--headless", "--room", "room_NIVEL", "--seed", str(ticket["seed"]),
                "--frames", "6000", "--record", record, "--data-dir", f"{tmp}/data"], check=True)
status, run = call("POST", "/v1/runs", {"ticket": ticket["ticket"], "record": open(record).read()}, key=player["key"])
assert status == 202, run
for _ in range(600):  # the bound only stops a hang
    status, verdict = call("GET", f"/v1/runs/{run['run']}")
    if verdict["status"] != "queued":
        break
    time.sleep(0.1)
assert verdict["status"] == "accepted", verdict
print("run", run["run"], "accepted:", verdict)
PY
kill -TERM "$server"
wait "$server" || fail "the server did not end cleanly on SIGTERM"
server=""
grep -q '^zentrix-board: stopped$' "$tmp/server.log" || { cat "$tmp/server.log"; fail "the server did not say it stopped"; }
echo "check: the installed server works"
