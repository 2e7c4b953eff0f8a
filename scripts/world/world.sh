#!/usr/bin/env bash
# Starts the stand-in online world on free loopback ports: the online service
# (https_server.py with online_service.py), the public match relay
# (QuarrionStandInRelay) and, when the program is there, one stand-in match
# with bots (QuarrionStandInServer), which the service lists as one that
# asks for a join ticket and which redeems its players' tickets there, and
# which offers the spectator team.
#
#   world.sh run   FOLDER PROGRAMS [--http] [--steam] [--no-match] -- COMMAND [ARGUMENT...]
#       runs COMMAND with the world's variables set, its output in
#       FOLDER/world/client.log, and stops the world when it ends (also on
#       Ctrl-C, a signal, or a crash); exits with COMMAND's status.
#   world.sh start FOLDER PROGRAMS [--http] [--steam] [--no-match]
#       prints "world KEY=VALUE" for each variable and then "world ready",
#       and keeps the world up until its standard input closes or it gets
#       SIGTERM or SIGINT (the tests' way).
#
# PROGRAMS is the folder holding QuarrionStandInRelay (and
# QuarrionStandInServer); FOLDER/QuarrionStandInServer is used first. The
# service speaks HTTPS with a certificate authority made for this run
# (FOLDER/world/tls/ca.pem, handed to the client as QUARRION_CA_FILE) unless
# --http asks for plain loopback HTTP. --steam writes the setup of the
# stand-in Steam library (bin/stand-in-steam/libsteam_api.so, which the caller
# lays beside the client) in FOLDER/world/steam.txt: the player, two friends,
# one of them playing in the listed match, the overlay on and a Workshop
# install folder (FOLDER/world/steam-workshop), and FOLDER/world/steam-bryn.txt,
# the setup of a second client playing as the friend Bryn Tal; the clients
# meet in FOLDER/world/steam-peers. --no-match leaves the listed match out,
# for a caller that plays none (no server is listed then). Logs:
# FOLDER/world/service.log (one JSON line per request, without bodies or
# credentials), relay.log, match/.
# The terminal shows one line per service started.
#
# Variables: ZHQ_EMBERLINE_API_BASE, QUARRION_SCORE_SERVICE_ORIGIN and
# QUARRION_BLOB_STORE_ORIGIN (the service), QUARRION_CA_FILE (HTTPS only),
# QUARRION_WORLD_MATCH (HOST:PORT of the listed match, when one runs),
# QUARRION_STAND_IN_STEAM (--steam only: the setup file).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() {
  echo "usage: world.sh run FOLDER PROGRAMS [--http] [--steam] [--no-match] -- COMMAND... | start FOLDER PROGRAMS [--http] [--steam] [--no-match]" >&2
  exit 2
}
[[ $# -ge 3 ]] || usage
verb="$1" folder="$2" programs="$3"
shift 3
scheme=https
steam=0
listed_match=1
while [[ "${1:-}" == "--http" || "${1:-}" == "--steam" || "${1:-}" == "--no-match" ]]; do
  [[ "$1" == "--http" ]] && scheme=http
  [[ "$1" == "--steam" ]] && steam=1
  [[ "$1" == "--no-match" ]] && listed_match=0
  shift
done
case "$verb" in
  run) [[ "${1:-}" == "--" && $# -ge 2 ]] || usage; shift ;;
  start) [[ $# -eq 0 ]] || usage ;;
  *) usage ;;
esac

world="$folder/world"
rm -rf -- "$world"
mkdir -p -- "$world/match"
chmod 700 "$world"

# Every process started here, stopped on the way out whatever the reason.
# The match's and the service's lifelines are the pipes this script holds
# open on descriptors 7 and 8 (a SIGKILL leaves no trap to run): every child
# is started without them, so that they end with the script.
pids=()
stop_world() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
trap stop_world EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits until FILE has a line starting with WORD and prints the rest of it.
wait_for_line() {
  local file="$1" word="$2" pid="$3" line
  for _ in $(seq 600); do
    line="$(grep -m1 "^$word " "$file" 2>/dev/null || true)"
    if [[ -n "$line" ]]; then
      echo "${line#"$word "}"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

free_udp_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The relay, under a secret it shares with the service only.
umask 077
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$world/relay.secret"
umask 022
"$programs/QuarrionStandInRelay" --secret-file "$world/relay.secret" \
  > "$world/relay.log" 2>&1 < /dev/null &
pids+=($!)
relay_port="$(wait_for_line "$world/relay.log" ready "$!")" || {
  echo "world: the relay did not start (see $world/relay.log)" >&2
  exit 1
}
echo "world: relay on 127.0.0.1, control UDP $relay_port (log: $world/relay.log)"

echo "[]" > "$world/servers.json"
# The online service. Its standard input is a pipe too.
service_options=(--servers "$world/servers.json" --relay "$relay_port" "$world/relay.secret")
if [[ "$scheme" == https ]]; then
  mkdir -p "$world/tls"
  service_options+=(--tls "$world/tls")
fi
mkfifo "$world/service.control"
python3 "$here/https_server.py" --lifeline "${service_options[@]}" \
  "$here/service_routes.json" "$world/service.log" \
  < "$world/service.control" > "$world/service.out" 2> "$world/service.err" &
pids+=($!)
exec 8> "$world/service.control"
service_port="$(wait_for_line "$world/service.out" ready "$!")" || {
  echo "world: the online service did not start (see $world/service.err)" >&2
  exit 1
}
origin="$scheme://127.0.0.1:$service_port"
echo "world: online service at $origin (log: $world/service.log)"

# The stand-in match with bots, when the program exists. Its standard input
# is a pipe this script holds open: it ends when the script does.
server="$folder/QuarrionStandInServer"
[[ -x "$server" ]] || server="$programs/QuarrionStandInServer"
match=""
if [[ "$listed_match" == 0 ]]; then
  echo "world: no listed match, as asked"
elif [[ -x "$server" ]]; then
  match_port="$(free_udp_port)"
  bots=4
  # The maps of the server bundle beside the client, else the match's own
  # folder's maps/. It plays a stock map (the fixture bundle has the training
  # map under every stock name), which quick play's playlists offer.
  map="AncientEgypt"
  maps="$world/match/maps"
  [[ -d "$folder/server/maps" ]] && maps="$folder/server/maps"
  maps="${maps//\\/\\\\}"
  maps="${maps//\"/\\\"}"
  # The service trusts the world's own authority; the match redeems its
  # players' join tickets there under its listed identifier.
  ca_file=""
  [[ "$scheme" == https ]] && ca_file="$world/tls/ca.pem"
  ca_file="${ca_file//\\/\\\\}"
  ca_file="${ca_file//\"/\\\"}"
  # Its key for redeeming them, which only this match and the service know.
  server_key="$(python3 -c 'import hashlib, hmac, sys
print(hmac.new(sys.stdin.buffer.read().strip(), b"match server key\0" + sys.argv[1].encode(),
               hashlib.sha256).hexdigest())' "zhq://127.0.0.1:$match_port" < "$world/relay.secret")"
  # The keys the client writes for a match it hosts, and the bot count;
  # owner-only, as the client writes that file too.
  umask 077
  cat > "$world/match/config.toml" <<EOF
bots = $bots

[server]
name = "Stand-in match"
port = $match_port
bind_address = "127.0.0.1"
max_players = 16
tick_rate = 60

[network]
max_connections = 16
timeout_ms = 10000

[world]
maps_path = "$maps"

[game]
default_mode = "tdm"
default_map = "$map"
bot_count = $bots
movement_authority = "server"
map_sync_mode = "full"

[game_rules]
RULE_ENABLE_SPECTATORS = "ON"

[lobby]
map_rotation = ["$map"]
match_length_minutes = 30
end_screen_seconds = 12.0

[bots]
enabled = true
population_mode = "fixed"
fill_target = $bots
max_bots = $bots
reserve_human_slots = 1
difficulty = "normal"
worker = "process"

[steam]
enabled = false
public = false
require_registration = false

[emberline]
enabled = true
require_identity = false
api_base = "$origin"
ca_file = "$ca_file"
server_id = "zhq://127.0.0.1:$match_port"
server_key = "$server_key"

[plugins]
enabled = false

[logging]
level = "INFO"
file = "match.log"
console = false
packet_trace = false
EOF
  umask 022
  mkfifo "$world/match/control"
  (cd "$world/match" && ZHQ_NATIVE_HOST_STATUS="$world/match/host-status.json" \
     exec "$server" --config config.toml --control-stdin \
     < control > server.log 2>&1 8>&-) &
  pids+=($!)
  exec 7> "$world/match/control"
  for _ in $(seq 200); do
    grep -q '"ready"' "$world/match/host-status.json" 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q '"ready"' "$world/match/host-status.json" 2>/dev/null; then
    match="127.0.0.1:$match_port"
    # A player signed in through Steam holds no service session and so no
    # join ticket: with --steam the listed match lets players in without one
    # (they play under "Player N", without their cosmetics).
    tags='"identity=ticket-v1"'
    [[ "$steam" == 1 ]] && tags=''
    printf '[{"ip": "127.0.0.1", "port": %s, "identifier": "zhq://127.0.0.1:%s", "name": "Stand-in match", "map": "%s", "mode_tla": "tdm", "players": %s, "max_players": 16, "region": "europe", "tags": [%s]}]\n' \
      "$match_port" "$match_port" "$map" "$bots" "$tags" > "$world/servers.json"
    echo "world: stand-in match on UDP $match_port with $bots bots (log: $world/match/server.log)"
  else
    echo "world: the stand-in match did not become ready (see $world/match/server.log)" >&2
  fi
else
  echo "world: no QuarrionStandInServer, so no match is listed"
fi

export ZHQ_EMBERLINE_API_BASE="$origin"
export QUARRION_SCORE_SERVICE_ORIGIN="$origin"
export QUARRION_BLOB_STORE_ORIGIN="$origin"
variables=(ZHQ_EMBERLINE_API_BASE QUARRION_SCORE_SERVICE_ORIGIN QUARRION_BLOB_STORE_ORIGIN)
if [[ "$scheme" == https ]]; then
  export QUARRION_CA_FILE="$world/tls/ca.pem"
  variables+=(QUARRION_CA_FILE)
fi
if [[ -n "$match" ]]; then
  export QUARRION_WORLD_MATCH="$match"
  variables+=(QUARRION_WORLD_MATCH)
fi
if [[ "$steam" == 1 ]]; then
  mkdir -p "$world/steam-workshop" "$world/steam-peers"
  {
    printf 'user\t76561197960287930\tStand-in Player\n'
    if [[ -n "$match" ]]; then
      printf 'friend\t76561198000000101\tAsh Wren\tPlaying Stand-in match\t+connect %s\n' "$match"
    else
      printf 'friend\t76561198000000101\tAsh Wren\tOnline\t\n'
    fi
    printf 'friend\t76561198000000102\tBryn Tal\tOnline\t\n'
    printf 'overlay\ton\n'
    printf 'workshop\t%s\n' "$world/steam-workshop"
    printf 'peers\t%s\n' "$world/steam-peers"
  } > "$world/steam.txt"
  # A second client started with QUARRION_STAND_IN_STEAM naming this file
  # plays as Bryn Tal; the two meet in the peers folder, where each sees the
  # other's presence and joins the other's Steam-hosted match.
  {
    printf 'user\t76561198000000102\tBryn Tal\n'
    printf 'friend\t76561197960287930\tStand-in Player\tOnline\t\n'
    printf 'overlay\ton\n'
    printf 'peers\t%s\n' "$world/steam-peers"
  } > "$world/steam-bryn.txt"
  export QUARRION_STAND_IN_STEAM="$world/steam.txt"
  variables+=(QUARRION_STAND_IN_STEAM)
  echo "world: stand-in Steam with two friends (setup: $world/steam.txt)"
fi

if [[ "$verb" == start ]]; then
  for name in "${variables[@]}"; do echo "world $name=${!name}"; done
  echo "world ready"
  # Until the caller closes our standard input (a signal ends the wait too).
  # (a background command reads /dev/null unless told otherwise).
  exec 9<&0
  cat <&9 > /dev/null 7>&- 8>&- &
  pids+=($!)
  wait "$!" || true
  exit 0
fi

# The client gets SIGTERM when this script ends, however it ends.
status=0
orphan_guard=()
command -v setpriv > /dev/null && orphan_guard=(setpriv --pdeathsig TERM --)
"${orphan_guard[@]}" "$@" > "$world/client.log" 2>&1 7>&- 8>&- &
client=$!
pids=("$client" "${pids[@]}")
wait "$client" || status=$?
echo "world: the client ended with status $status (log: $world/client.log)"
exit "$status"
