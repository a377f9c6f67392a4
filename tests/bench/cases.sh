# Sourced by the tests of the test bench's tools: failures counted in status, and one answer of a
# tool checked against its row of a table of cases.
status=0
fail() { echo "FAIL: $*"; status=1; }

# expect_answer WHAT WANT GOT TEXT FILE: the tool exited WANT ("any": whatever) and its output, in
# FILE, holds TEXT ("!TEXT": does not).
expect_answer() {
  local what="$1" want="$2" got="$3" text="$4" file="$5"
  [ "$want" = any ] || [ "$got" = "$want" ] || fail "$what: exit $got, expected $want ($(cat "$file"))"
  if [ "${text#!}" != "$text" ]; then
    ! grep -qF -- "${text#!}" "$file" || fail "$what: '${text#!}' in: $(cat "$file")"
  else
    grep -qF -- "$text" "$file" || fail "$what: no '$text' in: $(cat "$file")"
  fi
}

# run_cases TOOL ROW...: runs TOOL once per row "want|text|arguments" (the arguments split at
# spaces) in the current folder, its output and errors in out.txt, and checks each answer.
run_cases() {
  local tool="$1" row want text args
  shift
  for row in "$@"; do
    IFS='|' read -r want text args <<< "$row"
    # shellcheck disable=SC2086
    "$tool" $args > out.txt 2>&1 < /dev/null
    expect_answer "'$args'" "$want" "$?" "$text" out.txt
  done
}
