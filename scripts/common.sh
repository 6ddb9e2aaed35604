# Shared by the scripts: the repository root, the runtime folder for Qt, and one build configuration.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"

# configure_and_build <build-dir> <cmake options...> -- <targets...>
configure_and_build() {
  local dir="$1"; shift
  local options=() targets=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do options+=("$1"); shift; done
  [[ "${1:-}" == "--" ]] && shift
  targets=("$@")
  cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" >/dev/null
  if [[ ${#targets[@]} -gt 0 ]]; then
    cmake --build "$dir" --target "${targets[@]}"
  else
    cmake --build "$dir"
  fi
}
