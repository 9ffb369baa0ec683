#!/usr/bin/env python3
"""Reports of the brain demonstration, from the handset simulator's logs and the service's dump.

  brain_report.py live --sim-log LOG --dump CSV
      Prints one line per simulated second while the run goes on: frames delivered (OFPS),
      janks, the service's mean budget, its mean instruction prediction error, the operating
      point the frames ran at and their modelled energy. The budget and the prediction come from
      the dump, which the service writes in batches of 300 frames, so lines trail the run by a
      few seconds. Ends when the simulator logs its summary.
  brain_report.py mark TEXT
      Inserts TEXT into the running simulator's log (as a control-daemon "mark" datagram), where
      the live report shows it before the second in which it arrived.
  brain_report.py final --service LOG --max LOG --schedutil LOG --oracle LOG --dump CSV
                        --chart OUT
      Prints the table of the service's run against the three baselines (all at maximum, the
      stock kernel's schedutil-like governors, and the per-frame oracle) and draws, with
      matplotlib, OUT.svg and OUT.png: the service's frame length against its budget, the CPU
      and DDR frequencies each run chose, and each run's energy per second.
"""
import argparse
import math
import os
import socket
import sys
import time

LAG_SECONDS = 7  # the dump is written every 300 frames: wait this long for a second's rows


def parse_fields(line):
    fields = {}
    for word in line.split()[1:]:
        if "=" in word:
            key, value = word.split("=", 1)
            fields[key] = value
    return fields


