# fish completion for tovivpn

# Once a command is given, only what goes with it is offered.
set -l no_command 'not __fish_seen_argument -l connect -l disconnect -l status -l show -l quit -l minimized'

complete -c tovivpn -f
complete -c tovivpn -s h -l help -d 'Show the help and the exit codes'
complete -c tovivpn -s v -l version -d 'Show the version'
complete -c tovivpn -n $no_command -l connect -d 'Connect with the stored settings'
complete -c tovivpn -n $no_command -l disconnect -d 'Take the tunnel down'
complete -c tovivpn -n $no_command -l status -d 'State of the tunnel, the account and the daemon'
complete -c tovivpn -n $no_command -l show -d 'Bring the window forward'
complete -c tovivpn -n $no_command -l quit -d 'Quit the running program'
complete -c tovivpn -n $no_command -l minimized -d 'Start without showing the window'
complete -c tovivpn -n '__fish_seen_argument -l connect' -l no-wait -d 'Return once the connection is started'
complete -c tovivpn -n '__fish_seen_argument -l status' -l json -d 'Print one JSON object'
