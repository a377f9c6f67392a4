#!/usr/bin/env bash
# A newer lavapipe for the Direct3D 12 tests only. Wine 8's vkd3d 1.6 drops every descriptor
# table on a Vulkan device without VK_EXT_descriptor_indexing, which Debian 12's Mesa 22.3
# lavapipe lacks; bookworm-backports' Mesa has it. Its packages are downloaded with a private
# apt configuration (own sources list, lists and cache; the system's apt set-up is untouched)
# from the Debian archive that the machine's own apt sources name, checked against the digests
# below, and unpacked into a private folder with ICD files that VK_ICD_FILENAMES can name. The
# system's Vulkan driver stays what every other test uses.
#   mesa-backports.sh            download and unpack when missing (run by tools/setup.sh)
#   mesa-backports.sh --icd      print the VK_ICD_FILENAMES value, or nothing when not unpacked
# TARVEX_MESA_BACKPORTS_DIR chooses the folder; it must be empty, missing or this tool's own.
set -euo pipefail

# The one version the tests are known to pass on, and its packages' SHA-256 digests.
version="25.0.7-2~bpo12+1"
declare -A digests=(
  [amd64]=3899f1800424c60a05df5d6913076a526ca8fdbabec43672cd397563d1ca3263
  [i386]=e91eac2b403148fa6cf8034909334b6cf070ace82f56becf99f1b7d891f31d3a
)

dir="${TARVEX_MESA_BACKPORTS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvex/mesa-backports}"
marker="$dir/.tarvex-mesa-backports"
icds="$dir/lvp_icd.x86_64.json:$dir/lvp_icd.i686.json"
fail() { echo "mesa-backports: $*" >&2; exit 1; }

if [ "${1:-}" = --icd ]; then
  [ -f "$dir/ready" ] && [ "$(cat "$dir/ready")" = "$version" ] && echo "$icds"
  exit 0
fi
[ -f "$dir/ready" ] && [ "$(cat "$dir/ready")" = "$version" ] && exit 0

# Only a folder this tool made is ever emptied: the variable could name any folder.
# (A folder of this tool's earlier versions has no marker but its ready file and ICD files.)
if [ -e "$dir" ] && [ ! -f "$marker" ] && ! { [ -f "$dir/ready" ] && [ -f "$dir/lvp_icd.x86_64.json" ]; } &&
  [ -n "$(ls -A "$dir" 2>/dev/null || echo x)" ]; then
  fail "$dir exists and is not this tool's folder (no $(basename "$marker")); choose another TARVEX_MESA_BACKPORTS_DIR"
fi
mkdir -p "$dir"
touch "$marker"
# What this tool puts there, and nothing else.
remove_own() { rm -rf "$dir/apt" "$dir/debs" "$dir/unpacked" "$dir/x86_64" "$dir/i686" "$dir"/lvp_icd.*.json "$dir/ready"; }
remove_own

# The Debian archive of the machine's own apt sources: the first deb source of this release's
# main component (one-line .list files and deb822 .sources files, as apt reads them).
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
[ -n "$codename" ] || fail "cannot tell the Debian release from /etc/os-release"
archive="$(
  shopt -s nullglob
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk -v s="$codename" '$1 == "deb" && $3 == s { for (i = 4; i <= NF; i++) if ($i == "main") { print $2; exit } }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    # One stanza per blank-line-separated paragraph; continuation lines are not used here.
    awk -v s="$codename" 'BEGIN { RS = ""; FS = "\n" }
      { t = u = su = c = ""; off = 0
        for (i = 1; i <= NF; i++) {
          line = $i; sub(/#.*/, "", line)
          if (line ~ /^Types:/) t = " " substr(line, 7) " "
          else if (line ~ /^URIs:/) u = substr(line, 6)
          else if (line ~ /^Suites:/) su = " " substr(line, 8) " "
          else if (line ~ /^Components:/) c = " " substr(line, 12) " "
          else if (line ~ /^Enabled: *no/) off = 1
        }
        gsub(/[ \t]+/, " ", t); gsub(/[ \t]+/, " ", su); gsub(/[ \t]+/, " ", c)
        if (!off && t ~ / deb / && su ~ (" " s " ") && c ~ / main /) { split(u, a, " "); for (k in a) if (a[k] != "") { print a[k]; exit } }
      }' "$f"
  done
)"
archive="$(echo "$archive" | head -n 1)"
[ -n "$archive" ] || fail "no apt source of Debian $codename main in /etc/apt; cannot find the archive for $codename-backports"

apt_dir="$dir/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" \
  "$apt_dir/preferences.d" "$dir/debs"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $codename-backports main" \
  > "$apt_dir/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::Etc::PreferencesParts=$apt_dir/preferences.d" -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache" -o "APT::Architectures::=amd64" -o "APT::Architectures::=i386"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)"
)
apt-get "${apt_options[@]}" -q update >/dev/null || fail "apt-get update of $archive $codename-backports failed"
# Only the driver: the libraries it links (LLVM, libdrm, xcb, wayland) are the system's own,
# which the release's packages provide at the versions the backport was built against.
(cd "$dir/debs" && apt-get "${apt_options[@]}" -q download "mesa-vulkan-drivers:amd64=$version" \
  "mesa-vulkan-drivers:i386=$version" >/dev/null) ||
  fail "$archive $codename-backports no longer offers mesa-vulkan-drivers $version; pin the version it offers and its digests in $0"
for arch in amd64 i386; do
  deb="$(ls "$dir"/debs/mesa-vulkan-drivers_*_"$arch".deb)"
  sum="$(sha256sum "$deb" | cut -d' ' -f1)"
  [ "$sum" = "${digests[$arch]}" ] || fail "$(basename "$deb") has SHA-256 $sum, expected ${digests[$arch]}"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$(basename "$deb") is not version $version"
  dpkg-deb -x "$deb" "$dir/unpacked"
done
api="$(sed -n 's/.*"api_version": *"\([^"]*\)".*/\1/p' "$dir/unpacked/usr/share/vulkan/icd.d/lvp_icd.json")"
for pair in x86_64:x86_64-linux-gnu i686:i386-linux-gnu; do
  # Only lavapipe is kept; the packages' other drivers are of no use here.
  library="$dir/${pair%%:*}/libvulkan_lvp.so"
  mkdir -p "$(dirname "$library")"
  mv "$dir/unpacked/usr/lib/${pair#*:}/libvulkan_lvp.so" "$library"
  missing="$(ldd "$library" | grep 'not found' || true)"
  [ -z "$missing" ] || fail "$library needs $missing"
  printf '{\n    "file_format_version": "1.0.0",\n    "ICD": {\n        "library_path": "%s",\n        "api_version": "%s"\n    }\n}\n' \
    "$library" "$api" > "$dir/lvp_icd.${pair%%:*}.json"
done
rm -rf "$dir/unpacked" "$dir/debs" "$apt_dir"
echo "$version" > "$dir/ready"
echo "mesa-backports: lavapipe of Mesa $version in $dir"
