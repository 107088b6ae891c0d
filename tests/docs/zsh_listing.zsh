# zsh_listing.zsh: what an interactive zsh lists when TAB is pressed twice after LINE, with the
# completions of SHARE (the built _mvdat) and a line wide enough for every description whole.
#   zsh -f zsh_listing.zsh SHARE LINE
# Each read waits for the text that the step before ends with, never for a time.
zmodload zsh/zpty
zpty shell 'TERM=dumb HOME=/nonexistent zsh -f -i'
zpty -w shell "stty columns 4000; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D; PS1='%% '; print READY-\$((1+1))"
zpty -r shell ignored '*READY-2*% *'
zpty -w -n shell "$2"$'\t\t'
# Ctrl-U drops the line; what the command prints comes after the listing.
zpty -w shell $'\x15'"print DONE-\$((2+2))"
zpty -r shell listing '*DONE-4*'
zpty -d shell
print -r -- "$listing"
