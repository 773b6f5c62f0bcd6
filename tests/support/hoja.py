#!/usr/bin/python3
"""Reads a spreadsheet back with an independent reader and prints its cells as JSON.

hoja.py FILE [--filas N]
  .xls through xlrd, .xlsx through openpyxl. Per sheet: name, row count, whether the first row is
  frozen, column widths in characters, and the rows (the first N and the last one with --filas).
  A cell is null (empty), {"n": number}, {"s": text}, {"b": logical} or {"d": "ISO date", "f": format}.
"""
import datetime
import json
import sys


def xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    out = []
    for sh in book.sheets():
        rows = []
        for r in range(sh.nrows):
            row = []
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    row.append(None)
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    row.append({"s": cell.value})
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    row.append({"n": cell.value})
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    row.append({"b": bool(cell.value)})
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                    t = xlrd.xldate_as_tuple(cell.value, book.datemode)
                    d = datetime.datetime(*t) if t[0] else datetime.datetime(1899, 12, 31, *t[3:])
                    row.append({"d": d.isoformat(), "f": fmt})
                else:
                    row.append({"e": cell.value})
            rows.append(row)
        widths = [sh.colinfo_map[c].width / 256 if c in sh.colinfo_map else None for c in range(sh.ncols)]
        out.append({"name": sh.name, "nrows": sh.nrows, "frozen": bool(sh.panes_are_frozen) and sh.horz_split_pos == 1,
                    "widths": widths, "rows": rows})
    return out


def xlsx(path):
    import openpyxl
    from openpyxl.utils import get_column_letter
    book = openpyxl.load_workbook(path)
    out = []
    for sh in book.worksheets:
        rows = []
        for r in sh.iter_rows():
            row = []
            for cell in r:
                v = cell.value
                if v is None or v == "":
                    row.append(None)
                elif isinstance(v, bool):
                    row.append({"b": v})
                elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                    if isinstance(v, datetime.time):
                        v = datetime.datetime(1899, 12, 31, v.hour, v.minute, v.second)
                    row.append({"d": v.isoformat(), "f": cell.number_format})
                elif isinstance(v, (int, float)):
                    row.append({"n": float(v)})
                else:
                    row.append({"s": str(v)})
            rows.append(row)
        ncols = max((len(r) for r in rows), default=0)
        widths = [sh.column_dimensions[get_column_letter(c + 1)].width for c in range(ncols)]
        out.append({"name": sh.title, "nrows": len(rows), "frozen": sh.freeze_panes == "A2",
                    "widths": widths, "rows": rows})
    return out


def main():
    path = sys.argv[1]
    limit = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == "--filas" else None
    sheets = xlsx(path) if path.lower().endswith(".xlsx") else xls(path)
    if limit is not None:
        for s in sheets:
            if len(s["rows"]) > limit + 1:
                s["rows"] = s["rows"][:limit] + s["rows"][-1:]
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