class SimLog:
    """Frames, seconds and the summary of one simulator log, read incrementally."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ""
        self.frames = {}        # frame number -> fields
        self.frame_order = []
        self.seconds = {}       # second -> fields
        self.summary = None
        self.marks = []

    def poll(self):
        if not os.path.exists(self.path):
            return
        with open(self.path) as f:
            f.seek(self.offset)
            data = f.read()
            self.offset = f.tell()
        data = self.partial + data
        lines = data.split("\n")
        self.partial = lines.pop()
        for line in lines:
            if line.startswith("frame "):
                number = int(line.split()[1])
                self.frames[number] = parse_fields(line)
                self.frame_order.append(number)
            elif line.startswith("second "):
                fields = parse_fields(line)
                self.seconds[int(line.split()[1])] = fields
            elif line.startswith("summary "):
                self.summary = parse_fields(line)
            elif line.startswith("mark "):
                words = line.split(" ", 2)
                self.marks.append((int(words[1].split("=")[1]), words[2] if len(words) > 2 else ""))


class Dump:
    """Rows of the service's CSV dump by the simulator's frame number (notify_start_ts_us)."""

    def __init__(self, path):
        self.path = path
        self.rows = {}
        self.size = -1

    def poll(self):
        if not os.path.exists(self.path) or os.path.getsize(self.path) == self.size:
            return
        self.size = os.path.getsize(self.path)
        with open(self.path) as f:
            lines = f.read().split("\n")
        if len(lines) < 2:
            return
        header = lines[0].split(",")
        col = {name: i for i, name in enumerate(header)}
        for line in lines[1:-1]:
            values = line.split(",")
            if len(values) < 90:
                continue
            frame = int(values[col["notify_start_ts_us"]])
            self.rows[frame] = {
                "allow": float(values[col["allow time"]]),
                "predict": float(values[col["Predict Inst"]]),
                "inst": float(values[col["instruction"]]),
                "sel_cpu": int(values[col["[Sel]CPU freq"]]),
            }


def second_line(second, fields, frames_of_second, dump):
    budgets = []
    errors = []
    for number in frames_of_second:
        row = dump.rows.get(number)
        if row is None:
            continue
        if row["allow"] > 0 and not math.isnan(row["allow"]):
            budgets.append(row["allow"])
        if row["predict"] > 0 and row["inst"] > 0:
            errors.append(abs(row["predict"] - row["inst"]) / row["inst"])
    budget = "%6.2f" % (sum(budgets) / len(budgets)) if budgets else "     -"
    error = "%5.1f%%" % (100 * sum(errors) / len(errors)) if errors else "     -"
    return ("%3d s  %-6s OFPS %2s  janks %2s  budget %s ms  pred.err %s  cluster %s  "
            "CPU %4d MHz  DDR %4s MHz  energy %7.1f mJ" % (
                second, fields["scene"], fields["frames"], fields["janks"], budget, error,
                fields["cluster"], int(fields["cpu"]) // 1000, fields["ddr"],
                float(fields["energy_mj"])))


def frames_by_second(sim):
    by_second = {}
    for number in sim.frame_order:
        start_s = float(sim.frames[number]["t_ms"]) / 1000.0
        by_second.setdefault(int(start_s), []).append(number)
    return by_second


def live(args):
    sim = SimLog(args.sim_log)
    dump = Dump(args.dump)
    printed = -1
    print("  t    scene  OFPS     janks    budget        pred.err  operating point"
          "                 energy")
    while True:
        sim.poll()
        dump.poll()
        finished = sim.summary is not None
        last = max(sim.seconds) if sim.seconds else -1
        by_second = frames_by_second(sim)
        for second in sorted(s for s in sim.seconds if s > printed):
            if not finished and second > last - LAG_SECONDS:
                break
            for frame, text in sim.marks:
                if frame + 1 in by_second.get(second, []):
                    print("  >>> %s" % text)
            print(second_line(second, sim.seconds[second], by_second.get(second, []), dump))
            printed = second
        sys.stdout.flush()
        if finished:
            return
        time.sleep(0.5)


RUNS = (("service", "service"), ("max", "all at maximum"), ("schedutil", "schedutil-like"),
        ("oracle", "oracle"))
COLOURS = {"service": "#d9480f", "max": "#555555", "schedutil": "#1f5fbf", "oracle": "#2a9d2a"}


def frame_series(log, key, scale=1.0):
    numbers = list(log.frame_order)
    return ([float(log.frames[n]["t_ms"]) / 1000.0 for n in numbers],
            [float(log.frames[n][key]) * scale for n in numbers])


def draw_chart(logs, dump, prefix):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    service = logs["service"]
    fig, axes = plt.subplots(4, 1, figsize=(12, 11), sharex=True)
    t, length = frame_series(service, "length_us", 1e-3)
    axes[0].plot(t, length, color="#1f5fbf", linewidth=0.7, label="frame length")
    budget = [(float(service.frames[n]["t_ms"]) / 1000.0, dump.rows[n]["allow"])
              for n in service.frame_order
              if n in dump.rows and dump.rows[n]["allow"] > 0
              and not math.isnan(dump.rows[n]["allow"])]
    if budget:
        axes[0].plot([a for a, _ in budget], [b for _, b in budget], color=COLOURS["service"],
                     linewidth=1.2, label="budget (allow time)")
    axes[0].axhline(1000.0 / 60, color="#999999", linewidth=0.8, linestyle="--",
                    label="vsync period")
    axes[0].set_ylim(0, 50)
    axes[0].set_ylabel("ms")
    axes[0].set_title("Service: frame length against its budget")
    for key, label in RUNS:
        log = logs[key]
        tt, cpu = frame_series(log, "cpu", 1e-3)
        axes[1].step(tt, cpu, where="post", color=COLOURS[key], linewidth=0.8, label=label)
        tt, ddr = frame_series(log, "ddr")
        axes[2].step(tt, ddr, where="post", color=COLOURS[key], linewidth=0.8, label=label)
        seconds = sorted(log.seconds)
        axes[3].step(seconds, [float(log.seconds[s]["energy_mj"]) for s in seconds],
                     where="post", color=COLOURS[key], linewidth=1.2, label=label)
    axes[1].set_ylabel("CPU MHz")
    axes[1].set_title("Chosen CPU frequency")
    axes[2].set_ylabel("DDR MHz")
    axes[2].set_title("Chosen DDR frequency")
    axes[3].set_ylabel("mJ per second")
    axes[3].set_title("Energy per second")
    axes[3].set_xlabel("simulated time (s)")
    for ax in axes:
        ax.grid(True, linewidth=0.3)
        ax.legend(loc="upper right", fontsize=8)
    fig.tight_layout()
    for suffix in ("svg", "png"):
        fig.savefig("%s.%s" % (prefix, suffix), dpi=100)
    plt.close(fig)


def final(args):
    dump = Dump(args.dump)
    dump.poll()
    logs = {}
    for key, _ in RUNS:
        logs[key] = SimLog(getattr(args, key))
        logs[key].poll()
    maximum = float(logs["max"].summary["energy_mj"])
    print("%-16s %8s %10s %7s %11s %9s %12s" % (
        "after warm-up", "frames", "on time", "janks", "energy", "mean OFPS", "energy/max"))
    for key, label in RUNS:
        s = logs[key].summary
        energy = float(s["energy_mj"])
        print("%-16s %8s %9s%% %7s %9.1f J %9s %11.0f%%" % (
            label, s["frames"], s["on_time_pct"], s["janks"], energy / 1000.0, s["avg_ofps"],
            100.0 * energy / maximum))
    draw_chart(logs, dump, args.chart)
    print("chart: %s.svg, %s.png" % (args.chart, args.chart))


def mark(args):
    path = os.path.join(os.environ["VENDOR_ROOT"], "dev/socket/control_daemon")
    with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as sock:
        sock.sendto(("mark " + args.text).encode(), path)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    p = sub.add_parser("live")
    p.add_argument("--sim-log", required=True)
    p.add_argument("--dump", required=True)
    p = sub.add_parser("mark")
    p.add_argument("text")
    p = sub.add_parser("final")
    p.add_argument("--service", required=True)
    p.add_argument("--max", required=True)
    p.add_argument("--schedutil", required=True)
    p.add_argument("--oracle", required=True)
    p.add_argument("--dump", required=True)
    p.add_argument("--chart", required=True)
    args = parser.parse_args()
    {"live": live, "mark": mark, "final": final}[args.mode](args)


if __name__ == "__main__":
    main()
