# What the build scripts (scripts/build_windows.sh, scripts/build_web.sh,
# scripts/release.sh) share, sourced by them first. Before calling
# installMissingCommands the sourcing script sets commands (the commands it
# needs) and packagesOf (each command's packages), and may define hasCommand
# anew for commands found off the PATH.

# Ends the script with its name and the line.
fail() {
    echo "$(basename "$0" .sh): $*" >&2
    exit 1
}

# Sets install from the script's arguments, [--no-install]: 1 installs what
# is missing, 0 only names it. Anything else ends the script with its usage.
readInstallOption() {
    install=1
    if [[ ${1:-} == --no-install ]]; then
        install=0
        shift
    fi
    if (($#)); then
        echo "usage: scripts/$(basename "$0") [--no-install]" >&2
        exit 2
    fi
}

hasCommand() {
    command -v "$1" >/dev/null 2>&1
}

# Installs the Debian packages of every missing command, in one apt-get call
# (with the packages they recommend), or fails naming them.
installMissingCommands() {
    local missing=() name package
    for name in "${commands[@]}"; do
        hasCommand "$name" && continue
        for package in ${packagesOf[$name]}; do
            [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
        done
    done
    ((${#missing[@]})) || return 0
    ((install)) || fail "missing packages (--no-install given): ${missing[*]}"
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || fail "these packages are missing and installing them needs root: ${missing[*]}"
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq || fail "apt-get update failed"
    "${sudo[@]}" apt-get install -y -qq "${missing[@]}" || fail "installing ${missing[*]} failed"
    for name in "${commands[@]}"; do
        hasCommand "$name" || fail "$name is still missing after the install"
    done
}

# Sets jobs to ninja's -j from MIRELDA_BUILD_JOBS (empty: ninja's default).
readBuildJobs() {
    jobs=()
    [[ -n ${MIRELDA_BUILD_JOBS:-} ]] || return 0
    [[ $MIRELDA_BUILD_JOBS =~ ^[1-9][0-9]*$ ]] ||
        fail "MIRELDA_BUILD_JOBS: expected a number of jobs, got \"$MIRELDA_BUILD_JOBS\""
    jobs=(-j "$MIRELDA_BUILD_JOBS")
}

# Builds the build-time tools for this machine into the folder $1: a cross
# build cannot run the tools it builds.
buildHostTools() {
    echo "$(basename "$0" .sh): the build-time tools for this machine ($1)"
    cmake -S . -B "$1" -G Ninja -DMIRELDA_TOOLS_ONLY=ON >/dev/null ||
        fail "configuring the build-time tools failed (cmake, above)"
    ninja -C "$1" "${jobs[@]}" || fail "building the build-time tools failed (ninja, above)"
}
