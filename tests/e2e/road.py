#!/usr/bin/python3
# The road end to end: a pharmacist and a cashier drive Brelvin and Sorquay under Xvfb.
#
# Usage: road.py BUILD_DIR   (scripts/test-e2e runs it). Each step types as a person would,
# then reads back the database rows, the stock, the printed PDFs and the customer display.
import datetime
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from records import Database, PrintFolder, bright_rows, expect_texts  # noqa: E402
from xdriver import RoadFailure, XSession  # noqa: E402

APP_TITLE = "门诊收费系统"
SYSTEM = "demo"
PHARMACIST = "3001"
CASHIER = "2001"

# Menus of the main window, as the arrow keys reach them (disabled entries are skipped).
MENU_FRONT_DESK = 0
MENU_REPORTS = 1
MENU_STOCK = 2
# Entries of "库存管理" for the pharmacist, who may use all of them.
STOCK_RECEIPT, STOCK_COUNT_ENTRY, STOCK_COUNT_CONFIRM = 0, 4, 5
# Entries of "前台业务" and "报表" for the cashier.
DESK_CHARGE, DESK_REFUND, DESK_QUERY = 0, 1, 2
REPORTS_SETTLEMENT = 0

RECEIPT_REMARK = "e2e到货"
# Every text outside ASCII that the road types, put on the keymap before the programs start.
TYPED = [RECEIPT_REMARK]


def money(value):
    return f"{value:,.2f}"


