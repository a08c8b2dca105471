#!/usr/bin/env bash
# The HTTPS peer of the Windows TLS tests, run natively: Wine cannot host a TLS server, and the
# Windows side needs one with a certificate of its own to refuse.
# tls_test_server.sh start|stop FOLDER writes FOLDER/certificate.pem and FOLDER/port.
set -euo pipefail
action=$1
folder=$2
case "$action" in
start)
    mkdir -p "$folder"
    rm -f "$folder/port"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
        -addext "subjectAltName=IP:127.0.0.1" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,digitalSignature,keyEncipherment,keyCertSign" \
        -addext "extendedKeyUsage=serverAuth" \
        -keyout "$folder/key.pem" -out "$folder/certificate.pem" 2>/dev/null
    port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # Detached from ctest's pipes, so that this step ends while the server runs on.
    setsid openssl s_server -quiet -accept "127.0.0.1:$port" -cert "$folder/certificate.pem" \
        -key "$folder/key.pem" -www </dev/null >/dev/null 2>&1 &
    echo $! >"$folder/pid"
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port" >"$folder/port"
            exit 0
        fi
        sleep 0.1
    done
    echo "the TLS test server did not start" >&2
    exit 1
    ;;
stop)
    if [[ -f "$folder/pid" ]]; then
        kill "$(cat "$folder/pid")" 2>/dev/null || true
        rm -f "$folder/pid"
    fi
    ;;
esac
