# Sourced by the script tests: check DESCRIPTION COMMAND... runs the command
# and, when it fails, prints the description and marks the script failed.
fail=0
check() {
    local what="$1"
    shift
    if ! "$@"; then
        echo "FAIL: $what"
        fail=1
    fi
}
