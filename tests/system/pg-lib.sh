#!/bin/bash
# A throw-away PostgreSQL cluster for the class server's tests, in a folder
# of its own, on 127.0.0.1 and a Unix socket in that folder. PostgreSQL
# refuses to run as root, so under root the cluster runs as nobody.
#
#   pg-lib.sh start DIR     make the cluster if DIR has none, then start it;
#                           DIR/port holds its TCP port, DIR/socket its socket folder
#   pg-lib.sh stop DIR      stop it (fast), keeping its data
#   pg-lib.sh crash DIR     stop it at once, as a pulled plug would
#   pg-lib.sh tls DIR SETUP give the running cluster a school CA (DIR/ca.crt) and a
#                           certificate for 127.0.0.1 made by SETUP (quiz-lab-setup),
#                           turn TLS on, and let the group lab_computers in by
#                           client certificate alone
#   pg-lib.sh computer DIR SETUP NAME   a lab computer made by SETUP: its certificate
#                           and key in DIR/lab/computers/NAME, its role (in lab_computers)
#   pg-lib.sh withdraw DIR SETUP NAME   the computer withdrawn by SETUP
#   pg-lib.sh destroy DIR   stop it and remove DIR
#   pg-lib.sh destroy-listed FILE   destroy every DIR named in FILE, then FILE
#
# The superuser is quizadmin, trusted on the socket and on 127.0.0.1; every
# other role signs in with its password (scram-sha-256).
set -euo pipefail

pg_bin() {
    local found
    found=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [[ -n "$found" ]] || { echo "pg-lib.sh: no PostgreSQL server installed" >&2; exit 2; }
    echo "$found"
}

as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME=/nonexistent "$@"
    else
        "$@"
    fi
}

port_is_free() {
    [[ -z $(ss -Hltn "sport = :$1" 2>/dev/null) ]]
}

make_cluster() {
    local dir=$1 bin=$2
    mkdir -p "$dir/data" "$dir/socket"
    if [[ $(id -u) -eq 0 ]]; then
        chown -R nobody:nogroup "$dir"
    fi
    chmod 700 "$dir/data"
    as_owner "$bin/initdb" -D "$dir/data" -U quizadmin --auth-local=trust --auth-host=scram-sha-256 \
        --no-sync -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; exit 1; }
    cat >"$dir/data/pg_hba.conf" <<HBA
local all quizadmin trust
local all all scram-sha-256
host all quizadmin 127.0.0.1/32 trust
host all all 127.0.0.1/32 scram-sha-256
HBA
}

start_cluster() {
    local dir=$1 bin port tries
    bin=$(pg_bin)
    [[ -f "$dir/data/PG_VERSION" ]] || make_cluster "$dir" "$bin"
    if [[ -f "$dir/port" ]]; then
        port=$(cat "$dir/port")
    else
        port=$(( 20000 + RANDOM % 30000 ))
    fi
    for tries in 1 2 3 4 5 6 7 8; do
        if port_is_free "$port" && as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
               -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir/socket" \
               start >/dev/null; then
            echo "$port" >"$dir/port"
            echo "$dir/socket" >"$dir/socket-dir"
            return 0
        fi
        port=$(( 20000 + RANDOM % 30000 ))
    done
    echo "pg-lib.sh: the cluster in $dir did not start" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    exit 1
}

stop_cluster() {
    local dir=$1 mode=$2
    [[ -f "$dir/data/postmaster.pid" ]] || return 0
    as_owner "$(pg_bin)/pg_ctl" -D "$dir/data" -m "$mode" -w -t 60 stop >/dev/null 2>&1 || true
}

turn_tls_on() {
    local dir=$1 setup=$2 lab=$1/lab port
    port=$(cat "$dir/port")
    rm -rf "$lab"
    "$setup" -d "$lab" ca >/dev/null
    "$setup" -d "$lab" server 127.0.0.1 >/dev/null
    cp "$lab/school-ca.crt" "$dir/ca.crt"
    cp "$lab/server.crt" "$lab/server.key" "$lab/school-ca.crt" "$lab/school-ca.crl" "$dir/data/"
    chmod 600 "$dir/data/server.key"
    if [[ $(id -u) -eq 0 ]]; then
        chown nobody:nogroup "$dir/data/server.key" "$dir/data/server.crt" "$dir/data/school-ca.crt" \
            "$dir/data/school-ca.crl"
    fi
    # The lab's computers sign in with their certificates alone.
    sed -i '/^host all all /i hostssl all +lab_computers 127.0.0.1/32 cert' "$dir/data/pg_hba.conf"
    psql -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p "$port" -U quizadmin -d postgres \
        -c "ALTER SYSTEM SET ssl = on" -c "ALTER SYSTEM SET ssl_ca_file = 'school-ca.crt'" \
        -c "ALTER SYSTEM SET ssl_crl_file = 'school-ca.crl'" -c "SELECT pg_reload_conf()" >/dev/null
}

# A lab computer: its certificate and key in DIR/lab/computers/NAME, its
# role made by the script's SQL, in the lab's group.
add_computer() {
    local dir=$1 setup=$2 name=$3 port
    port=$(cat "$dir/port")
    "$setup" -d "$dir/lab" computer "$name" >/dev/null
    psql -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p "$port" -U quizadmin -d postgres \
        -f "$dir/lab/computers/$name/role.sql" \
        -c "DO \$\$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'lab_computers') THEN
                CREATE ROLE lab_computers NOLOGIN; END IF; END \$\$" \
        -c "GRANT lab_computers TO \"$name\"" >/dev/null
}

# A computer withdrawn by the script: its role stopped, the revocation list renewed.
withdraw_computer() {
    local dir=$1 setup=$2 name=$3 port
    port=$(cat "$dir/port")
    "$setup" -d "$dir/lab" withdraw "$name" >/dev/null
    cp "$dir/lab/school-ca.crl" "$dir/data/"
    psql -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p "$port" -U quizadmin -d postgres \
        -f "$dir/lab/computers/$name/withdraw.sql" -c "SELECT pg_reload_conf()" >/dev/null
}

destroy_cluster() {
    local dir=$1
    [[ -d "$dir" ]] || return 0
    stop_cluster "$dir" immediate
    rm -rf -- "$dir"
}

case "${1:-}" in
    start) start_cluster "$2" ;;
    stop) stop_cluster "$2" fast ;;
    crash) stop_cluster "$2" immediate ;;
    tls) turn_tls_on "$2" "$3" ;;
    computer) add_computer "$2" "$3" "$4" ;;
    withdraw) withdraw_computer "$2" "$3" "$4" ;;
    destroy) destroy_cluster "$2" ;;
    destroy-listed)
        if [[ -f "$2" ]]; then
            while read -r dir; do
                [[ -n "$dir" ]] && destroy_cluster "$dir"
            done <"$2"
            rm -f -- "$2"
        fi ;;
    *) echo "usage: pg-lib.sh start|stop|crash|destroy DIR | tls DIR SETUP | computer|withdraw DIR SETUP NAME | destroy-listed FILE" >&2; exit 2 ;;
esac
