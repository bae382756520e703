# Sourced by the scripts that run the Windows builds under Wine (the suite,
# the figures, the README pictures):
#   wine_prefix_start DIR   uses the Wine prefix DIR, making it at the first
#                           use, with its server kept up between runs
#   wine_prefix_stop        stops that server (a trap on EXIT calls it)
# Wine says nothing but errors, and never offers to install its .NET or
# HTML engines.

wine_prefix_start() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local fresh=false
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    fresh=true
  fi
  # The server first, so that the prefix's first programs find it; one
  # still up from a run before serves as well.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  if $fresh; then wineboot --init </dev/null >/dev/null 2>&1; fi
  wine_prefix_started=$WINEPREFIX
}

wine_prefix_stop() {
  [[ -n ${wine_prefix_started-} ]] || return 0
  WINEPREFIX=$wine_prefix_started wineserver -k 2>/dev/null || true
  WINEPREFIX=$wine_prefix_started wineserver -w 2>/dev/null || true
  wine_prefix_started=
}
