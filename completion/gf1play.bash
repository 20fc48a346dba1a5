# Bash completion for gf1play: its options, the values of those that take a
# word from a list, and module files (.xm, .s3m, .mod in any case) and
# playlists (.m3u, .m3u8), or sound and CSV files where an option writes one.

# The files in the word being completed whose names end in one of the given
# suffixes (lower case), and the directories beside them.
_gf1play_files() {
  local cur=$1 f lower suffix
  shift
  while IFS= read -r f; do
    if [[ -d $f ]]; then
      COMPREPLY+=("$f")
      continue
    fi
    lower=${f,,}
    for suffix in "$@"; do
      if [[ $lower == *"$suffix" ]]; then
        COMPREPLY+=("$f")
        break
      fi
    done
  done < <(compgen -f -- "$cur")
}

_gf1play() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    --view) COMPREPLY=($(compgen -W "channels pattern card" -- "$cur")); return ;;
    --subsong) COMPREPLY=($(compgen -W "all" -- "$cur")); return ;;
    --timer) COMPREPLY=($(compgen -W "pc card" -- "$cur")); return ;;
    --rate) COMPREPLY=($(compgen -W "native 44100 48000" -- "$cur")); return ;;
    --dma | --speed-zero-ends | --pan-effects) COMPREPLY=($(compgen -W "on off" -- "$cur")); return ;;
    --volume) COMPREPLY=($(compgen -W "auto" -- "$cur")); return ;;
    --note) COMPREPLY=($(compgen -W "C-4" -- "$cur")); return ;;
    --render) _gf1play_files "$cur" .wav .flac .ogg .oga; return ;;
    --stems) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --register-log) _gf1play_files "$cur" .csv; return ;;
    --loops | --seconds | --seek | --separation | --offset | --script | --play-sample | --start-order) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--help --version --render --trace --info --json --loops --seconds --rate --timer
      --volume --separation --dma --offset --script --register-log --play-sample --note --speed-zero-ends
      --pan-effects --speed-only-f --amiga-limits --start-order --view --raw --stems --shuffle --repeat
      --subsong --seek" -- "$cur"))
    return
  fi
  _gf1play_files "$cur" .xm .s3m .mod .m3u .m3u8
}

complete -o filenames -F _gf1play gf1play
