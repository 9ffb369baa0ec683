# 32-bit ARM with NEON through Debian's cross compiler and multiarch
# libraries. Debian's default armhf flags give no NEON, so the flags say so;
# Highway then takes NEON as its static target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# Test programs run under user-mode emulation with the multiarch C library
# (libc6:armhf); the cross toolchain's own copy under /usr/arm-linux-gnueabihf
# crashes thread creation under this qemu.
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-arm-static -E LD_LIBRARY_PATH=/usr/lib/arm-linux-gnueabihf:/lib/arm-linux-gnueabihf)
