#!/bin/sh
# sornel-cli's text commands: decode prints the text, read-text-file the
# TextFile JSON, existing-files the kept paths; failures go to stderr, exit 1.
set -eu
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '\304\343\272\303\n' >"$dir/gbk.txt"
[ "$("$cli" decode "$dir/gbk.txt")" = "你好" ] || fail "decode of GBK"

printf '\357\273\277abc' >"$dir/第一卷.txt"
out=$("$cli" read-text-file "$dir/第一卷.txt")
[ "$out" = "{\"path\":\"$dir/第一卷.txt\",\"name\":\"第一卷.txt\",\"text\":\"abc\"}" ] || fail "read-text-file: $out"

out=$("$cli" existing-files "$dir/第一卷.txt" "$dir" "$dir/missing" "$dir/gbk.txt")
[ "$out" = "[\"$dir/第一卷.txt\",\"$dir/gbk.txt\"]" ] || fail "existing-files: $out"

if err=$("$cli" read-text-file "$dir" 2>&1 >/dev/null); then fail "a directory was read"; fi
[ "$err" = "所选路径不是文件。" ] || fail "directory message: $err"
echo "text_cli: all passed"
