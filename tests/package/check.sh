#!/usr/bin/env bash
# Builds the Octave package archive, installs it into a temporary package prefix in a fresh Octave
# (the user's package lists and directories are never touched), loads it, and checks that the three
# functions give exactly what the plug-ins of the build give on the same inputs, and show their help.
# Usage: check.sh SOURCE_DIR VERSION PLUGIN_DIR ARCHIVE_SCRIPT
set -euo pipefail
source=$1 version=$2 plugins=$3 make_archive=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archive=$(bash "$make_archive" "$version" "$work")
tests=$source/tests/package
octave() {
  HOME=$work OCTAVE_HISTFILE=/dev/null octave-cli --norc --quiet --no-window-system --eval "$1"
}

octave "addpath('$plugins', '$tests'); calls; save('-binary', '$work/expected', 'results');"

octave "
pkg prefix '$work/packages' '$work/packages';
pkg local_list '$work/local_list';
pkg global_list '$work/global_list';
pkg install -local '$archive';
pkg load partrank;
for name = {'avgpart', 'reppart', 'frontrank'}
  if (! strncmp(which(name{1}), '$work/packages/', numel('$work/packages/')))
    error('%s comes from %s, not from the package', name{1}, which(name{1}));
  end
  if (isempty(strfind(evalc(['help ' name{1}]), ['= ' name{1} '('])))
    error('help %s does not show the call', name{1});
  end
end
addpath('$tests');
calls;
expected = load('$work/expected').results;
for field = fieldnames(expected)'
  if (! isequal(results.(field{1}), expected.(field{1})))
    error('%s: the package differs from the plug-ins of the build', field{1});
  end
end
pkg unload partrank;
disp('the installed package gives the results of the build');
"
