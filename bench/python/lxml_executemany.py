#!/usr/bin/python3
"""The hand-written route a user might take instead of the program: stream the benchmark XML with
lxml's iterparse and insert the rows with psycopg2's executemany into the stand-in, into a table of
the same columns. Prints rows, seconds and the peak memory of the process.

Usage: eval "$(scripts/oracle-standin env)"; bench/python/lxml_executemany.py FILE [BATCH]
Needs the Debian packages python3-lxml and python3-psycopg2 (bench/setup-python installs them).
"""
import datetime
import os
import resource
import sys
import time

import psycopg2
from lxml import etree

COLUMNS = ("id numeric(10), type varchar(1), created timestamp, name varchar(40), amount numeric(12,2), "
           "odate timestamp, qty numeric(5), street varchar(40), city varchar(30), zip varchar(5)")
INSERT = ("insert into bench_python (id, type, created, name, amount, odate, qty, street, city, zip) "
          "values (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s)")


def rows(path):
    for _, rec in etree.iterparse(path, events=("end",), tag="record"):
        address = rec.find("address")
        yield (int(rec.get("id")), rec.get("type"), datetime.datetime.fromisoformat(rec.get("created")),
               rec.findtext("name").strip(), rec.findtext("amount").strip(),
               datetime.datetime.strptime(rec.findtext("date").strip(), "%d/%m/%Y"), int(rec.findtext("qty")),
               address.findtext("street"), address.findtext("city"), address.findtext("zip"))
        rec.clear()
        while rec.getprevious() is not None:
            del rec.getparent()[0]


def main():
    path = sys.argv[1]
    batch = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    conn = psycopg2.connect(os.environ["STANDIN_PSQL_URL"])
    cur = conn.cursor()
    cur.execute("drop table if exists bench_python")
    cur.execute("create table bench_python (" + COLUMNS + ")")
    conn.commit()
    start = time.monotonic()
    pending = []
    for row in rows(path):
        pending.append(row)
        if len(pending) >= batch:
            cur.executemany(INSERT, pending)
            pending.clear()
    if pending:
        cur.executemany(INSERT, pending)
    conn.commit()
    seconds = time.monotonic() - start
    cur.execute("select count(*) from bench_python")
    count = cur.fetchone()[0]
    cur.execute("drop table bench_python")
    conn.commit()
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"lxml iterparse + executemany: {count} rows in {seconds:.1f} s = {count / seconds:.0f} rows/s; "
          f"peak memory {peak:.1f} MB")


if __name__ == "__main__":
    main()
