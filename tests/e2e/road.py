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
CONTRACT_UNIT = "县第一中学"      # 95 % on western drugs (01), 90 % on examinations (04)


class Patient:
    """One charge at the front desk: who, which doctor, the lines (code, quantity, list price,
    percent charged), how it is paid and what the patient hands over."""

    def __init__(self, name, doctor, lines, payment, unit=None, paid=None, deposit=0):
        self.name, self.doctor, self.lines = name, doctor, lines
        self.payment, self.unit, self.paid = payment, unit, paid
        self.deposit = deposit        # an open deposit of the same name that this charge uses
        self.number = None            # the charge number, once saved

    def line_amounts(self):
        # The price charged keeps four decimals; the amount is rounded to the cent.
        rows = []
        for code, qty, price, pct in self.lines:
            charged = round(price * pct / 100, 4)
            rows.append((code, qty, charged, round(charged * (qty * 100)) / 100))
        return rows

    def total(self):
        return round(sum(a for *_, a in self.line_amounts()), 2)


ON_UNIT = Patient("张三", "1001", [("1001", 2, 12.50, 95), ("4001", 1, 25.00, 90)], "现金",
                  unit=CONTRACT_UNIT, paid="100")
DEPOSIT = Patient("李四", "1002", [("4003", 1, 120.00, 100)], "押金")
# The same patient back the next time: the charge is settled from the deposit, the rest returned.
BY_DEPOSIT = Patient("李四", "1002", [("1001", 1, 12.50, 100)], "现金", deposit=120.00)
ON_ACCOUNT = Patient("王五", "1003", [("1025", 3, 15.60, 100)], "记帐")
PAYMENTS = ["现金", "记帐", "押金"]    # the payment box's entries, in order

# Every text outside ASCII that the road types, put on the keymap before the programs start.
TYPED = [RECEIPT_REMARK, CONTRACT_UNIT, ON_UNIT.name, DEPOSIT.name, ON_ACCOUNT.name]

