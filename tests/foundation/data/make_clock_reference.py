#!/usr/bin/env python3
"""Writes clock_reference.txt, the independent reference of the date conversions, computed with
Python's datetime (proleptic Gregorian calendar).

Lines:
  T year month day hour minute second seconds_since_1970 kv_day kv_time   (1970 to 2105)
  K year month day kv_day                                                 (years 100 to 9999)
  A year month day hour minute second n year month day hour minute second (date plus n seconds)
  S|numeric text|dated text|date style 8 with time style 4|date style 11|dashed numeric text
    (texts of the moment of the T line before it)
Months are 1 to 12. Run: python3 make_clock_reference.py > clock_reference.txt
"""
import datetime
import random

EPOCH = datetime.datetime(1970, 1, 1)
DAY0 = datetime.date(1969, 12, 29)


MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def s_line(d):
    numeric = "%04d/%02d/%02d %02d:%02d:%02d" % (d.year, d.month, d.day, d.hour, d.minute, d.second)
    dated = "%2d-%s-%04d %02d:%02d:%02d" % (d.day, MONTHS[d.month - 1], d.year, d.hour, d.minute,
                                            d.second)
    style8 = "%02d-%s-%04d %02d:%02d:%02d" % (d.day, MONTHS[d.month - 1], d.year, d.hour,
                                              d.minute, d.second)
    style11 = "%02d--%02d--%04d" % (d.month, d.day, d.year)
    dashed = "%04d-%02d-%02d %02d:%02d:%02d" % (d.year, d.month, d.day, d.hour, d.minute, d.second)
    return "S|%s|%s|%s|%s|%s" % (numeric, dated, style8, style11, dashed)


def t_line(d):
    seconds = int((d - EPOCH).total_seconds())
    kv_day = (d.date() - DAY0).days
    kv_time = d.hour * 600 + d.minute * 10 + d.second // 6
    return "T %d %d %d %d %d %d %d %d %d\n%s" % (d.year, d.month, d.day, d.hour, d.minute,
                                                  d.second, seconds, kv_day, kv_time, s_line(d))


def main():
    rng = random.Random(19691229)
    lines = []
    edges = [
        datetime.datetime(1970, 1, 1, 0, 0, 0), datetime.datetime(1970, 1, 1, 0, 0, 1),
        datetime.datetime(1970, 12, 31, 23, 59, 59), datetime.datetime(1972, 2, 29, 12, 34, 56),
        datetime.datetime(1972, 3, 1, 0, 0, 0), datetime.datetime(1999, 12, 31, 23, 59, 59),
        datetime.datetime(2000, 2, 29, 0, 0, 0), datetime.datetime(2000, 3, 1, 0, 0, 0),
        datetime.datetime(2038, 1, 19, 3, 14, 7), datetime.datetime(2038, 1, 19, 3, 14, 8),
        datetime.datetime(2099, 12, 31, 23, 59, 59), datetime.datetime(2100, 2, 28, 23, 59, 59),
        datetime.datetime(2100, 3, 1, 0, 0, 0), datetime.datetime(2104, 2, 29, 6, 0, 0),
        datetime.datetime(2105, 12, 31, 23, 59, 59),
    ]
    for d in edges:
        lines.append(t_line(d))
    # Every 1 January and 1 March at noon, and one random moment per month, 1970 to 2105.
    for year in range(1970, 2106):
        lines.append(t_line(datetime.datetime(year, 1, 1, 12, 0, 0)))
        lines.append(t_line(datetime.datetime(year, 3, 1, 12, 0, 0)))
        for month in range(1, 13):
            start = datetime.datetime(year, month, 1)
            end = datetime.datetime(year + (month == 12), month % 12 + 1, 1)
            span = int((end - start).total_seconds())
            lines.append(t_line(start + datetime.timedelta(seconds=rng.randrange(span))))
    # Compressed day numbers over a wide range of years.
    for year in list(range(100, 10000, 97)) + [1600, 1700, 1800, 1900, 2000, 2100, 2400, 9999]:
        for month, day in ((1, 1), (2, 28), (3, 1), (12, 31)):
            d = datetime.date(year, month, day)
            lines.append("K %d %d %d %d" % (year, month, day, (d - DAY0).days))
        if (year % 4 == 0 and year % 100 != 0) or year % 400 == 0:
            d = datetime.date(year, 2, 29)
            lines.append("K %d 2 29 %d" % (year, (d - DAY0).days))
    # Adding seconds, any year.
    adds = [
        (datetime.datetime(2100, 2, 28, 23, 0, 0), 7200),
        (datetime.datetime(2100, 2, 28, 23, 0, 0), 3600),
        (datetime.datetime(2100, 3, 1, 12, 0, 0), -86400),
        (datetime.datetime(2500, 1, 1, 0, 0, 0), -1),
        (datetime.datetime(2060, 6, 1, 0, 0, 0), 2**31 - 1),
        (datetime.datetime(2140, 6, 1, 0, 0, 0), -2**31),
        (datetime.datetime(1900, 2, 28, 12, 0, 0), 86400),
        (datetime.datetime(2000, 2, 28, 12, 0, 0), 86400),
        (datetime.datetime(1601, 1, 1, 0, 0, 0), -1),
    ]
    while len(adds) < 1500:
        year = rng.randrange(1, 9999)
        d = datetime.datetime(year, rng.randrange(1, 13), rng.randrange(1, 29),
                              rng.randrange(24), rng.randrange(60), rng.randrange(60))
        n = rng.randrange(-2**31, 2**31)
        try:
            d + datetime.timedelta(seconds=n)
        except OverflowError:
            continue
        if not 1 <= (d + datetime.timedelta(seconds=n)).year <= 9999:
            continue
        adds.append((d, n))
    for d, n in adds:
        r = d + datetime.timedelta(seconds=n)
        lines.append("A %d %d %d %d %d %d %d %d %d %d %d %d %d" % (
            d.year, d.month, d.day, d.hour, d.minute, d.second, n,
            r.year, r.month, r.day, r.hour, r.minute, r.second))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
