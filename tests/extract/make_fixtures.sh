#!/usr/bin/env bash
# Builds the extraction test fixtures in $1 from small generated inputs: archives made by the
# real 7-Zip (7zz) for each method, plus broken and hostile archives made with 7zz, bsdtar and
# byte patches. Re-run from scratch each time; nothing here is committed.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# --- inputs -------------------------------------------------------------------------------
mkdir -p tree/data tree/empty_dir tree/nested/a/b "tree/中文目录" text/notes
# Compressible but not trivial: numbered lines of pseudo-random words.
awk 'BEGIN { srand(7); split("wallpaper live desktop theme skin frame layer pixel", w, " ");
             for (i = 0; i < 6000; i++) { line = i ":"; for (j = 0; j < 8; j++) line = line " " w[int(rand() * 8) + 1];
             print line } }' > tree/text.txt
# Real x86 code, so the branch filters have something to convert.
head -c 300000 /usr/bin/7zz > tree/data/program.bin
: > tree/empty.txt
printf 'deep\n' > tree/nested/a/b/c.txt
printf '奇乐奇乐 动态壁纸\n' > "tree/中文目录/壁纸说明.txt"
cp tree/text.txt text/notes/text.txt
printf 'short\n' > text/short.txt
# An even second: zip keeps times in two-second steps.
find tree text -exec touch -h -d '2020-01-02 03:04:06' {} +
mkdir -p lzma_in && cp tree/text.txt lzma_in/text && touch -d '2020-01-02 03:04:06' lzma_in/text

seven() {  # seven ARCHIVE INPUT_DIR 7ZZ_SWITCHES...
  local archive=$1 dir=$2
  shift 2
  (cd "$dir" && 7zz a -bd -bso0 -bsp0 "$@" "$out/$archive" . >/dev/null)
}

# --- readable archives: every one must extract to its input ---------------------------------
seven lzma.7z tree -m0=LZMA
seven lzma2.7z tree -m0=LZMA2
seven lzma2-nonsolid.7z tree -m0=LZMA2 -ms=off
seven bcj.7z tree -m0=BCJ -m1=LZMA
seven bcj2.7z tree -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3
seven delta.7z tree -m0=Delta:4 -m1=LZMA2
seven deflate.7z tree -m0=Deflate
seven copy.7z tree -m0=Copy
seven copy-nonsolid.7z tree -m0=Copy -ms=off
seven ppmd-text.7z text -m0=PPMd
seven ppmd.7z tree -m0=PPMd
seven arm64.7z tree -m0=ARM64 -m1=LZMA2
seven deflate.zip tree -tzip -mm=Deflate
# 7-Zip reads bare lzma streams but does not write them; libarchive's writer makes one.
(cd lzma_in && bsdtar -c --format raw --lzma -f "$out/text.lzma" text)
cp lzma2.7z lzma2-renamed.bin

# Permissions: read-only, executable, private.
mkdir -p modes && printf 'r\n' > modes/ro.txt && printf '#!/bin/sh\n' > modes/run.sh &&
  printf 'p\n' > modes/plain.txt && chmod 444 modes/ro.txt && chmod 755 modes/run.sh &&
  chmod 600 modes/plain.txt
seven modes.7z modes -m0=LZMA2

# --- encrypted, truncated, damaged ----------------------------------------------------------
seven aes.7z tree -m0=LZMA2 -pSecret -mhe=off
seven aes-headers.7z tree -m0=LZMA2 -pSecret -mhe=on
size=$(stat -c %s lzma2.7z)
head -c $((size / 2)) lzma2.7z > truncated.7z
# A stored (Copy) archive with bytes changed inside text.txt's data: its checksum fails, while
# the intact b.txt may stay.
mkdir -p damaged_in && cp tree/text.txt damaged_in/text.txt && printf 'second\n' > damaged_in/b.txt
seven damaged.7z damaged_in -m0=Copy -ms=off
printf 'XXXXXXXX' | dd of=damaged.7z bs=1 seek=5000 conv=notrunc status=none

