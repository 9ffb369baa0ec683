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
  brain_report.py final --service LOG --max LOG --governor LOG --dump CSV --svg OUT
      Prints the table of the service's run against the two baselines and writes an SVG chart
      of frame length, budget and chosen CPU frequency over time.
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


def svg_chart(sim, dump, path):
    width, height, left, right, top, bottom = 1200, 520, 60, 70, 30, 50
    numbers = [n for n in sim.frame_order if sim.frames[n].get("sampled") == "1"]
    if not numbers:
        numbers = list(sim.frame_order)
    t = [float(sim.frames[n]["t_ms"]) / 1000.0 for n in numbers]
    length = [float(sim.frames[n]["length_us"]) / 1000.0 for n in numbers]
    cpu = [int(sim.frames[n]["cpu"]) / 1000.0 for n in numbers]
    budget = [(ti, dump.rows[n]["allow"]) for ti, n in zip(t, numbers)
              if n in dump.rows and dump.rows[n]["allow"] > 0 and not math.isnan(dump.rows[n]["allow"])]
    t0, t1 = min(t), max(t)
    ms_max = 50.0
    mhz_max = max(cpu) * 1.1

    def x(v):
        return left + (v - t0) / max(1e-9, t1 - t0) * (width - left - right)

    def y_ms(v):
        return top + (1 - min(v, ms_max) / ms_max) * (height - top - bottom)

    def y_mhz(v):
        return top + (1 - v / mhz_max) * (height - top - bottom)

    def polyline(points, colour, widthpx=1.0):
        coords = " ".join("%.1f,%.1f" % p for p in points)
        return '<polyline fill="none" stroke="%s" stroke-width="%.1f" points="%s"/>' % (
            colour, widthpx, coords)

    vsync_ms = 1000.0 / 60
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'font-family="sans-serif" font-size="12">' % (width, height),
           '<rect width="100%" height="100%" fill="white"/>']
    for ms in range(0, int(ms_max) + 1, 10):
        out.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="#eee"/>' % (
            left, width - right, y_ms(ms), y_ms(ms)))
        out.append('<text x="%d" y="%.1f" text-anchor="end">%d</text>' % (left - 5, y_ms(ms) + 4, ms))
    for mhz in range(0, int(mhz_max) + 1, 500):
        out.append('<text x="%d" y="%.1f">%d</text>' % (width - right + 5, y_mhz(mhz) + 4, mhz))
    for second in range(int(t0), int(t1) + 1, 5):
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' % (
            x(second), height - bottom + 18, second))
    out.append(polyline([(x(t0), y_ms(vsync_ms)), (x(t1), y_ms(vsync_ms))], "#999", 1))
    out.append(polyline([(x(a), y_mhz(b)) for a, b in zip(t, cpu)], "#2a9d2a", 1))
    out.append(polyline([(x(a), y_ms(b)) for a, b in zip(t, length)], "#1f5fbf", 1))
    out.append(polyline([(x(a), y_ms(b)) for a, b in budget], "#d9480f", 1.5))
    out.append('<text x="%d" y="18">frame length (ms, blue), budget (ms, orange), vsync period '
               '(grey), chosen CPU frequency (MHz, green, right axis); time in s</text>' % left)
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def final(args):
    service = SimLog(args.service)
    service.poll()
    dump = Dump(args.dump)
    dump.poll()
    runs = [("service", service)]
    for name, path in (("all at maximum", args.max), ("no locks (governor)", args.governor)):
        log = SimLog(path)
        log.poll()
        runs.append((name, log))
    maximum = float(runs[1][1].summary["energy_mj"])
    print("%-22s %8s %10s %7s %11s %9s %12s" % (
        "after warm-up", "frames", "on time", "janks", "energy", "mean OFPS", "energy/max"))
    for name, log in runs:
        s = log.summary
        energy = float(s["energy_mj"])
        print("%-22s %8s %9s%% %7s %9.1f J %9s %11.0f%%" % (
            name, s["frames"], s["on_time_pct"], s["janks"], energy / 1000.0, s["avg_ofps"],
            100.0 * energy / maximum))
    svg_chart(service, dump, args.svg)
    print("chart: %s" % args.svg)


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
    p.add_argument("--governor", required=True)
    p.add_argument("--dump", required=True)
    p.add_argument("--svg", required=True)
    args = parser.parse_args()
    {"live": live, "mark": mark, "final": final}[args.mode](args)


if __name__ == "__main__":
    main()
