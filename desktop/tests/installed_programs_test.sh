#!/usr/bin/env bash
# Installs the build into a temporary prefix, makes it read-only and starts each installed program
# offscreen as a user who cannot write there; each must come up and end cleanly when asked to.
#   installed_programs_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/trazo-installed.XXXXXX)
prefix=$work/usr

# The install writes its list of files over the build's install_manifest.txt, the record of the user's
# own install that uninstalls it: the record is put back as it was.
manifest=$build/install_manifest.txt
kept_manifest=$work/install_manifest.txt
[ ! -f "$manifest" ] || cp -p "$manifest" "$kept_manifest"
cleanup() {
  if [ -f "$kept_manifest" ]; then
    cp -p "$kept_manifest" "$manifest"
  else
    rm -f "$manifest"
  fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Exactly the programs, their desktop entries and icons: no tests, no tools, no checker.
expected="bin/Hirvo
bin/Mendo
bin/Pelko
bin/Tavik
share/applications/trazo-hirvo.desktop
share/applications/trazo-mendo.desktop
share/applications/trazo-pelko.desktop
share/applications/trazo-tavik.desktop
share/icons/hicolor/scalable/apps/trazo-hirvo.svg
share/icons/hicolor/scalable/apps/trazo-mendo.svg
share/icons/hicolor/scalable/apps/trazo-pelko.svg
share/icons/hicolor/scalable/apps/trazo-tavik.svg"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "installed files differ:"$'\n'"$installed"

for entry in "$prefix"/share/applications/*.desktop; do
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
  fi
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || fail "$entry starts $exec_name, which is not installed"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$entry has no icon $icon"
  grep -q '^Comment=..' "$entry" || fail "$entry has no comment"
  grep -Eq '^Categories=.*(Office|Utility|Network);' "$entry" || fail "$entry has no main category"
done

# Root writes anywhere whatever the modes say, so the programs run as nobody when we are root.
chmod -R a-w,a+rX "$prefix"
chmod 755 "$work"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
home=$work/home
mkdir -p "$home/runtime" "$home/tmp" "$home/config" "$home/cwd"
chmod 700 "$home/runtime"
[ ${#run_as[@]} -eq 0 ] || chown -R nobody:nogroup "$home"

before=$(cd "$prefix" && find . | sort)

# Whether the process has taken SIGTERM into its own hands: its application object is up.
handles_term() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (0x$mask >> 14) & 1 ))
}

for program in Mendo Pelko Hirvo Tavik; do
  log=$work/$program.log
  (cd "$home/cwd" && exec env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
      XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen \
      QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox" QT_LOGGING_RULES="qt.webenginecontext.info=false" \
      "${run_as[@]}" "$prefix/bin/$program") >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    handles_term "$pid" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  handles_term "$pid" || { cat "$log" >&2; fail "$program did not start"; }
  kill -TERM "$pid"
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "$program did not end when asked to"
  fi
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "$program ended with status $status"; }
  echo "$program started and ended cleanly"
done

after=$(cd "$prefix" && find . | sort)
[ "$before" = "$after" ] || fail "a program wrote into the installation"
