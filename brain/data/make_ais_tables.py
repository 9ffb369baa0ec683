#!/usr/bin/env python3
"""Writes the selector's demonstration tables under vendor/etc/ais/.

A handset with 8 cores in 3 clusters: cluster 0 (cores 0-3, little), cluster 1 (cores 4-6, big),
cluster 2 (core 7, prime), and one DDR frequency list shared by every CPU operating point.
CPU frequencies are in kHz, DDR frequencies in MHz; samples must report them in the same units.

Cluster 1 carries every CPU frequency of cluster 2 (the highest cluster) at every DDR frequency:
the calibrator's learning stages look up cluster 1 at the CPU level the selector scales back to,
which is always a level of the highest cluster.
"""
import os

CPU = {
    0: [300000, 576000, 768000, 1017600, 1248000, 1497600, 1804800],
    1: [710400, 1056000, 1401600, 1766400, 2131200, 2419200],
    2: [1056000, 1401600, 1766400, 2131200, 2419200],
}
DDR = [547, 768, 1017, 1353, 1555, 1804, 2092]
IPC = {0: 1.1, 1: 1.9, 2: 2.3}          # instructions per cycle of a render thread
CORE_MW_PER_GHZ3 = {0: 28.0, 1: 95.0, 2: 150.0}  # dynamic power ~ f^3 (voltage follows f)
CORE_STATIC_MW = {0: 12.0, 1: 45.0, 2: 70.0}
PACKAGES = [("com.velmora.launcher", 1), ("com.example.scroller", 1), ("com.example.racer", 2),
            ("com.example.unmapped", -1)]
# Per weight file: (L3 miss cost at the top DDR frequency in us, L2 miss cycles, constant us).
PROFILES = {1: (0.085, 18.0, 180.0), 2: (0.11, 22.0, 260.0)}


def power_mw(cluster, khz, mhz):
    ghz = khz / 1e6
    core = CORE_STATIC_MW[cluster] + CORE_MW_PER_GHZ3[cluster] * ghz ** 3
    ddr = 40.0 + 0.00006 * mhz ** 2
    return core + ddr


def weights(cluster, khz, mhz, profile):
    l3_top, l2_cycles, const_us = profile
    ghz = khz / 1e6
    w0 = 1.0 / (ghz * 1e3 * IPC[cluster])            # us per instruction
    w1 = l3_top * (DDR[-1] / mhz) ** 0.6               # us per L3 miss: slower DDR, longer miss
    w2 = l2_cycles / (ghz * 1e3)                       # us per L2 miss
    return w0, w1, w2, const_us


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vendor", "etc", "ais")
    os.makedirs(os.path.join(root, "weight_table"), exist_ok=True)
    with open(os.path.join(root, "power_data.csv"), "w") as f:
        f.write("cluster,cpu_freq,ddr_freq,power\n")
        for c, freqs in CPU.items():
            for khz in freqs:
                for mhz in DDR:
                    f.write("%d,%d,%d,%.3f\n" % (c, khz, mhz, power_mw(c, khz, mhz)))
    with open(os.path.join(root, "package_name_mapping.txt"), "w") as f:
        f.write("package,weight_file\n")
        for name, number in PACKAGES:
            f.write("%s,%d\n" % (name, number))
    for number, profile in PROFILES.items():
        path = os.path.join(root, "weight_table", "weight_file_%d.csv" % number)
        with open(path, "w") as f:
            f.write("cluster,cpu_freq,ddr_freq,w_inst,w_l3_miss,w_l2_miss,w_const\n")
            for c, freqs in CPU.items():
                for khz in freqs:
                    for mhz in DDR:
                        f.write("%d,%d,%d,%.7g,%.7g,%.7g,%.7g\n" %
                                ((c, khz, mhz) + weights(c, khz, mhz, profile)))


if __name__ == "__main__":
    main()
