#!/usr/bin/env bash
# Checks the rules of the folder pages that no compiler checks, by grep:
# each breach is named as file:line, with the rule it breaks.
#
#   scripts/check-rules.sh          fails on a breach of an enforced rule
#   scripts/check-rules.sh --all    enforces every rule, pending ones too
#   scripts/check-rules.sh --count  prints the breaches of each rule, fails never
#
# A rule named in `pending` is reported but fails nothing until the code
# meets it; then its name comes off the list.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
# The files checked are the ones git tracks.
git rev-parse --is-inside-work-tree >/dev/null || exit 1

pending=()

mode="${1:-}"
if [ "$mode" = "--all" ]; then
  pending=()
fi

# The app's own folders, below the service and above the platform.
app_folders=(kit controls media web accounts courses tasks home shell app)

# Paths under /api/ that tests serve themselves to try the client and the
# server on a path of no endpoint; the endpoint table must never hold one.
made_up_paths=(/api/echo /api/slow /api/quiet /api/big /api/held /api/size /api/open /api/x /api/missing
  /api/user /api/user/info
  /api/test/flush /api/test/screen-request /api/status)

sources() {
  git ls-files -- "${@/%//*.h}" "${@/%//*.cpp}"
}

# Prints "file:line:text" for each line of the files named on stdin that
# matches the Perl regular expression outside a // comment.
scan() {
  local regex="$1"
  xargs -r grep -nHP -- "$regex" | sed -E 's#(^|[[:space:]])//.*$#\1#' | grep -P -- "$regex" || true
}

declare -A text count
order=(hud colours palette-copies api-paths screen-size http-client)
text[hud]="notices and the loading overlay go through KYOutcome or a KYScreenRequest member, never UIViewControllerKYHUD directly (kit/README.md)"
text[colours]="a colour is KYPalette's or a named look constant (constexpr quint32 kName = 0xRRGGBB;), never a literal in code (kit/README.md, controls/README.md)"
text[palette-copies]="a colour of the palette is named as KYPalette's, not declared again (kit/KYPalette.h)"
text[api-paths]="tests name an endpoint's path through api/KYEndpoints.h (KYRequest::path(api::x) or api::x.path), never as a literal (kit/README.md)"
text[screen-size]="screens lay out from their view's bounds, never from the screen's size (kit/README.md)"
text[http-client]="the app calls the service through KYRequest::send; only kit/KYRequest.cpp calls KYHttpClient's request methods (kit/README.md)"

breaches="$(mktemp)"
trap 'rm -f "$breaches"' EXIT

report() {
  local rule="$1"
  local found
  found="$(cat)"
  if [ -n "$found" ]; then
    printf '%s\n' "$found" | sed -E "s#^([^:]+:[0-9]+):[[:space:]]*(.*)\$#\1: [$rule] \2#" >>"$breaches"
  fi
}

# hud: direct calls of UIViewControllerKYHUD, or a name that hides them.
hud_regex='\b\w*HUD::(show|hide|bring)\w*\s*\(|namespace\s+\w+\s*=\s*(::)?UIViewControllerKYHUD\b|using\s+(namespace\s+)?(::)?UIViewControllerKYHUD\b'
sources "${app_folders[@]}" \
  | grep -vxE 'kit/UIViewControllerKYHUD\.(h|cpp)|kit/KYOutcome\.(h|cpp)|kit/KYScreenRequest\.(h|cpp)|kit/KYOverlayHold\.cpp' \
  | scan "$hud_regex" | report hud

# colours: a literal colour anywhere but as the value of a named constant.
colour_regex='\b0x[0-9A-Fa-f]{6}\b|"#[0-9A-Fa-f]{6}"|\b(QColor|qRgba?|colorWithR|Color::rgba?)\s*\(\s*[0-9.]'
named_colour='\s*((static|inline)\s+)*constexpr\s+(quint32|uint32_t|unsigned)\s+k[A-Z]\w*\s*=\s*0x[0-9A-Fa-f]{6}\s*;\s*$'
palette_files='kit/KYPalette\.h|kit/UIColorKYAdditions\.(h|cpp)'
sources "${app_folders[@]}" | grep -vxE "$palette_files" | scan "$colour_regex" \
  | grep -vP "^[^:]+:[0-9]+:$named_colour" | report colours

