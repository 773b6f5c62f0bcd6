#!/usr/bin/env bash
# Test certificates: certs.sh DIR writes into DIR
#   ca.pem / ca.key          a private authority
#   server.pem / server.key  a server certificate for 127.0.0.1 and localhost signed by it
#   otra-ca.pem              another authority, which did not sign the server certificate
set -euo pipefail
d="$1"
mkdir -p "$d"
cd "$d"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Prueba CA" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout otra-ca.key -out otra-ca.pem -days 2 -subj "/CN=Otra CA" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile server.ext 2>/dev/null
