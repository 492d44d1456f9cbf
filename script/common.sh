# Shared by script/run and script/test: installing what is missing and building.
# Sourced, not run.

# Debian packages each use needs.
BUILD_PACKAGES=(cmake make g++ pkg-config libgl-dev libgl1-mesa-dri freeglut3-dev libpng-dev
  libcli11-dev nlohmann-json3-dev)
# glxinfo, for script/run to tell whether the display has an accumulation buffer.
RUN_PACKAGES=(mesa-utils)
# xauth, for xvfb-run: the way to run the benchmark on a machine with no display; the font
# ImageMagick labels docs/make-pictures' maps in.
HEADLESS_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core)
PLOT_PACKAGES=(gnuplot-nox jq python3)
# The tests run script/run and docs/make-pictures too, with what those need.
TEST_PACKAGES=(libgtest-dev libx11-dev libxtst-dev xvfb openbox clang clang-format valgrind dpkg-dev file groff-base
  "${PLOT_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" "${RUN_PACKAGES[@]}")
# script/zink-test's GL: zink, over lavapipe's Vulkan.
ZINK_PACKAGES=(mesa-vulkan-drivers)

say() { printf '%s: %s\n' "${0##*/}" "$*" >&2; }

# The child a script is waiting for (its process group), and the temporary files it made:
# end_common, on every way out, ends the one and removes the others.
CHILD=
TEMPORARY=()

# Runs a command in a session of its own and waits for it in the background, so that a signal
# to the script runs its trap at once, and end_common ends the command with all it started.
run_child() {
  local status=0
  setsid -w "$@" &
  CHILD=$!
  wait "$CHILD" || status=$?
  CHILD=
  return "$status"
}

# Ends `target` (a process id, or minus a process group's), even a stopped one: SIGTERM and
# SIGCONT, up to 5 s to go, then SIGKILL.
end_process() {
  local target=$1
  kill -0 -- "$target" 2>/dev/null || return 0
  kill -TERM -- "$target" 2>/dev/null || true
  kill -CONT -- "$target" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 -- "$target" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "$target" 2>/dev/null || true
}

# Runs an X client for `seconds` at most, as run_child does: a display that has stopped
# answering (a stopped Xvfb) would otherwise hold the script for ever.
x_client() {
  local seconds=$1
  shift
  run_child timeout "$seconds" "$@"
}

