#!/usr/bin/env bash
# Lays out a sample appliance and an upgrade patch inside the sandbox, from scratch:
#   - a boot device: the factory partition /dev/tarvboot1 and the boot partition
#     /dev/tarvboot2, loop devices with real ext2 and the current boot images with
#     their checksum manifest;
#   - the installed system's /etc.defaults/VERSION, factory defaults and /etc/tarvinfo.conf;
#   - the system partition /dev/md0 (ext4) and the working volume /volume1 (ext4, mounted);
#   - the patch in /volume1/upd@te: the boot items, VERSION, checksum.tarv, a real xz
#     hda1.tgz, packages, indexdb.tgz and the BIOS files with a stand-in flash tool;
#   - stand-ins for the platform's own tools that do not exist here.
# Loop devices it attaches are listed in /run/sample-loops for the clean-up.
#
#   make-appliance.sh UPDATER_BINARY [ROOT_ARCHIVE_MB]
set -euo pipefail
updater_bin=$1
archive_mb=${2:-4}

images=/run/sample-images
mkdir -p "$images"
: > /run/sample-loops

# A loop device over a sparse image, with a node of the platform's name for it.
attach() {
  local name=$1 size=$2 alias=$3 dev
  truncate -s "$size" "$images/$name.img"
  # Another sandbox may take the same free device first: try again with the next one.
  for _ in $(seq 20); do
    dev=$(losetup -f)
    [ -b "$dev" ] || mknod "$dev" b 7 "${dev#/dev/loop}"
    losetup "$dev" "$images/$name.img" 2>/dev/null && break
    dev=""
  done
  [ -n "$dev" ] || { echo "make-appliance: no free loop device" >&2; return 1; }
  echo "$dev" >> /run/sample-loops
  rm -f "$alias"
  mknod "$alias" b 7 "${dev#/dev/loop}"
}

# One checksum-manifest line: CRC, length, name, sample key (offset 0) and the sum of
# the first four bytes.
manifest_line() {
  local dir=$1 name=$2 crc len sum
  read -r crc len _ < <(/usr/libexec/cksum.real "$dir/$name")
  sum=$(head -c 4 "$dir/$name" | od -An -tu1 | tr -s ' ' '\n' | awk '{s+=$1} END {print s+0}')
  echo "$crc $len $name $len $sum"
}

# --- stand-ins for the platform's tools ------------------------------------------------
cp /usr/bin/cksum /usr/libexec/cksum.real
cat > /usr/bin/cksum <<'EOF'
#!/bin/sh
# The platform's cksum takes "-o 3" for the POSIX CRC, Debian's prints it by default.
[ "$1" = -o ] && [ "$2" = 3 ] && shift 2
exec /usr/libexec/cksum.real "$@"
EOF
chmod 755 /usr/bin/cksum

cat > /bin/get_key_value <<'EOF'
#!/bin/sh
# The system's key reader: get_key_value FILE KEY prints the value.
sed -n "s/^$2=\"\{0,1\}\([^\"]*\)\"\{0,1\}\$/\1/p" "$1" | head -n 1
EOF
chmod 755 /bin/get_key_value

printf 0 > /proc/sys/kernel/tarv_install_flag
touch /initrd                      # an installed system, not the installer

# --- the installed system ----------------------------------------------------------------
mkdir -p /etc.defaults
cat > /etc.defaults/VERSION <<'EOF'
majorversion="4"
minorversion="1"
buildphase="0"
buildnumber="3000"
EOF
cat > /etc.defaults/tarvinfo.conf <<'EOF'
unique="tarv_x86_sample"
supportraid="yes"
maxlanport="2"
EOF
cat > /etc/tarvinfo.conf <<'EOF'
unique="tarv_x86_sample"
maxlanport="1"
timezone="Amsterdam"
EOF

# The system partition, as the RAID boards have it.
attach md0 1G /dev/md0
mkfs.ext4 -q /dev/md0

# The working volume.
attach volume1 1G /dev/sample-volume1
mkfs.ext4 -q /dev/sample-volume1
mkdir -p /volume1
mount /dev/sample-volume1 /volume1

# The boot device with the current images.
attach tarvboot1 16M /dev/tarvboot1
# The boot partition takes the patch's items, the root archive and the updater among them
# (the updater carries its libraries and ICU's data, some 35 MB), with room for a retry.
updater_mb=$(( ($(stat -c %s "$updater_bin") + 1048575) / 1048576 ))
attach tarvboot2 "$((archive_mb * 2 + updater_mb * 2 + 32))M" /dev/tarvboot2
mkfs.ext2 -q /dev/tarvboot1
mkfs.ext2 -q /dev/tarvboot2
mkdir -p /tmp/bootmnt
mount /dev/tarvboot2 /tmp/bootmnt
head -c 300000 /dev/urandom > /tmp/bootmnt/zImage
head -c 200000 /dev/urandom > /tmp/bootmnt/rd.gz
echo "old grub checksum" > /tmp/bootmnt/grub_cksum.tarv
for f in zImage rd.gz grub_cksum.tarv; do manifest_line /tmp/bootmnt "$f"; done > /tmp/bootmnt/checksum.tarv
umount /tmp/bootmnt

# --- the patch -----------------------------------------------------------------------------
patch=/volume1/upd@te
mkdir -p "$patch/packages"
head -c 320000 /dev/urandom > "$patch/zImage"
head -c 220000 /dev/urandom > "$patch/rd.gz"
echo "new grub checksum" > "$patch/grub_cksum.tarv"
cp "$updater_bin" "$patch/updater"

# The root archive: a small tree and a block of data of the requested size, xz-compressed.
root=$(mktemp -d)
mkdir -p "$root/etc" "$root/usr/bin"
echo "VXM sample root" > "$root/etc/issue"
head -c "$((archive_mb * 1024 * 1024))" /dev/urandom > "$root/usr/bin/payload"
tar -C "$root" -cf - . | xz -0 -T1 > "$patch/hda1.tgz"
extract_kb=$(( ($(tar -C "$root" -cf - . | wc -c) + 1023) / 1024 ))
rm -rf "$root"
echo "sample package" > "$patch/packages/sample.pkg"
tar -czf "$patch/indexdb.tgz" -C "$patch/packages" .

cat > "$patch/VERSION" <<EOF
unique="tarv_x86_sample"
majorversion="4"
minorversion="1"
buildphase="0"
buildnumber="3100"
extractsize="$extract_kb"
packageextractsize="1"
indexdbextractsize="1"
EOF

# BIOS: the image, the vendor's flash tool (a stand-in answering with ROM ids) and its module.
head -c 65536 /dev/urandom > "$patch/bios.ROM"
for m in amifldrv_mod64.o amifldrv_mod64_2_6_32.o amifldrv_mod64_3_2_11.o; do
  echo "kernel module $m" > "$patch/$m"
done
cat > "$patch/afulnx_64" <<'EOF'
#!/bin/sh
# Stand-in for the board vendor's flash tool: the board has ROM id 11, the image 12.
case "$*" in
  "/s") echo "ROM ID of current system : 1AAAA11" ;;
  "bios.ROM /u") echo "ROM ID in file : 1AAAA12" ;;
  "bios.ROM /p /b /n /c /x /Q") echo "Flashing... done" ;;
  *) echo "unknown arguments: $*" >&2; exit 1 ;;
esac
EOF
chmod 755 "$patch/afulnx_64"

(cd "$patch" && for f in zImage rd.gz grub_cksum.tarv updater VERSION hda1.tgz; do manifest_line . "$f"; done) \
  > "$patch/checksum.tarv"
