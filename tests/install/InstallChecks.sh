#!/usr/bin/env bash
# Checks of the installed tree and of the Debian package; ctest runs one check per call:
#   InstallChecks.sh tree|desktop|metainfo|man|icons|writes|package
# The environment (set by tests/install/CMakeLists.txt) names the build, the source, the version,
# the work folder and the list of files that an installation must hold.
set -euo pipefail
export LC_ALL=C.UTF-8
unset LD_LIBRARY_PATH LD_PRELOAD

build="$SCRIBLON_BUILD"
source_dir="$SCRIBLON_SOURCE"
version="$SCRIBLON_VERSION"
prefix="$SCRIBLON_WORK/prefix"
app_id=com.tarvex.scriblon
sample="$source_dir/samples/scriblon.bmp"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Lists the files (and links) under a folder, relative to it, sorted.
files_under() { (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort); }

expected_files() { LC_ALL=C sort "$SCRIBLON_EXPECTED"; }

# Runs a command, showing its output only when it fails.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    fail "$* failed"
  fi
  rm -f "$log"
}

# A PNG's width and height from its header.
png_size() {
  local bytes
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$1 is not a PNG"
  read -r -a bytes < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(( (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3] ))x$(( (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7] ))"
}

# What the converter in the build writes for the sample picture: the installed and packaged
# converters must write the same.
reference_text() { "$SCRIBLON_CLI" --columns 40 "$sample"; }

check_tree() {
  rm -rf "$prefix"
  mkdir -p "$prefix"
  quietly cmake --install "$build" --prefix "$prefix"
  diff -u <(expected_files) <(files_under "$prefix") || fail "the installed files differ from the expected ones (- expected, + installed)"
  for exe in scriblon scriblon-cli; do
    [ -x "$prefix/$SCRIBLON_BINDIR/$exe" ] || fail "$exe is not executable"
    # Installed programs find their libraries as the system does, never in the build folder.
    if readelf -d "$prefix/$SCRIBLON_BINDIR/$exe" | grep -E 'RPATH|RUNPATH' | grep -qF "$build"; then
      fail "$exe still looks for libraries in the build folder"
    fi
  done
}

