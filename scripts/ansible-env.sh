# Sourced by the Ansible stage and the fleet benchmark with $root (the clone), $work (a scratch
# folder of their own) and $forks set: the collection in deploy/ansible installed into $work by a
# link, and an Ansible configuration there that the environment points at, so nothing of the
# user's own Ansible set-up takes part.
mkdir -p "$work/collections/ansible_collections/pellucor" "$work/tmp"
ln -s "$root/deploy/ansible" "$work/collections/ansible_collections/pellucor/windows_tuning"
cat >"$work/ansible.cfg" <<CFG
[defaults]
collections_path = $work/collections
local_tmp = $work/tmp
remote_tmp = $work/tmp
retry_files_enabled = false
nocolor = true
interpreter_python = /usr/bin/python3
forks = $forks
CFG
export ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_HOME="$work/home"
# The plugin is loaded from the source tree: no bytecode left beside it.
export PYTHONDONTWRITEBYTECODE=1