# Where Sorquay's window (on the second screen) shows what: slogan, name, the three amounts.
DISPLAY_BOXES = {"slogan": (0, 0, 1024, 89), "name": (0, 89, 1024, 170),
                 "due": (213, 195, 470, 250), "paid": (213, 255, 470, 310),
                 "change": (213, 315, 470, 372)}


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
        self.login_day = None         # voucher numbers carry the day of the sign-in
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
        self.login_day = datetime.date.today()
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
        self.x.wait_for(lambda: self.x.active() == self.main_window, 10,
                        "the main window to have the focus back")
        self.x.key("alt")
        self.x.key(*(["Right"] * menu), "Down", *(["Down"] * entry), "Return")
        return self.x.wait_window(title)

    def back_to(self, wid):
        """A dialog has closed: the window under it has the keyboard again."""
        self.x.wait_for(lambda: self.x.active() == wid, 10, f"window {wid} to have the focus back")

    def message_box(self, besides, back_to):
        """Waits for a message box (captioned with the application title) and closes it."""
        box = self.x.wait_window(APP_TITLE, besides=besides)
        self.shot(box, "message")
        self.x.key("Return")
        self.x.wait_gone(box)
        if back_to:
            self.back_to(back_to)

    def print_from_preview(self, report_title, back_to):
        """The stored template shows its preview: print it from there and close it."""
        preview = self.x.wait_window(f"打印预览 - {report_title}")
        self.shot(preview, "preview")
        # The page has the focus first; "打印" is the sixth stop after it.
        self.x.key(*(["Tab"] * 6), "space")
        text = self.prints.wait_new(report_title)
        self.x.key("Escape")
        self.x.wait_gone(preview)
        if back_to:
            self.back_to(back_to)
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
        number = f"RK{self.login_day:%Y%m%d}{1:04d}"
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
        text = self.print_from_preview("药品入库单", window)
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
        number = f"PD{self.login_day:%Y%m%d}{1:04d}"
        window = self.open_menu(MENU_STOCK, STOCK_COUNT_ENTRY, "盘点输入")
        for code, diff in counts.items():
            # The code cell offers completions: Tab takes the code as typed, open list or not.
            self.x.type(code)
            self.x.key("Tab")
            # name, pack size, book quantity, counted quantity, remark
            self.type_line_cells([None, None, None, f"{book[code] + diff:g}", None])
        self.shot(window, "count-entered")
        # Out of the lines to the date's three parts, the range codes, then "保存单据".
        self.x.key("ctrl+Tab", *(["Tab"] * 7), "Return")
        self.db.wait("SELECT GOODSID, DNQTY, SJQTY, PRICE, SRRY, STATE FROM PDSTORE WHERE DH=? "
                     "ORDER BY GOODSID", (number,),
                     [(c, float(book[c]), float(book[c] + d), cost[c], PHARMACIST, 0)
                      for c, d in sorted(counts.items())], what="the count sheet")
        self.x.key("Tab", "Return")                       # "打印"
        text = self.print_from_preview("盘点录入单", window)
        expect_texts(text, [number, "阿莫西林胶囊", "硝苯地平缓释片"], "the count sheet's PDF")
        self.x.key("Escape")
        self.x.wait_gone(window)

        window = self.open_menu(MENU_STOCK, STOCK_COUNT_CONFIRM, "盘点单确认")
        self.shot(window, "count-to-confirm")
        self.x.key("ctrl+Tab", "ctrl+Tab", "Tab", "Tab", "Return")   # "打印"
        text = self.print_from_preview("盘点结果单", window)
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

    # -- the cashier ---------------------------------------------------------------------------
    def wait_display(self, name, wanted, timeout=5):
        """Sorquay's window comes to show text in exactly the wanted boxes."""
        expected = {box: box in wanted for box in DISPLAY_BOXES}
        deadline = time.monotonic() + timeout
        while True:
            image = self.x.pixels(self.display, screen=1)
            lit = {box: bright_rows(image, area) > 0 for box, area in DISPLAY_BOXES.items()}
            if lit == expected or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.shot(self.display, f"display-{name}", screen=1)
        if lit != expected:
            raise RoadFailure(f"the customer display ({name}) shows text in "
                              f"{sorted(b for b, on in lit.items() if on)}, expected {sorted(wanted)}")

    def open_charging(self):
        self.step("the cashier opens the front desk; Sorquay starts on the second screen")
        self.charging = self.open_menu(MENU_FRONT_DESK, DESK_CHARGE, "门诊前台收费")
        self.discount_ticked = False
        # Started minimised, the display shows itself at its first tick.
        self.display = self.x.wait_window("Form_SecScreen", screen=1, focus=False)
        self.wait_display("idle", {"slogan"})

    def enter_charge(self, patient):
        """Types a patient's header and lines into the fresh charge on screen and computes it."""
        self.x.type(patient.name)
        self.x.key("Return", "Return")                    # past the sex to the age
        self.x.type("35")
        self.x.key("Return")
        self.x.type(patient.doctor)
        self.x.key("Return")                              # to the discount box
        if self.discount_ticked != bool(patient.unit):
            self.x.key("space")
            self.discount_ticked = bool(patient.unit)
        self.x.key("Return")                              # the unit edit, or the lines
        if patient.unit:
            self.x.type(patient.unit)
            self.x.key("Return")                          # a unit found: on to the lines
        for i, (code, qty, _, _) in enumerate(patient.lines):
            self.x.type(code)
            self.x.key("Return")                          # the item is taken; on to the quantity
            self.x.type(f"{qty}")
            if i + 1 < len(patient.lines):
                # past the amount (and the list price, shown with the discount) to a new line
                self.x.key(*(["Return"] * (3 if self.discount_ticked else 2)))
        if patient.payment != PAYMENTS[0]:
            self.x.key("ctrl+Tab", *(["Down"] * PAYMENTS.index(patient.payment)))
        self.shot(self.charging, f"charge-{patient.name}")
        self.x.key("F3")
        if patient.deposit:
            # "病人用押金结算，请注意收回押金发票" comes before the payment.
            self.message_box([self.main_window, self.charging], None)
        confirm = self.x.wait_window("确定收费")
        self.wait_display(f"due-{patient.name}", {"slogan", "name", "due"})
        self.shot(confirm, f"payment-{patient.name}")
        if patient.paid:
            self.x.type(patient.paid)
            self.x.key("Return")                          # change worked out and shown
            self.wait_display(f"paid-{patient.name}", {"slogan", "name", "due", "paid", "change"})
            self.shot(confirm, f"change-{patient.name}")
        else:
            self.x.key("Return")
        self.x.key("Return")                              # "关闭"
        self.x.wait_gone(confirm)
        self.back_to(self.charging)

    def save_charge(self, patient, invoice=True):
        """F12 saves the computed charge; checks its rows, the stock and the invoice."""
        stock = {code: self.db.stock(code) for code, *_ in patient.lines}
        saved = self.db.rows("SELECT SFID FROM MZ_SF")
        self.charge_opened = datetime.date.today()
        self.x.key("F12")
        deadline = time.monotonic() + 10
        while len(self.db.rows("SELECT SFID FROM MZ_SF")) == len(saved):
            if time.monotonic() > deadline:
                raise RoadFailure(f"F12 saved no charge of {patient.name}")
            time.sleep(0.1)
        patient.number = self.db.value("SELECT SFID FROM MZ_SF WHERE XM=? ORDER BY SFID DESC",
                                       patient.name)
        # A charge number carries the day on the clock when the charge was opened (about now).
        days = {f"{self.charge_opened:%Y%m%d}", f"{datetime.date.today():%Y%m%d}"}
        if patient.number[:8] not in days or len(patient.number) != 12:
            raise RoadFailure(f"charge number {patient.number} is not of today")
        total = patient.total()
        # "0" an open deposit; "1" a charge that settled the deposits of its name.
        deposit_mark = "0" if patient.payment == "押金" else "1" if patient.deposit else None
        self.db.wait("SELECT XM, YS, CZRY, SFFS, FY, SSFY, ZK, STATE, NULLIF(FPH, ''), "
                     "NULLIF(HTDW, '') FROM MZ_SF WHERE SFID=?", (patient.number,),
                     [(patient.name, patient.doctor, CASHIER, patient.payment, total,
                       round(total - patient.deposit, 2), 1 if patient.unit else 0, 0,
                       deposit_mark, patient.unit)],
                     what=f"the charge of {patient.name}")
        if patient.deposit:
            self.db.wait("SELECT COUNT(*) FROM MZ_SF WHERE XM=? AND FPH='0'", (patient.name,),
                         [(0,)], what=f"the deposits of {patient.name} closed")
        self.db.wait("SELECT BM, ZL, ROUND(DJ, 4), FY FROM MZ_CF WHERE SFID=? ORDER BY BM",
                     (patient.number,), sorted((c, float(q), p, a) for c, q, p, a in
                                               patient.line_amounts()),
                     what=f"the lines of {patient.name}")
        per_item = {}
        for code, *_, amount in patient.line_amounts():
            item = self.db.value("SELECT FYLB FROM ZD_YP WHERE BM=?", code)
            per_item[item] = round(per_item.get(item, 0) + amount, 2)
        self.db.wait("SELECT FYLB, FY, STATE FROM MZ_FY WHERE SFID=? ORDER BY FYLB",
                     (patient.number,), [(k, v, 0) for k, v in sorted(per_item.items())],
                     what=f"the amounts per invoice item of {patient.name}")
        if invoice:
            text = self.print_from_preview("门诊收费发票", self.charging)
            expect_texts(text, [patient.number, patient.name, f"￥{money(total)}"],
                         f"the invoice of {patient.name}")
        else:
            time.sleep(1)
            self.prints.none_new()
        # Every line comes off the stock, a service too (its row is made at 0 first).
        for code, qty, *_ in patient.lines:
            if self.db.stock(code) != stock[code] - qty:
                raise RoadFailure(f"stock of {code} after the charge: {self.db.stock(code)}, "
                                  f"expected {stock[code] - qty}")

    def hold_charge(self, patient):
        """The computed charge is put aside ("暂存处方"); a fresh charge opens."""
        number = self.db.value("SELECT ID FROM ZD_CONFIG WHERE BZ='SFID'")
        key = f"{patient.name}{datetime.date.today():%Y%m%d}{number:04d}"
        # From the payment box: "计算费用", "保存", then "暂存处方".
        self.x.key("Tab", "Tab", "Tab", "space")
        for suffix in ("TmpBH.xml", "TmpCF.xml"):
            self.x.wait_for(lambda: os.path.exists(os.path.join(self.bin, key + suffix)), 10,
                            f"the held file {key + suffix}")
        if self.db.rows("SELECT SFID FROM MZ_SF WHERE XM=?", patient.name):
            raise RoadFailure(f"holding {patient.name}'s charge wrote it into the database")

    def recall_charge(self, patient):
        """From the fresh charge's name: the held charge is picked and computed again."""
        # name, sex, age, doctor, discount box, lines; out of the lines to the payment box, then
        # "计算费用", "保存", "暂存处方" and "提取处方".
        self.x.key("Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+Tab", "Tab", "Tab", "Tab", "Tab", "space")
        picker = self.x.wait_window("选择暂存处方")
        self.shot(picker, "held")
        self.x.key("Return")                              # the held charge is selected: "确定"
        self.x.wait_gone(picker)
        self.back_to(self.charging)
        self.shot(self.charging, f"recalled-{patient.name}")
        self.x.key("F3")
        confirm = self.x.wait_window("确定收费")
        self.wait_display(f"due-{patient.name}-recalled", {"slogan", "name", "due"})
        self.x.key("Return", "Return")
        self.x.wait_gone(confirm)
        self.back_to(self.charging)

    def close_charging(self):
        self.step("the cashier closes the front desk; the display ends with it")
        sorquay = self.display
        self.x.key("shift+Tab", "space")                  # from the name back to "关闭"
        self.x.wait_gone(self.charging)
        self.x.wait_gone(sorquay, screen=1)

    def charge_patients(self):
        self.open_charging()
        self.step(f"{ON_ACCOUNT.name} on account is computed and held")
        self.enter_charge(ON_ACCOUNT)
        self.hold_charge(ON_ACCOUNT)
        self.step(f"{ON_UNIT.name} with a contract unit and discount pays cash and gets change")
        self.enter_charge(ON_UNIT)
        self.save_charge(ON_UNIT)
        self.step(f"{DEPOSIT.name} pays a deposit")
        self.enter_charge(DEPOSIT)
        self.save_charge(DEPOSIT)
        self.step(f"{BY_DEPOSIT.name} comes back and pays from the deposit")
        self.enter_charge(BY_DEPOSIT)
        self.save_charge(BY_DEPOSIT)
        self.step(f"{ON_ACCOUNT.name} is recalled and saved on account, without an invoice")
        self.recall_charge(ON_ACCOUNT)
        self.save_charge(ON_ACCOUNT, invoice=False)
        self.close_charging()

    def query_and_reprint(self, patient):
        self.step(f"the cashier finds {patient.name}'s charge and reprints the invoice")
        window = self.open_menu(MENU_FRONT_DESK, DESK_QUERY, "处方查询")
        # Past the two dates' three parts each to the name; Enter lists the charges.
        self.x.key(*(["Tab"] * 6))
        self.x.type(patient.name)
        self.x.key("Return")
        self.x.settle()
        self.shot(window, f"query-{patient.name}")
        # sex, doctor, prescription and charge numbers, payment, unit, "查询", "打印处方明细",
        # then "重打发票".
        self.x.key(*(["Tab"] * 9), "Return")
        text = self.print_from_preview("门诊收费发票", window)
        expect_texts(text, [patient.number, patient.name, f"￥{money(patient.total())}",
                            patient.unit or ""], f"the reprinted invoice of {patient.name}")
        self.x.key("Escape")
        self.x.wait_gone(window)

    def void_charge(self, patient):
        self.step(f"the cashier voids {patient.name}'s charge; its stock comes back")
        stock = {code: self.db.stock(code) for code, *_ in patient.lines}
        window = self.open_menu(MENU_FRONT_DESK, DESK_REFUND, "处方退款")
        self.x.type(patient.number)
        self.x.key("Return")                              # looked up
        self.x.key("Tab", "Tab", "Return")                # "退款/冲销"
        self.message_box([self.main_window], window)      # "成功！!"
        self.shot(window, f"voided-{patient.name}")
        self.db.wait("SELECT STATE FROM MZ_SF WHERE SFID=?", (patient.number,), [(2,)],
                     what="the voided charge")
        self.db.wait("SELECT DISTINCT STATE FROM MZ_FY WHERE SFID=?", (patient.number,), [(2,)],
                     what="the voided amounts")
        for code, qty, *_ in patient.lines:
            if self.db.stock(code) != stock[code] + qty:
                raise RoadFailure(f"stock of {code} after the void: {self.db.stock(code)}, "
                                  f"expected {stock[code] + qty}")
        self.x.key("Escape")
        self.x.wait_gone(window)

    def settle_and_hand_over(self, patients):
        self.step("the cashier sums up, prints the settlement sheet and hands over")
        window = self.open_menu(MENU_REPORTS, REPORTS_SETTLEMENT, "收费员收费结算")
        self.x.key("ctrl+Tab", "ctrl+Tab", "Return")       # "汇总"
        self.x.settle()
        self.shot(window, "settlement")
        self.x.key("Tab", "Return")                       # "打印结算单"
        # The sheet is printed from its first preview, then shown once more.
        text = self.print_from_preview("收费员结算单", None)
        expect_texts(text, [p.number for p in patients] + [p.name for p in patients]
                     + [money(sum(p.total() for p in patients))], "the settlement sheet")
        again = self.x.wait_window("打印预览 - 收费员结算单")
        self.x.key("Escape")
        self.x.wait_gone(again)
        self.back_to(window)
        self.x.key("Tab", "Return")                       # "上缴"
        numbers = sorted(p.number for p in patients)
        self.db.wait("SELECT SFID FROM MZ_SF WHERE STATE=1 ORDER BY SFID", (),
                     [(n,) for n in numbers], what="the charges handed over")
        self.db.wait("SELECT COUNT(*) FROM MZ_SF WHERE STATE=0 AND CZRY=?", (CASHIER,), [(0,)],
                     what="charges left to hand over")
        self.shot(window, "handed-over")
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
        self.sign_in(CASHIER)
        self.charge_patients()
        self.query_and_reprint(ON_UNIT)
        self.void_charge(ON_UNIT)
        self.settle_and_hand_over([DEPOSIT, BY_DEPOSIT, ON_ACCOUNT])
        self.sign_out()
        self.sign_in(PHARMACIST)
        self.count_and_confirm()
        self.sign_out()


def main():
    if len(sys.argv) != 2:
        print("usage: road.py BUILD_DIR", file=sys.stderr)
        return 2
    # A stopped run (a CI timeout) ends like a failed one: its programs and X server go too.
    def stopped(*_):
        raise RoadFailure("stopped")
    signal.signal(signal.SIGTERM, stopped)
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