class Road:
    def __init__(self, build_dir, work):
        self.work = work
        self.bin = os.path.join(work, "bin")
        self.settings = os.path.join(work, "settings")
        self.shots = os.path.join(work, "screens")
        for d in (self.bin, self.settings, self.shots):
            os.makedirs(d)
        # The programs run from a folder of their own: held prescriptions and the display's
        # slogan file live beside them.
        for name in os.listdir(os.path.join(build_dir, "bin")):
            if name in ("Brelvin", "Sorquay") or name.endswith(".rmf"):
                shutil.copy2(os.path.join(build_dir, "bin", name), self.bin)
        self.makedb = os.path.join(build_dir, "bin", "brelvin-makedb")
        self.x = XSession(os.environ.get("BRELVIN_E2E_DISPLAY", ":106"), work)
        self.db = Database(os.path.join(work, f"{SYSTEM}.mdb"))
        self.prints = PrintFolder(os.path.join(work, "print"))
        self.password = secrets.token_hex(6)
        self.brelvin = None
        self.main_window = None
        self.today = datetime.date.today()
        self.shot_count = 0

    # -- the road's pieces ---------------------------------------------------------------------
    def step(self, title):
        print(f"== {title}", flush=True)

    def shot(self, wid, name, screen=0):
        self.shot_count += 1
        return self.x.screenshot(wid, os.path.join(self.shots, f"{self.shot_count:02d}-{name}.png"),
                                 screen)

    def make_database(self):
        self.step("the clinic's database is made with its demo data")
        env = dict(os.environ, BRELVIN_WINDIR=self.settings)
        subprocess.run([self.makedb, "--demo", "--password", self.password, self.work, SYSTEM],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.bin, "SecScreen.dll"), "w", encoding="utf-8") as f:
            f.write("[SECSCREEN]\nTITLE=祝您早日康复!\n")

    def sign_in(self, code):
        """Starts Brelvin and signs in; returns the main window's id."""
        self.step(f"{code} signs in")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {"BRELVIN_WINDIR": self.settings, "BRELVIN_PRINT_DIR": self.prints.path,
               "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8"}
        self.brelvin = self.x.spawn([os.path.join(self.bin, "Brelvin"), "x", SYSTEM], self.bin, env,
                                    f"brelvin-{code}.log")
        login = self.x.wait_window(APP_TITLE, timeout=30)
        self.shot(login, "login")
        self.x.type(code)
        self.x.key("Return")
        self.x.type(self.password)
        self.x.key("Return")          # to "确定"
        self.x.key("Return")          # presses it
        self.x.wait_gone(login)
        # The low-stock warning may take the focus before the main window gets it.
        self.main_window = self.x.wait_window(APP_TITLE, besides=[login], focus=False)
        low = self.db.value("SELECT COUNT(*) FROM ZD_YP y JOIN STOREQTY s ON s.GOODSID=y.BM "
                            "WHERE ROUND(s.QTY,4)<=ROUND(y.ZDKC,4)")
        if low:
            # The low-stock warning comes once, as the main window first shows.
            alarm = self.x.wait_window("库存查询")
            self.shot(alarm, "low-stock")
            self.x.key("Escape")
            self.x.wait_gone(alarm)
        self.x.wait_for(lambda: self.x.active() == self.main_window, 10, "the main window's focus")
        self.shot(self.main_window, f"main-{code}")
        return self.main_window

    def sign_out(self):
        self.step("signs out (Ctrl+F4)")
        self.x.activate(self.main_window)
        self.x.key("ctrl+F4")
        try:
            self.brelvin.wait(15)
        except subprocess.TimeoutExpired:
            raise RoadFailure("Brelvin did not end on Ctrl+F4")
        if self.brelvin.returncode != 0:
            raise RoadFailure(f"Brelvin ended with status {self.brelvin.returncode}")

    def open_menu(self, menu, entry, title):
        """Opens a function window from the main menu by the keyboard; returns its id."""
        self.x.key("alt")
        self.x.key(*(["Right"] * menu), "Down", *(["Down"] * entry), "Return")
        return self.x.wait_window(title)

    def message_box(self, besides):
        """Waits for a message box (captioned with the application title) and closes it."""
        box = self.x.wait_window(APP_TITLE, besides=besides)
        self.shot(box, "message")
        self.x.key("Return")
        self.x.wait_gone(box)
        return box

    def print_from_preview(self, report_title):
        """The stored template shows its preview: print it from there and close it."""
        preview = self.x.wait_window(f"打印预览 - {report_title}")
        self.shot(preview, "preview")
        # The page has the focus first; "打印" is the sixth stop after it.
        self.x.key(*(["Tab"] * 6), "space")
        text = self.prints.wait_new(report_title)
        self.x.key("Escape")
        self.x.wait_gone(preview)
        return text

    def type_line_cells(self, cells):
        """Types a grid line: text for a cell, None to pass a cell with Enter."""
        for cell in cells:
            if cell is not None:
                self.x.type(cell)
            self.x.key("Return")

    # -- the pharmacist --------------------------------------------------------------------
    def receive_goods(self):
        self.step("the pharmacist receives goods from a supplier, prints and confirms the receipt")
        lines = [("1001", 100, 9.20), ("1025", 40, 10.40)]
        before = {c: (self.db.stock(c), self.db.value("SELECT JJ FROM ZD_YP WHERE BM=?", c))
                  for c, _, _ in lines}
        counter = self.db.value("SELECT OPTIONVALUE FROM ACCOPTION WHERE OPTIONNAME='RK'")
        number = f"RK{self.today:%Y%m%d}{1:04d}"
        window = self.open_menu(MENU_STOCK, STOCK_RECEIPT, "入库输入")
        supplier = self.db.rows("SELECT BM, SHORTNAME FROM GOODSSUPP ORDER BY BM")[0]
        # The supplier box has the focus: Down takes its first supplier.
        self.x.key("Down")
        # Past the date's three parts to the remark, then into the lines.
        self.x.key("Tab", "Tab", "Tab", "Tab")
        self.x.type(RECEIPT_REMARK)
        self.x.key("Tab")
        for code, qty, price in lines:
            # code, purchase price, sale price, margin, quantity, amounts
            self.type_line_cells([code, f"{price}", None, None, f"{qty}", None, None])
        self.shot(window, "receipt-entered")
        self.x.key("ctrl+Tab", "Tab", "Return")          # "保存单据"
        self.db.wait("SELECT DH, SUPBM, SRRY, BZ, STATE FROM INMSTORE", (),
                     [(number, supplier[0], PHARMACIST, RECEIPT_REMARK, 0)], what="the receipt's header")
        self.db.wait("SELECT GOODSID, QTY, PRICE FROM INDSTORE WHERE DH=? ORDER BY GOODSID",
                     (number,), [(c, float(q), p) for c, q, p in lines], what="the receipt's lines")
        if self.db.value("SELECT OPTIONVALUE FROM ACCOPTION WHERE OPTIONNAME='RK'") != counter + 1:
            raise RoadFailure("the receipt's number was not consumed")
        self.x.key("Tab", "Tab", "Return")               # "打印"
        text = self.print_from_preview("药品入库单")
        total = sum(q * p for _, q, p in lines)
        expect_texts(text, [number, f"{supplier[0]}:{supplier[1]}", "阿莫西林胶囊", "硝苯地平缓释片",
                            money(total)], "the receipt's PDF")
        self.x.key("shift+Tab", "Return")                # "确认"
        self.db.wait("SELECT STATE FROM INMSTORE WHERE DH=?", (number,), [(1,)],
                     what="the confirmed receipt")
        for code, qty, price in lines:
            stock, cost = before[code]
            if self.db.stock(code) != stock + qty:
                raise RoadFailure(f"stock of {code}: {self.db.stock(code)}, expected {stock + qty}")
            average = round((stock * cost + qty * price) / (stock + qty), 2)
            got = self.db.value("SELECT JJ FROM ZD_YP WHERE BM=?", code)
            if abs(got - average) > 1e-9:
                raise RoadFailure(f"cost price of {code}: {got}, expected the average {average}")
        self.shot(window, "receipt-confirmed")
        self.x.key("Escape")
        self.x.wait_gone(window)

    def count_and_confirm(self):
        self.step("the pharmacist counts the stock, prints the sheet and confirms the count")
        counts = {"1001": 5, "1025": -3}       # found over (under) the book quantity
        book = {c: self.db.stock(c) for c in counts}
        cost = {c: self.db.value("SELECT JJ FROM ZD_YP WHERE BM=?", c) for c in counts}
        number = f"PD{self.today:%Y%m%d}{1:04d}"
        window = self.open_menu(MENU_STOCK, STOCK_COUNT_ENTRY, "盘点输入")
        for code, diff in counts.items():
            # The code cell offers completions: Tab takes the code as typed, open list or not.
            self.x.type(code)
            self.x.key("Tab")
            # name, specification, book quantity, counted quantity, remark
            self.type_line_cells([None, None, None, f"{book[code] + diff:g}", None])
        self.shot(window, "count-entered")
        # Out of the lines to the date's three parts, the range codes, then "保存单据".
        self.x.key("ctrl+Tab", *(["Tab"] * 7), "Return")
        self.db.wait("SELECT GOODSID, DNQTY, SJQTY, PRICE, SRRY, STATE FROM PDSTORE WHERE DH=? "
                     "ORDER BY GOODSID", (number,),
                     [(c, float(book[c]), float(book[c] + d), cost[c], PHARMACIST, 0)
                      for c, d in sorted(counts.items())], what="the count sheet")
        self.x.key("Tab", "Return")                       # "打印"
        text = self.print_from_preview("盘点录入单")
        expect_texts(text, [number, "阿莫西林胶囊", "硝苯地平缓释片"], "the count sheet's PDF")
        self.x.key("Escape")
        self.x.wait_gone(window)

        window = self.open_menu(MENU_STOCK, STOCK_COUNT_CONFIRM, "盘点单确认")
        self.shot(window, "count-to-confirm")
        self.x.key("ctrl+Tab", "ctrl+Tab", "Tab", "Tab", "Return")   # "打印"
        text = self.print_from_preview("盘点结果单")
        gain = sum(d * cost[c] for c, d in counts.items())
        expect_texts(text, [number] + [money(d * cost[c]) for c, d in counts.items()]
                     + [money(gain)], "the count result's PDF")
        self.x.key("shift+Tab", "Return")                 # "确认"
        self.db.wait("SELECT DISTINCT STATE FROM PDSTORE WHERE DH=?", (number,), [(1,)],
                     what="the confirmed count")
        for code, diff in counts.items():
            if self.db.stock(code) != book[code] + diff:
                raise RoadFailure(f"stock of {code} after the count: {self.db.stock(code)}, "
                                  f"expected {book[code] + diff}")
        self.shot(window, "count-confirmed")
        self.x.key("Escape")
        self.x.wait_gone(window)

    # -- the whole road ------------------------------------------------------------------------
    def run(self):
        self.make_database()
        self.x.start()
        self.x.prepare_keys(TYPED)
        self.sign_in(PHARMACIST)
        self.receive_goods()
        self.sign_out()
        self.sign_in(PHARMACIST)
        self.count_and_confirm()
        self.sign_out()


