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

# start_script_test PROGRAM: the program under test as $bin, and a scratch
# directory as $work, made the current one and removed at the end.
start_script_test() {
    bin=$(realpath "$1")
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cd "$work" || exit 1
}

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds
# (true) or SECONDS have passed (false).
wait_until() {
    local tries=$(($1 * 10))
    shift
    while ((tries-- > 0)); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}
