# Sourced by the script checks: `check NAME WHY COMMAND...` runs COMMAND and prints "  ok NAME"
# or "  FAIL NAME: WHY", the lines scripts/test.sh counts; $failed turns 1 at the first failure.
# $work is a scratch folder, removed on exit.
failed=0

check() {  # NAME WHY COMMAND...
  local name=$1 why=$2
  shift 2
  if "$@"; then
    echo "  ok $name"
  else
    echo "  FAIL $name: $why"
    failed=1
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