# --- an item that decodes to more than its header states ------------------------------------
# 8 MiB of zeros stated as 1000 bytes, after two honest items: zip's deflate reader hands out
# everything the stream holds and compares the size only at its end. The sizes carry no
# checksum; both headers (local and central) are patched.
mkdir -p lying_in/new && printf 'new\n' > lying_in/replaced.txt && printf 'first\n' > lying_in/new/first.txt
head -c $((8 << 20)) /dev/zero > lying_in/big.bin
(cd lying_in && bsdtar --format zip -cf "$out/lying-size.zip" replaced.txt new/first.txt big.bin)
perl -0777 -pi -e '
  for my $h (["PK\x03\x04", 22, 26, 30], ["PK\x01\x02", 24, 28, 46]) {  # magic, size, name length, name
    my ($magic, $size_at, $length_at, $name_at) = @$h;
    for (my $at = index($_, $magic); $at >= 0; $at = index($_, $magic, $at + 4)) {
      my $length = unpack("v", substr($_, $at + $length_at, 2));
      next unless substr($_, $at + $name_at, $length) eq "big.bin";
      substr($_, $at + $size_at, 4) = pack("V", 1000) if unpack("V", substr($_, $at + $size_at, 4));
    }
  }' "$out/lying-size.zip"
rm -rf lying_in/big.bin

# --- items that would land outside the destination ------------------------------------------
mkdir -p hostile && cd hostile
printf 'outside\n' > evil.txt
bsdtar --format 7zip -cf "$out/dotdot.7z" -s ',^,../,' evil.txt
bsdtar --format 7zip -cf "$out/dotdot-inner.7z" -s ',^,sub/../../,' evil.txt
bsdtar --format 7zip -cf "$out/absolute.7z" -P -s ',^,/tmp/kivelo-extract-escape-check/,' evil.txt
# Drive letters cannot be typed into bsdtar; store a same-length name and patch it (zip names
# carry no checksum).
cp evil.txt Xq_evil.txt && cp evil.txt Xqqevil.txt
bsdtar --format zip -cf "$out/drive.zip" Xq_evil.txt
bsdtar --format zip -cf "$out/dotdot-backslash.zip" Xqqevil.txt
perl -0777 -pi -e 's/Xq_evil/C:\\evil/g' "$out/drive.zip"
perl -0777 -pi -e 's/Xqqevil/..\\evil/g' "$out/dotdot-backslash.zip"
ln -s ../../outside.txt link_up
ln -s /etc/passwd link_abs
bsdtar --format 7zip -cf "$out/link-up.7z" link_up
bsdtar --format 7zip -cf "$out/link-absolute.7z" link_abs
# Each link reads as inside, but "a" passes through "x", which is the destination itself.
mkdir -p chain/q && cd chain
ln -s . x && ln -s x/.. a && printf 'outside\n' > q/escaped.txt
bsdtar --format 7zip -cf "$out/link-chain.7z" -s ',^q/,a/,' x a q/escaped.txt
cd ..
# Names Windows reads as a device, a stream or a shorter name, after an ordinary item.
mkdir -p special/sub && cd special
printf 'ok\n' > ok.txt && printf 'device\n' > sub/nul.txt && printf 'stream\n' > 'ok.txt:hidden' &&
  printf 'dot\n' > 'trailing.'
bsdtar --format 7zip -cf "$out/device-name.7z" ok.txt sub/nul.txt
bsdtar --format zip -cf "$out/stream-name.zip" ok.txt 'ok.txt:hidden'
bsdtar --format 7zip -cf "$out/trailing-dot.7z" ok.txt 'trailing.'
cd ..
# A link that stays inside is kept.
mkdir -p inside/sub && cd inside
printf 'target\n' > sub/file.txt && ln -s sub/file.txt link
bsdtar --format 7zip -cf "$out/link-inside.7z" sub link
cd "$out"
