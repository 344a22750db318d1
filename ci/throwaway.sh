# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# Sourced by the checks of the release command (ci/upstream-release.sh,
# ci/check-apt-repository.sh), after scripts/common.sh: keys made for one run
# alone, and the check of a refusal.

# throwaway_keyring DIR: gpg's home (GNUPGHOME) in DIR, new and empty, so
# that no key of this machine's is seen or changed.
throwaway_keyring() {
    GNUPGHOME=$1
    export GNUPGHOME
    mkdir -m 700 "$GNUPGHOME"
}

# throwaway_keyring_end: stops the agent gpg started for it, which would
# outlive the folder.
throwaway_keyring_end() {
    gpgconf --kill gpg-agent 2>/dev/null || true
}

# throwaway_key USER_ID ALGORITHM EXPIRY: a new signing key in it, with no
# passphrase; prints its fingerprint.
throwaway_key() {
    gpg --batch --passphrase '' --quick-gen-key "$1" "$2" sign "$3" >"$GNUPGHOME/key.log" 2>&1 \
        || fail "no throwaway key $1: $(cat "$GNUPGHOME/key.log")"
    _fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "=$1" 2>/dev/null | awk -F: '/^fpr/ { print $10; exit }')
    [ -n "$_fingerprint" ] || fail "no throwaway key $1 in $GNUPGHOME"
    echo "$_fingerprint"
}

# refused EXPECTED COMMAND...: the command fails with one line on its
# standard error that says EXPECTED (what it had done so far may go to its
# standard output), and what refusal_state prints is the same after it as
# before. The script that sources this defines refusal_state, and says in
# refusal_change what changed when it is not.
refused() {
    _expected=$1
    shift
    _before=$(refusal_state)
    ! _output=$("$@" 2>&1 >/dev/null) || fail "not refused: $*"
    [ "$(echo "$_output" | grep -c .)" -eq 1 ] || fail "$*: refused in more than one line:
$_output"
    case "$_output" in *"$_expected"*) ;; *) fail "$*: refused with '$_output', not '$_expected'" ;; esac
    [ "$(refusal_state)" = "$_before" ] || fail "$*: refused, but ${refusal_change:?}"
    echo "refused: $* -> $_output"
}