# Says every 10 s, while a quiet step runs, how far its log has got: apt's stage (the package
# lists, then packages downloaded, then set up, with the time it has taken, so that a slow
# download is seen to go on), or the build's percentage; nothing when that has not moved.
WATCHER=
watch_log() {  # log, what the step is, apt or build
  (
    last= now= tick=0
    while sleep 1; do
      tick=$((tick + 1))
      [ $((tick % 10)) -eq 0 ] || continue
      case $3 in
        apt) now="$(apt_stage "$1"), $tick s so far" ;;
        build) now=$(grep -o '^\[ *[0-9]*%\]' "$1" 2>/dev/null | tail -n 1 | tr -d '[] ')
               [ -z "$now" ] || now="$now done" ;;
      esac
      [ -z "$now" ] || [ "$now" = "$last" ] || say "$2: $now"
      last=$now
    done
  ) &
  WATCHER=$!
}
# How far apt-get has got, from what it and dpkg said at -q: install_packages marks where the
# install begins, after the package lists.
APT_INSTALLING="apt-get install begins"
apt_stage() {  # log
  local total got set
  grep -qx "$APT_INSTALLING" "$1" 2>/dev/null || { echo "reading the package lists"; return; }
  total=$(grep -o '[0-9]* newly installed' "$1" | head -n 1 | cut -d ' ' -f 1)
  got=$(sed -n "/^$APT_INSTALLING\$/,\$p" "$1" | grep -c '^Get:[0-9]')
  set=$(grep -c '^Setting up ' "$1")
  if [ "$set" -gt 0 ]; then
    echo "$set${total:+ of $total} packages set up"
  elif [ "$got" -gt 0 ]; then
    echo "$got${total:+ of $total} packages downloaded"
  else
    echo "working out what to install"
  fi
}
# Says every 30 s, while ctest runs, how many tests have finished, which has run longest and for
# how long, and how many more run: a long test is otherwise minutes of silence. Read from
# ctest's log, where each test's start and end is a line.
watch_tests() {  # ctest's log
  (
    declare -A since=()
    tick=0
    while sleep 1; do
      tick=$((tick + 1))
      [ $((tick % 2)) -eq 0 ] || continue
      mapfile -t state < <(awk '
        /^ +Start +[0-9]+: / { running[$3] = 1; next }
        /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
          finished++; split($1, of, "/"); total = of[2]; delete running[$4]
          if ($0 ~ /\*\*\*(Failed|Timeout|Exception)/) failed++
        }
        END { print finished + 0, total + 0, failed + 0; for (name in running) print name }
      ' "$1" 2>/dev/null)
      [ ${#state[@]} -gt 0 ] || continue
      declare -A now=()
      for name in "${state[@]:1}"; do
        now[$name]=${since[$name]:-$tick}
      done
      since=()
      for name in "${!now[@]}"; do
        since[$name]=${now[$name]}
      done
      unset now
      [ $((tick % 30)) -eq 0 ] && [ ${#since[@]} -gt 0 ] || continue
      read -r finished total failed <<<"${state[0]}"
      line="$finished${total:+ of $total} tests finished"
      [ "$total" != 0 ] || line="$finished tests finished"
      [ "$failed" = 0 ] || line="$line ($failed failed)"
      mapfile -t longest < <(for name in "${!since[@]}"; do echo "${since[$name]} $name"; done |
        sort -n | head -n 1)
      running=
      for entry in "${longest[@]}"; do
        seconds=$((tick - ${entry%% *}))
        took="$seconds s"
        [ "$seconds" -lt 120 ] || took="$((seconds / 60)) min $((seconds % 60)) s"
        running="$running, ${entry#* } ($took)"
      done
      more=$((${#since[@]} - ${#longest[@]}))
      [ "$more" -eq 0 ] || running="$running and $more more"
      say "testing: $line; running: ${running#, }"
    done
  ) &
  WATCHER=$!
}
# Waited for here, not left to be reaped while the next command runs: bash 5.2 (Debian 13) then
# loses track of that command ("wait_for: No record of process").
stop_watching() {
  if [ -n "$WATCHER" ]; then
    kill "$WATCHER" 2>/dev/null || true
    wait "$WATCHER" 2>/dev/null || true
  fi
  WATCHER=
}

end_common() {
  stop_watching
  [ -z "$CHILD" ] || end_process "-$CHILD"
  CHILD=
  [ ${#TEMPORARY[@]} -eq 0 ] || rm -f "${TEMPORARY[@]}"
}

# Installs whichever of the named Debian packages are missing; nothing when none is, or when
# JITTERSCENE_SKIP_INSTALL=1 says the user has seen to it.
install_packages() {
  local missing=() package
  [ "${JITTERSCENE_SKIP_INSTALL:-}" = 1 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    say "this system has no apt-get; install these packages (Debian names) or their equivalents:"
    say "  $*"
    say "then run again with JITTERSCENE_SKIP_INSTALL=1"
    return 1
  fi
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null 2>&1 || { say "need root or sudo to install: ${missing[*]}"; return 1; }
    sudo=(sudo)
  fi
  local count="${#missing[@]} packages"
  [ ${#missing[@]} -gt 1 ] || count="1 package"
  say "installing $count with apt-get, and what they need (on a bare Debian some 200 to 300 packages, a few minutes): ${missing[*]}"
  # What apt and debconf say (Debian 12: "delaying package configuration, since apt-utils is not
  # installed", on stderr whatever the -q) goes to a log, shown only when it fails; meanwhile
  # watch_log reads from it how far the install has got.
  local log
  log=$(mktemp)
  TEMPORARY+=("$log")
  watch_log "$log" installing apt
  if ! { "${sudo[@]}" apt-get update -q && echo "$APT_INSTALLING" &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
           --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    stop_watching
    cat "$log" >&2
    rm -f "$log"
    say "could not install: ${missing[*]}"
    return 1
  fi
  stop_watching
  rm -f "$log"
}

# Configures and builds `preset` (release: build/), with the tests when their packages are
# there; quiet unless it fails.
build() {
  local preset=$1 log
  log=$(mktemp)
  TEMPORARY+=("$log")
  say "configuring and building the $preset build with $(nproc) jobs (a few minutes the first time)"
  watch_log "$log" "building ($preset)" build
  if ! { run_child cmake --preset "$preset" &&
         run_child cmake --build --preset "$preset" --parallel "$(nproc)"; } >"$log" 2>&1; then
    stop_watching
    cat "$log" >&2
    rm -f "$log"
    say "the $preset build failed"
    return 1
  fi
  stop_watching
  rm -f "$log"
}

# Sets BUILD_DIR to the programs' build: build/, built now, or the one JITTERSCENE_BUILD_DIR
# names, used as it is (the tests run the scripts on the build they test).
build_programs() {
  if [ -n "${JITTERSCENE_BUILD_DIR:-}" ]; then
    BUILD_DIR=$JITTERSCENE_BUILD_DIR
  else
    build release
    BUILD_DIR=build
  fi
}

# Starts a private Xvfb on a free display; sets XVFB_DISPLAY (":N") and XVFB_PID.
start_xvfb() {
  local fifo number=
  fifo=$(mktemp -u) && mkfifo "$fifo" || return 1
  TEMPORARY+=("$fifo")
  # -noreset: else the server resets when its last client leaves and drops whichever connects
  # meanwhile, as the program may just after glxinfo, or the sweep just after the benchmark.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r -t 20 number <"$fifo" || true
  rm -f "$fifo"
  [ -n "$number" ] || { say "Xvfb did not start"; return 1; }
  XVFB_DISPLAY=":$number"
}