# palette-copies: a named constant of another file holding a palette colour.
palette_values="$(grep -oP 'constexpr quint32 k\w+ = 0x\K[0-9A-Fa-f]{6}' kit/KYPalette.h | sort -u | paste -sd'|')"
sources "${app_folders[@]}" | grep -vxE "$palette_files" \
  | scan "constexpr\s+(quint32|uint32_t|unsigned)\s+k[A-Z]\w*\s*=\s*0x(?i:$palette_values)\b" | report palette-copies

# api-paths: a path under /api/ in a test, unless it is one of the made-up
# paths above.
table_paths="$(grep -oP '"\K/api/[^"]+' api/KYEndpoints.h)"
for path in "${made_up_paths[@]}"; do
  if printf '%s\n' "$table_paths" | grep -qxF -- "$path"; then
    printf 'scripts/check-rules.sh: %s is an endpoint of api/KYEndpoints.h, not a made-up path\n' "$path" >&2
    exit 1
  fi
done
made_up_regex="$(printf '%s\n' "${made_up_paths[@]}" | sed 's#[./-]#\\&#g' | paste -sd'|')"
api_regex='(?<![\w.])"?/?api/[\w/.-]*'
tests_with_paths="$(sources tests | xargs -r grep -lP "$api_regex" || true)"
bad_lines="$(printf '%s\n' "$tests_with_paths" | grep . | scan "$api_regex" | grep -vP '^[^:]+:[0-9]+:\s*#\s*include\b' \
  | grep -oP "^[^:]+:[0-9]+:|$api_regex" | awk '/:$/ { at = $0; next } { print at $0 }' \
  | sed -E 's#^([^:]+:[0-9]+:)"?/?#\1/#' | grep -vP ":($made_up_regex)\$" | cut -d: -f1,2 | sort -u || true)"
printf '%s\n' "$tests_with_paths" | grep . | scan "$api_regex" \
  | awk -v bad="$bad_lines" 'BEGIN { n = split(bad, list, "\n"); for (i = 1; i <= n; i++) keep[list[i]] = 1 }
      { split($0, part, ":"); if ((part[1] ":" part[2]) in keep) print }' | report api-paths

# screen-size: the screen's metrics in app code, except for the size of the
# pictures asked of the service, which follows the device.
sources "${app_folders[@]}" | grep -vxE 'kit/NSURLKYAdditions\.cpp' \
  | scan '\b(screenWidth|screen)\s*\(\s*\)' | report screen-size

# http-client: KYHttpClient's request methods called from anywhere but
# KYRequest (and the client itself).
client_regex='\bsharedClient\s*\(\s*\)\s*\.\s*(get|post|requestWith\w+)\s*\(|\brequestWith(Method|JSON)\s*\('
client_names='KYHttpClient\s*&\s*\K\w+(?=\s*=\s*KYHttpClient::sharedClient\s*\(\s*\))'
client_files="$(sources "${app_folders[@]}" | grep -vxE 'kit/KYRequest\.cpp|kit/KYHttpClient\.(h|cpp)')"
names="$(printf '%s\n' "$client_files" | xargs -r grep -ohP "$client_names" | sort -u | paste -sd'|' || true)"
if [ -n "$names" ]; then
  client_regex="$client_regex|\\b($names)\\s*\\.\\s*(get|post)\\s*\\("
fi
printf '%s\n' "$client_files" | scan "$client_regex" | report http-client

failed=0
for rule in "${order[@]}"; do
  count[$rule]="$(grep -cF ": [$rule] " "$breaches")"
  is_pending=0
  for name in "${pending[@]}"; do
    if [ "$rule" = "$name" ]; then
      is_pending=1
    fi
  done
  if [ "$mode" = "--count" ]; then
    printf '%-15s %4d\n' "$rule" "${count[$rule]}"
    continue
  fi
  if [ "${count[$rule]}" = 0 ]; then
    continue
  fi
  if [ "$is_pending" = 1 ]; then
    printf '%s: %d breaches, pending (not failing): %s\n' "$rule" "${count[$rule]}" "${text[$rule]}"
    continue
  fi
  printf '%s: %s\n' "$rule" "${text[$rule]}"
  grep -F ": [$rule] " "$breaches" | sed 's#^#  #'
  failed=1
done
if [ "$failed" = 1 ]; then
  exit 1
fi
if [ "$mode" != "--count" ]; then
  echo "every enforced rule holds"
fi
