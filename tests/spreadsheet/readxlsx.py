#!/usr/bin/python3
# Reads an .xlsx workbook back with openpyxl (a reader we did not write) and
# prints what the tests check as JSON.
#   readxlsx.py FILE          every cell with its value, type, format, font,
#                             fill and borders; merged ranges; column widths
#   readxlsx.py FILE summary  per sheet: name, row count, first two rows and
#                             the last row (values only; for large files)
import datetime
import json
import sys

import openpyxl


def value(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    return v


def color(c):
    if c is None or c.rgb is None or not isinstance(c.rgb, str):
        return None
    return c.rgb


def cell(c):
    return {
        "v": value(c.value),
        "t": c.data_type,
        "fmt": c.number_format,
        "font": {"name": c.font.name, "size": c.font.sz, "bold": bool(c.font.b), "color": color(c.font.color)},
        "fill": color(c.fill.fgColor) if c.fill and c.fill.fill_type == "solid" else None,
        "border": [c.border.left.style, c.border.right.style, c.border.top.style, c.border.bottom.style],
        "align": c.alignment.horizontal,
    }


def full(path):
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets:
        out.append({
            "name": ws.title,
            "max_row": ws.max_row,
            "max_col": ws.max_column,
            "merged": sorted(str(r) for r in ws.merged_cells.ranges),
            "widths": {k: d.width for k, d in ws.column_dimensions.items()},
            "rows": [[cell(c) for c in row] for row in ws.iter_rows()],
        })
    return {"sheets": out}


def summary(path):
    wb = openpyxl.load_workbook(path, read_only=True)
    out = []
    for ws in wb.worksheets:
        rows = 0
        first = []
        last = None
        for row in ws.iter_rows(values_only=True):
            rows += 1
            vals = [value(v) for v in row]
            if len(first) < 2:
                first.append(vals)
            last = vals
        out.append({"name": ws.title, "rows": rows, "first": first, "last": last})
    return {"sheets": out}


if __name__ == "__main__":
    mode = sys.argv[2] if len(sys.argv) > 2 else "full"
    data = summary(sys.argv[1]) if mode == "summary" else full(sys.argv[1])
    json.dump(data, sys.stdout, ensure_ascii=False)
