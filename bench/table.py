#!/usr/bin/env python3
"""Turns the JSON output of reader_bench and catalogue_bench into the Markdown
tables of bench/README.md: medians of the repetitions, with ratios against the
peers measured in the same run."""
import json
import sys


def medians(path):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].removesuffix("/real_time")
        scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
        out[name] = {"real": b["real_time"] * scale, "cpu": b["cpu_time"] * scale,
                     "bytes": b.get("file_bytes", 0), "reps": b.get("repetitions", 0)}
    return out, data["context"]


def reader_table(m):
    rows = ["| file | reader | wall ms | wall MB/s | CPU ms | CPU MB/s | ours ÷ inih (wall / CPU) | ours ÷ GKeyFile (wall / CPU) |",
            "|---|---|---:|---:|---:|---:|---:|---:|"]
    for size in ("1MB", "32MB", "256MB"):
        ours = m.get(f"reader/ours/{size}")
        for reader in ("ours", "inih", "gkeyfile", "ours-full-index"):
            r = m.get(f"reader/{reader}/{size}")
            if r is None:
                continue
            mb = r["bytes"] / 1e6
            ratio = {}
            for peer in ("inih", "gkeyfile"):
                p = m.get(f"reader/{peer}/{size}")
                if reader == "ours" and p is not None:
                    ratio[peer] = f"{p['real'] / r['real']:.1f}× / {p['cpu'] / r['cpu']:.1f}×"
                else:
                    ratio[peer] = ""
            rows.append(f"| {size} | {reader} | {r['real'] * 1e3:.2f} | {mb / r['real']:.0f} | "
                        f"{r['cpu'] * 1e3:.2f} | {mb / r['cpu']:.0f} | {ratio['inih']} | {ratio['gkeyfile']} |")
    return "\n".join(rows)


def catalogue_table(m):
    rows = ["| operation | series | ours wall ms | ours CPU ms | GKeyFile wall ms | GKeyFile CPU ms | GKeyFile ÷ ours (wall / CPU) | ours CPU growth vs previous row |",
            "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for op in ("LoadSeriesList", "LoadSeries-every"):
        previous = None
        for n in ("100", "1000", "10000"):
            o, g = m.get(f"{op}/ours/{n}"), m.get(f"{op}/gkeyfile/{n}")
            if o is None or g is None:
                continue
            growth = f"{o['cpu'] / previous:.1f}× for 10× series" if previous else ""
            previous = o["cpu"]
            rows.append(f"| {op} | {int(n):,} | {o['real'] * 1e3:.2f} | {o['cpu'] * 1e3:.2f} | "
                        f"{g['real'] * 1e3:.2f} | {g['cpu'] * 1e3:.2f} | "
                        f"{g['real'] / o['real']:.1f}× / {g['cpu'] / o['cpu']:.1f}× | {growth} |")
    return "\n".join(rows)


def main():
    reader, context = medians(sys.argv[1])
    catalogue, _ = medians(sys.argv[2])
    reps = max((r["reps"] for r in reader.values()), default=0)
    print(f"Run {context['date']} on {context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz, "
          f"load average {', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}; medians of {reps} repetitions.\n")
    print("Settings-file reader (open + parse + 353 lookups; MB = 10^6 bytes):\n")
    print(reader_table(reader))
    print("\nCatalogue scale (LoadSeries-every: LoadSeries on every series of the catalogue in turn):\n")
    print(catalogue_table(catalogue))


if __name__ == "__main__":
    main()