def main():
    if len(sys.argv) != 2:
        print("usage: road.py BUILD_DIR", file=sys.stderr)
        return 2
    # A stopped run (a CI timeout) ends like a failed one: its programs and X server go too.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(RoadFailure("stopped")))
    work = tempfile.mkdtemp(prefix="brelvin-e2e-")
    road = Road(os.path.abspath(sys.argv[1]), work)
    started = time.monotonic()
    try:
        road.run()
    except Exception as e:  # every failure leaves its screens and logs behind
        if not isinstance(e, RoadFailure):
            traceback.print_exc()
        print(f"FAILED: {e}", file=sys.stderr)
        try:
            for wid in road.x.visible_ids(0):
                name = road.x.run(["xdotool", "getwindowname", str(wid)], check=False)
                print(f"  window {wid}: {name.stdout.decode(errors='replace').strip()}",
                      file=sys.stderr)
                road.x.screenshot(wid, os.path.join(road.shots, f"failed-{wid}.png"))
        except Exception:
            pass
        road.x.stop()
        print(f"screens and logs kept in {work}", file=sys.stderr)
        return 1
    road.x.stop()
    print(f"the road passed in {time.monotonic() - started:.0f} s")
    if os.environ.get("BRELVIN_E2E_KEEP"):
        print(f"screens and logs kept in {work}")
    else:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
