#!/usr/bin/env bash
# sign-windows.sh [EXE...]: signs Windows programs with Authenticode (osslsigncode, SHA-256),
# by default both built installers (build-win-i686 and build-win-x86_64, those that exist).
# Each signed copy is written to a folder "signed" beside its program, under the program's own
# name; the program itself stays as the build made it, so a later build relinks and signs
# afresh. Signing is the last step: anything done to the file after it (the strip and the
# debug link of app/CMakeLists.txt come before) breaks the signature. Prints the signed files.
#
# The publisher's certificate comes from the environment:
#   KIVELO_SIGN_PKCS12=FILE        a PKCS#12 file holding the key and its certificate chain, or
#   KIVELO_SIGN_CERT=FILE          the certificate chain (PEM, DER or SPC) and
#   KIVELO_SIGN_KEY=FILE           its private key (PEM or DER);
#   KIVELO_SIGN_PASSWORD_FILE=FILE the key's password, when it has one (never on the command
#                                  line, where other users could read it);
#   KIVELO_SIGN_TIMESTAMP_URL=URL  an RFC 3161 time-stamp server of the publisher's CA, so that
#                                  the signature outlives the certificate (none by default).
# Without any of them the script makes a test CA and a code-signing certificate it issued in
# build-win-signing/ (once; reused after) and signs with that: the signature then verifies
# only against build-win-signing/test-ca.pem (osslsigncode verify -CAfile), which is what the
# tests do. Never ship a program signed so.
set -euo pipefail
cd "$(dirname "$0")/.."

exes=("$@")
if [[ ${#exes[@]} -eq 0 ]]; then
  for arch in i686 x86_64; do
    [[ -f build-win-$arch/app/kivelo-installer.exe ]] && exes+=("build-win-$arch/app/kivelo-installer.exe")
  done
  [[ ${#exes[@]} -ne 0 ]] || {
    echo "sign-windows: no built program (scripts/build-windows.sh ARCH)" >&2
    exit 2
  }
fi

# test_certificate DIR: the test CA and its code-signing certificate, made when absent.
test_certificate() {
  local dir=$1
  [[ -f $dir/signer.pem && -f $dir/signer.key && -f $dir/test-ca.pem ]] && return 0
  mkdir -p "$dir"
  local work
  work=$(mktemp -d "$dir/.make-XXXXXX")
  openssl req -x509 -newkey rsa:3072 -sha256 -nodes -days 3650 -subj "/CN=Kivelo Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/test-ca.key" -out "$work/test-ca.pem" 2>/dev/null
  openssl req -newkey rsa:3072 -sha256 -nodes -subj "/CN=Kivelo Test Publisher" \
    -keyout "$work/signer.key" -out "$work/signer.csr" 2>/dev/null
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" >"$work/signer.ext"
  openssl x509 -req -sha256 -days 3650 -in "$work/signer.csr" -CA "$work/test-ca.pem" \
    -CAkey "$work/test-ca.key" -set_serial "0x$(openssl rand -hex 8)" -extfile "$work/signer.ext" \
    -out "$work/signer.pem" 2>/dev/null
  # The CA's key is not needed again: nothing else is ever issued by it.
  rm -f "$work/test-ca.key" "$work/signer.csr" "$work/signer.ext"
  mv "$work/signer.key" "$work/signer.pem" "$work/test-ca.pem" "$dir/"
  rmdir "$work"
}

credentials=()
if [[ -n ${KIVELO_SIGN_PKCS12:-} ]]; then
  credentials=(-pkcs12 "$KIVELO_SIGN_PKCS12")
elif [[ -n ${KIVELO_SIGN_CERT:-} || -n ${KIVELO_SIGN_KEY:-} ]]; then
  [[ -n ${KIVELO_SIGN_CERT:-} && -n ${KIVELO_SIGN_KEY:-} ]] || {
    echo "sign-windows: KIVELO_SIGN_CERT and KIVELO_SIGN_KEY go together" >&2
    exit 2
  }
  credentials=(-certs "$KIVELO_SIGN_CERT" -key "$KIVELO_SIGN_KEY")
else
  test_certificate build-win-signing
  credentials=(-certs build-win-signing/signer.pem -key build-win-signing/signer.key)
  echo "sign-windows: no publisher certificate given: signing with the test one" >&2
fi
[[ -z ${KIVELO_SIGN_PASSWORD_FILE:-} ]] || credentials+=(-readpass "$KIVELO_SIGN_PASSWORD_FILE")
[[ -z ${KIVELO_SIGN_TIMESTAMP_URL:-} ]] || credentials+=(-ts "$KIVELO_SIGN_TIMESTAMP_URL")

for exe in "${exes[@]}"; do
  out=$(dirname "$exe")/signed/$(basename "$exe")
  mkdir -p "$(dirname "$out")"
  rm -f "$out"
  # The description is what the elevation prompt shows as the program's name.
  osslsigncode sign "${credentials[@]}" -h sha256 -n "奇乐奇乐安装程序" -in "$exe" -out "$out" \
    >/dev/null
  chmod 755 "$out"
  echo "$out"
done