check_desktop() {
  local entry="$prefix/$SCRIBLON_DATADIR/applications/$app_id.desktop"
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  local exec icon mimes
  exec=$(sed -n 's/^Exec=//p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  mimes=$(sed -n 's/^MimeType=//p' "$entry")
  # The window loads the file it is given: "Open with" and a double-click pass it.
  [ "$exec" = "scriblon %f" ] || fail "Exec is '$exec', expected the program with a file"
  [ -x "$prefix/$SCRIBLON_BINDIR/${exec%% *}" ] || fail "Exec names ${exec%% *}, which is not installed"
  # The Exec line run as a desktop runs it, with a picture, on a display of its own: the window
  # must come up with it and stay up, saying nothing.
  if command -v xvfb-run >/dev/null; then
    local line=${exec//%f/$SCRIBLON_SOURCE/samples/scriblon.bmp} status=0
    local err="$SCRIBLON_WORK/exec-stderr.txt"
    mkdir -p "$SCRIBLON_WORK/home" "$SCRIBLON_WORK/runtime"
    chmod 700 "$SCRIBLON_WORK/runtime"
    env -u QT_QPA_PLATFORM PATH="$prefix/$SCRIBLON_BINDIR:$PATH" HOME="$SCRIBLON_WORK/home" \
      XDG_RUNTIME_DIR="$SCRIBLON_WORK/runtime" \
      xvfb-run -a timeout 5 $line 2>"$err" || status=$?
    [ "$status" -eq 124 ] || fail "the Exec line ended by itself (status $status): $(cat "$err")"
    [ ! -s "$err" ] || fail "the Exec line wrote to standard error: $(cat "$err")"
  fi
  [ -f "$prefix/$SCRIBLON_DATADIR/icons/hicolor/256x256/apps/$icon.png" ] || fail "no installed icon named $icon"
  # One picture type for each extension the window opens.
  for mime in image/bmp image/jpeg image/png image/gif image/vnd.microsoft.icon image/emf image/wmf; do
    [[ ";$mimes" == *";$mime;"* ]] || fail "MimeType lacks $mime"
  done
}

check_metainfo() {
  local info="$prefix/$SCRIBLON_DATADIR/metainfo/$app_id.metainfo.xml"
  appstreamcli validate --no-net "$info" || fail "appstreamcli rejects $info"
  grep -q "<release version=\"$version\"" "$info" || fail "the release is not version $version"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$info" || fail "the launchable is not the installed desktop entry"
  grep -q '<description>' "$info" || fail "no description"
  local images
  images=$(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$info")
  [ -n "$images" ] || fail "no screenshots"
  for image in $images; do
    [ -f "$source_dir/docs/${image##*/}" ] || fail "screenshot $image is not a picture of docs/"
  done
  for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$info"); do
    [ -x "$prefix/$SCRIBLON_BINDIR/$binary" ] || fail "provided binary $binary is not installed"
  done
}

# Renders a manual page as a reader sees it; any warning of the formatter fails.
render_man() {
  local err
  err=$(mktemp)
  MANWIDTH=80 man --warnings -l "$1" 2>"$err" | col -bx
  if [ -s "$err" ]; then
    cat "$err" >&2
    rm -f "$err"
    fail "warnings while rendering $1"
  fi
  rm -f "$err"
}

check_man() {
  local man1="$prefix/$SCRIBLON_MAN1DIR" page cli_page
  page=$(render_man "$man1/scriblon.1.gz")
  cli_page=$(render_man "$man1/scriblon-cli.1.gz")
  for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT; do
    grep -qx "$section" <<<"$page" || fail "scriblon(1) has no $section section"
  done
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
    grep -qx "$section" <<<"$cli_page" || fail "scriblon-cli(1) has no $section section"
  done
  # Both places where the installed programs keep something of the user's.
  grep -q 'XDG_CONFIG_HOME/scriblon/scriblon.ini' <<<"$page" || fail "scriblon(1) does not name the configuration file"
  grep -q 'XDG_CACHE_HOME' <<<"$cli_page" || fail "scriblon-cli(1) does not name the cache folder"
  grep -q "scriblon-cli $version" <<<"$cli_page" || fail "scriblon-cli(1) is not of version $version"
  grep -q "Scriblon $version" <<<"$page" || fail "scriblon(1) is not of version $version"
  # The converter's page comes from its own help: every option that the installed converter
  # offers is described there.
  local help
  help=$("$prefix/$SCRIBLON_BINDIR/scriblon-cli" --help)
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -q -- "$option" <<<"$cli_page" || fail "scriblon-cli(1) lacks $option"
  done
}

check_icons() {
  local size found=0
  for folder in "$prefix/$SCRIBLON_DATADIR"/icons/hicolor/*x*; do
    size=${folder##*/}
    [ "$(png_size "$folder/apps/$app_id.png")" = "$size" ] || fail "the $size icon is $(png_size "$folder/apps/$app_id.png")"
    found=$((found + 1))
  done
  [ "$found" -ge 8 ] || fail "only $found icon sizes"
  for size in 16x16 256x256; do
    [ -f "$prefix/$SCRIBLON_DATADIR/icons/hicolor/$size/apps/$app_id.png" ] || fail "no $size icon"
  done
}

# The installed converter keeps what it keeps in the user's folders, never beside itself.
check_writes() {
  local bin="$prefix/$SCRIBLON_BINDIR" home before after text
  home=$(mktemp -d)
  trap 'rm -rf "$home"' RETURN
  mkdir -p "$home/config" "$home/cache" "$home/runtime" "$home/work"
  chmod 700 "$home/runtime"
  before=$(ls -la --time-style=full-iso "$bin")
  text=$(cd "$home/work" && HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
         XDG_RUNTIME_DIR="$home/runtime" "$bin/scriblon-cli" --columns 40 "$sample") \
    || fail "the installed converter failed on the sample"
  [ "$text" = "$(reference_text)" ] || fail "the installed converter's text differs from the build's"
  after=$(ls -la --time-style=full-iso "$bin")
  diff -u <(echo "$before") <(echo "$after") || fail "the converter wrote beside its executable"
  [ -z "$(ls -A "$home/work")" ] || fail "the converter wrote into the current folder: $(ls -A "$home/work")"
}

check_package() {
  local out deb info depends root
  out=$(mktemp -d)
  trap 'rm -rf "$out"' RETURN
  quietly cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out"
  deb=$(find "$out" -maxdepth 1 -name '*.deb')
  [ "$(wc -l <<<"$deb")" = 1 ] && [ -f "$deb" ] || fail "cpack made no single package: $deb"
  [ "${deb##*/}" = "scriblon_${version}_$(dpkg --print-architecture).deb" ] || fail "package file is ${deb##*/}"
  info=$(dpkg-deb -I "$deb")
  grep -qx " Package: scriblon" <<<"$info" || fail "package name: $info"
  grep -qx " Version: $version" <<<"$info" || fail "package version is not $version: $info"
  grep -q "^ Maintainer: .*<.*@.*>" <<<"$info" || fail "no maintainer: $info"
  grep -q "^ Description: turn pictures into text art" <<<"$info" || fail "no description: $info"
  local long
  long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
  [ -z "$long" ] || fail "description lines longer than 80 characters: $long"
  depends=$(sed -n 's/^ Depends: //p' <<<"$info")
  # Libraries come from dpkg-shlibdeps, the fonts from the package's own list.
  for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libjpeg62-turbo libgif7 libuemf0 fonts-dejavu-core; do
    [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
  done
  # The package holds what an installation holds, under /usr.
  diff -u <(expected_files | sed 's:^:usr/:') \
          <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's:^\./::' | LC_ALL=C sort) \
    || fail "the package's files differ from an installation's (- expected, + packaged)"
  root="$out/root"
  dpkg -x "$deb" "$root"
  check_copyright "$root/usr/$SCRIBLON_DATADIR/doc/scriblon/copyright"
  # The unpacked tree as AppStream tools see a system: metadata, desktop entry and icon together.
  quietly appstreamcli validate-tree --no-net "$root"
  local version_line
  version_line=$(env -u LD_LIBRARY_PATH "$root/usr/bin/scriblon-cli" --version) || fail "the packaged converter does not start"
  [ "$version_line" = "scriblon-cli $version" ] || fail "packaged --version says '$version_line'"
  local home text
  home="$out/home"
  mkdir -p "$home"
  text=$(HOME="$home" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
         env -u LD_LIBRARY_PATH "$root/usr/bin/scriblon-cli" --columns 40 "$sample") \
    || fail "the packaged converter failed on the sample"
  [ "$text" = "$(reference_text)" ] || fail "the packaged converter's text differs from the build's"
}

# Debian's machine-readable copyright format: a header naming the format, a Files stanza for
# everything, and the text of every licence that a stanza names without defining it.
check_copyright() {
  local file="$1"
  [ -f "$file" ] || fail "no copyright file at $file"
  head -n1 "$file" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file does not name its format"
  grep -qx 'Files: \*' "$file" || fail "the copyright file has no stanza for every file"
  grep -q '^Copyright: [0-9]\{4\} [^@]' "$file" || fail "the copyright file names no year and holder"
  local license
  while read -r license; do
    awk -v l="$license" 'found && /^ / {text = 1} /^License: / {found = ($0 == "License: " l)} END {exit !text}' "$file" \
      || fail "the copyright file names $license without its text"
  done < <(sed -n 's/^License: //p' "$file" | sort -u)
  awk 'length > 80' "$file" | grep -q . && fail "copyright lines longer than 80 characters"
  grep -n '@[A-Z_]*@' "$file" && fail "the copyright file has unfilled values"
  return 0
}

case "${1:-}" in
  tree|desktop|metainfo|man|icons|writes|package) "check_$1" ;;
  *) echo "usage: $0 tree|desktop|metainfo|man|icons|writes|package" >&2; exit 2 ;;
esac
