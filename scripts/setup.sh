#!/usr/bin/env bash
# Prepares a fresh Debian machine: the packages of scripts/packages.txt and a registered .NET release.
# Sourced by run.sh and test.sh; safe to run again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/packages.txt")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "setup: missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# The bridge reads the installed .NET release from the registry, as a .NET installer leaves it.
# Mono 6.8 offers the 4.7.2 API set, whose release value is 461808. Where the machine's store
# cannot be written, the project keeps a store of its own and points MONO_REGISTRY_PATH at it.
release_key='software/microsoft/net framework setup/ndp/v4/full'
write_release() {
  mkdir -p "$1/LocalMachine/$release_key" 2>/dev/null || return 1
  printf '<values>\n  <value name="Release" type="int">461808</value>\n</values>\n' \
    >"$1/LocalMachine/$release_key/values.xml" 2>/dev/null
}
store=${MONO_REGISTRY_PATH:-/etc/mono/registry}
if ! grep -qs 'name="Release"' "$store/LocalMachine/$release_key/values.xml"; then
  if ! write_release "$store"; then
    store="$root/.registry"
    write_release "$store"
  fi
fi
export MONO_REGISTRY_PATH="$store"

# Debian's core library package compiles mscorlib ahead of time when it is configured, but only where
# as and ld were there already; otherwise every process JIT-compiles the core library at start.
aot_image=/usr/lib/mono/aot-cache/$(mono --version | sed -n 's/.*Architecture: *\([a-z0-9_]*\).*/\1/p')/mscorlib.dll.so
if [ ! -e "$aot_image" ] && [ "$(id -u)" -eq 0 ]; then
  echo "setup: compiling mscorlib ahead of time"
  dpkg-reconfigure libmono-corlib4.5-cil >/dev/null 2>&1 || true
fi
