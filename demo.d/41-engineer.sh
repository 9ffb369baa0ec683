#!/bin/sh
# A short engineering session against a temporary device tree: the engineering service runs in
# its own process and a client writes and reads typed items and records through HIDL.
set -eu
. "$(dirname "$0")/common.sh"
MANAGER="$BUILD_DIR/platform/hidl/manager/hwservicemanager"
SERVICE="$BUILD_DIR/engineer/vendor.velmora.zezodazoz.engineer@1.0-service"
CLI="$BUILD_DIR/tools/engineer_cli/engineer_cli"
SOTER="$BUILD_DIR/tools/soter_test_server/soter_test_server"

demo_root

# The device: integrated reserve partition on eMMC (sparse, 5 MiB), the radio files, the kernel's
# version texts, the persist directories and the vibrator nodes. The master-clear adb flag waits
# in the partition for the service to consume it.
mkdir -p "$VENDOR_ROOT/dev/block/bootdevice/by-name" \
  "$VENDOR_ROOT/mnt/vendor/vurnreserve/radio" "$VENDOR_ROOT/mnt/vendor/vurnreserve/system/config" \
  "$VENDOR_ROOT/mnt/vendor/persist/engineermode" "$VENDOR_ROOT/mnt/vendor/persist/camera" \
  "$VENDOR_ROOT/mnt/vendor/persist/usage" "$VENDOR_ROOT/proc/vurnVersion" \
  "$VENDOR_ROOT/sys/class/leds/vibrator" "$VENDOR_ROOT/data/property"
truncate -s 5M "$VENDOR_ROOT/dev/block/bootdevice/by-name/vurnreserve1"
: > "$VENDOR_ROOT/mnt/vendor/vurnreserve/radio/exp_operator_devicelock_imsi.config"
: > "$VENDOR_ROOT/mnt/vendor/vurnreserve/radio/exp_region_netlock.config"
printf 'PRJ-2201\n' > "$VENDOR_ROOT/proc/vurnVersion/prjVersion"
printf '12GB\n' > "$VENDOR_ROOT/proc/vurnVersion/ramSize"
printf 'ENABLE_BY_MASTERCLEAR' | dd of="$VENDOR_ROOT/dev/block/bootdevice/by-name/vurnreserve1" \
  bs=1 seek=$((0x41B000)) conv=notrunc status=none
for node in cali duration index activate motor_old; do
  : > "$VENDOR_ROOT/sys/class/leds/vibrator/$node"
done
printf '170\n' > "$VENDOR_ROOT/sys/class/leds/vibrator/f0"
# No SOTER service runs here: keep the wait for it short.
printf '200' > "$VENDOR_ROOT/data/property/hidl.getservice.wait_ms"

demo_start_ready "$MANAGER" 2>"$VENDOR_ROOT/manager.log"
demo_start "$SERVICE" 2> "$VENDOR_ROOT/service.log"

echo "-- start-up"
"$CLI" read 1000054
echo "vendor.vurn.engineer.adb.flag = $(cat "$VENDOR_ROOT/data/property/vendor.vurn.engineer.adb.flag")"

echo "-- typed items"
"$CLI" save 1000036 "$(printf '460001234567890' | od -An -tx1 | tr -d ' \n')"
"$CLI" read 1000035
"$CLI" save 1000011 01
"$CLI" read 1000010
"$CLI" save 100006 "$(printf 'BLUE0001' | od -An -tx1 | tr -d ' \n')"
"$CLI" read 100005
"$CLI" read 1000049
"$CLI" read 1000047

echo "-- records"
"$CLI" wp-set 1
"$CLI" wp-get
"$CLI" battery-set 16 0a0b0c0d
"$CLI" battery-get 16 4
"$CLI" result-set 3 1
"$CLI" result-get
"$CLI" usage-save /mnt/vendor/persist/usage/launch_records_demo.txt "com.example.camera 12:01"
"$CLI" usage-save /mnt/vendor/persist/usage/launch_records_demo.txt "com.example.maps 12:07"
"$CLI" usage-read /mnt/vendor/persist/usage/launch_records_demo.txt
"$CLI" usage-save /mnt/vendor/persist/usage/../engineermode/ENG_RESULT_outside "refused"

echo "-- command translation"
KEY_TEXT=0123456789abcdef
KEY_HEX=$(printf "$KEY_TEXT" | od -An -tx1 | tr -d ' \n')
"$CLI" secrecy-save "$(printf 'rc4_key=%s\nencrypt_adb=true\n' "$KEY_TEXT")"
echo "vendor.vurn.engineer.adb.state = $(cat "$VENDOR_ROOT/data/property/vendor.vurn.engineer.adb.state")"
CIPHER=$(printf 'AT+FACTORYMODE=1' | openssl enc -aes-128-cfb -K "$KEY_HEX" -iv "$KEY_HEX" |
  od -An -tx1 | tr -d ' \n')
echo "enciphered by openssl: $CIPHER"
"$CLI" translate "$CIPHER"

echo "-- SOTER: absent, then a scripted test server"
"$CLI" device-id
demo_start_ready "$SOTER" --device-id 0:0aff10c4 --export 0:3059301306072a8648ce3d0201 \
  2>"$VENDOR_ROOT/soter.log"
"$CLI" device-id
"$CLI" export-key

echo "-- service log"
grep -E "gIsReserveIntegrate|engineer adb flag|Failed to get Soter" "$VENDOR_ROOT/service.log" || true
