-- Every table of the system. Text widths are characters; money, quantities and prices are REAL
-- holding at most four decimals; dates are text 'YYYY-MM-DD HH:MM:SS' (or 'YYYY-MM-DD').
-- Tables are STRICT so that a text in a number column or an over-long text fails its save.
-- The indexes, the full-text index and its triggers are also what Brelvin adds at start-up to a
-- database made before them: each CREATE INDEX, CREATE VIRTUAL TABLE and CREATE TRIGGER below,
-- run only when its object is missing.

-- Parameters and the outpatient, prescription and charge-number counters.
CREATE TABLE ZD_CONFIG (
  BZ TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(BZ) <= 10),
  ID INTEGER,
  TS INTEGER
) STRICT;

-- Voucher-number counters of the inventory ("CK", "RK", "PD").
CREATE TABLE ACCOPTION (
  OPTIONNAME TEXT COLLATE NOCASE CHECK (length(OPTIONNAME) <= 10),
  PREVALUE TEXT COLLATE NOCASE CHECK (length(PREVALUE) <= 10),
  OPTIONVALUE INTEGER,
  TS INTEGER
) STRICT;

-- Stock on hand, one row per goods.
CREATE TABLE STOREQTY (
  GOODSID TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(GOODSID) <= 20),
  QTY REAL
) STRICT;

-- Staff: operators and doctors. KL holds the stored (hashed) form of the password.
CREATE TABLE ZD_RY (
  BM TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(BM) <= 10),
  MC TEXT COLLATE NOCASE CHECK (length(MC) <= 50),
  DH TEXT COLLATE NOCASE CHECK (length(DH) <= 10),
  KL TEXT CHECK (length(KL) <= 255),
  QXRIGHT INTEGER
) STRICT;

-- Charges: one row per charge.
CREATE TABLE MZ_SF (
  SFID TEXT COLLATE NOCASE CHECK (length(SFID) <= 20),
  CFID INTEGER,
  MZH TEXT COLLATE NOCASE CHECK (length(MZH) <= 20),
  XM TEXT COLLATE NOCASE CHECK (length(XM) <= 40),
  XB TEXT COLLATE NOCASE CHECK (length(XB) <= 2),
  NL TEXT COLLATE NOCASE CHECK (length(NL) <= 10),
  YS TEXT COLLATE NOCASE CHECK (length(YS) <= 10),
  CZRY TEXT COLLATE NOCASE CHECK (length(CZRY) <= 10),
  RQ TEXT CHECK (RQ IS NULL
                 OR RQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                 OR RQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
  SFFS TEXT COLLATE NOCASE CHECK (length(SFFS) <= 10),
  FY REAL,
  SSFY REAL,
  ZK INTEGER,
  STATE INTEGER DEFAULT 0,
  FPH TEXT COLLATE NOCASE CHECK (length(FPH) <= 20),
  HTDW TEXT COLLATE NOCASE CHECK (length(HTDW) <= 50)
) STRICT;
CREATE INDEX MZ_SF_RQ ON MZ_SF (RQ);
CREATE INDEX MZ_SF_SFID ON MZ_SF (SFID);
CREATE INDEX MZ_SF_CZRY_STATE ON MZ_SF (CZRY, STATE);
-- The open deposits of a patient's name.
CREATE INDEX MZ_SF_XM ON MZ_SF (XM);

-- Prescription lines of a charge.
CREATE TABLE MZ_CF (
  CFID INTEGER,
  SFID TEXT COLLATE NOCASE CHECK (length(SFID) <= 20),
  BM TEXT COLLATE NOCASE CHECK (length(BM) <= 20),
  ZL REAL,
  DJ REAL,
  FY REAL,
  YDJ REAL,
  STATE INTEGER DEFAULT 0
) STRICT;
CREATE INDEX MZ_CF_SFID ON MZ_CF (SFID);
CREATE INDEX MZ_CF_CFID ON MZ_CF (CFID);

-- Amount of a saved charge per invoice item.
CREATE TABLE MZ_FY (
  SFID TEXT COLLATE NOCASE CHECK (length(SFID) <= 15),
  FYLB TEXT COLLATE NOCASE CHECK (length(FYLB) <= 20),
  FY REAL,
  STATE INTEGER DEFAULT 0
) STRICT;
CREATE INDEX MZ_FY_SFID ON MZ_FY (SFID);

-- Work table of the charge on screen, one row per invoice item.
CREATE TABLE MZ_FYTMP (
  BM TEXT COLLATE NOCASE CHECK (length(BM) <= 10),
  MC TEXT COLLATE NOCASE CHECK (length(MC) <= 50),
  FY REAL,
  STATE INTEGER
) STRICT;

-- Charge items: drugs and services alike; the goods of the inventory.
CREATE TABLE ZD_YP (
  BM TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(BM) <= 20),
  ZJF TEXT COLLATE NOCASE CHECK (length(ZJF) <= 30),
  MC TEXT COLLATE NOCASE CHECK (length(MC) <= 50),
  DH TEXT COLLATE NOCASE CHECK (length(DH) <= 20),
  BZDW TEXT COLLATE NOCASE CHECK (length(BZDW) <= 10),
  JLDW TEXT COLLATE NOCASE CHECK (length(JLDW) <= 10),
  YLDW TEXT COLLATE NOCASE CHECK (length(YLDW) <= 10),
  BZ INTEGER,
  JL INTEGER,
  DJ REAL,
  JJ REAL,
  FYLB TEXT COLLATE NOCASE CHECK (length(FYLB) <= 10),
  STATE INTEGER,
  DW TEXT COLLATE NOCASE CHECK (length(DW) <= 20),
  GG TEXT COLLATE NOCASE CHECK (length(GG) <= 50),
  TJLB TEXT COLLATE NOCASE CHECK (length(TJLB) <= 10),
  ZDKC INTEGER DEFAULT 50
) STRICT;
-- The charging line entry finds an item by its alternate code, name or mnemonic as well.
CREATE INDEX ZD_YP_DH ON ZD_YP (DH);
CREATE INDEX ZD_YP_MC ON ZD_YP (MC);
CREATE INDEX ZD_YP_ZJF ON ZD_YP (ZJF);
-- The price adjustment lists and changes the items of one invoice item.
CREATE INDEX ZD_YP_FYLB ON ZD_YP (FYLB);
-- The item search for a text anywhere in the code, mnemonic or name: a trigram index of the
-- three columns (it finds texts of three characters and more), kept in step by triggers that
-- fire only when one of the three changes, so price adjustments and receipts do not pay for it.
CREATE VIRTUAL TABLE ZD_YP_FTS USING fts5 (BM, ZJF, MC, content='ZD_YP', tokenize='trigram');
CREATE TRIGGER ZD_YP_FTS_INSERT AFTER INSERT ON ZD_YP BEGIN
  INSERT INTO ZD_YP_FTS (rowid, BM, ZJF, MC) VALUES (new.rowid, new.BM, new.ZJF, new.MC);
END;
CREATE TRIGGER ZD_YP_FTS_DELETE AFTER DELETE ON ZD_YP BEGIN
  INSERT INTO ZD_YP_FTS (ZD_YP_FTS, rowid, BM, ZJF, MC) VALUES ('delete', old.rowid, old.BM, old.ZJF, old.MC);
END;
CREATE TRIGGER ZD_YP_FTS_UPDATE AFTER UPDATE OF BM, ZJF, MC ON ZD_YP BEGIN
  INSERT INTO ZD_YP_FTS (ZD_YP_FTS, rowid, BM, ZJF, MC) VALUES ('delete', old.rowid, old.BM, old.ZJF, old.MC);
  INSERT INTO ZD_YP_FTS (rowid, BM, ZJF, MC) VALUES (new.rowid, new.BM, new.ZJF, new.MC);
END;
-- The statistics item of each charge item, read by the reports by statistics item without the
-- item's row.
CREATE INDEX ZD_YP_BM_TJLB ON ZD_YP (BM, TJLB);

-- Invoice items, with their default discount percent (100 = full price).
CREATE TABLE ZD_FYLB (
  BM TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(BM) <= 10),
  MC TEXT COLLATE NOCASE CHECK (length(MC) <= 50),
  STATE INTEGER DEFAULT 100
) STRICT;

-- Statistics items.
CREATE TABLE ZD_TJXM (
  BM TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(BM) <= 10),
  MC TEXT COLLATE NOCASE CHECK (length(MC) <= 50),
  STATE INTEGER DEFAULT 100
) STRICT;

-- Contract units; the id is numbered by the database and never reused.
CREATE TABLE MZ_HTDW (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  MC TEXT COLLATE NOCASE CHECK (length(MC) <= 50)
) STRICT;

-- Contract discounts: percent per contract unit and invoice item.
CREATE TABLE MZ_DWZK (
  dwid INTEGER,
  fylb TEXT COLLATE NOCASE CHECK (length(fylb) <= 10),
  zk REAL
) STRICT;

-- Day list of the daily doctor report.
CREATE TABLE TmpRQ (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  RQ TEXT CHECK (RQ IS NULL
                 OR RQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                 OR RQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]')
) STRICT;

-- Stored report templates, keyed by their file name.
CREATE TABLE ZDBB (
  BBFile TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(BBFile) <= 10),
  BBName TEXT COLLATE NOCASE CHECK (length(BBName) <= 20),
  BBNR BLOB,
  STATE INTEGER,
  BBWIDTH INTEGER,
  BBHEIGHT INTEGER,
  BBSIZE INTEGER,
  printName TEXT COLLATE NOCASE CHECK (length(printName) <= 50),
  XH INTEGER,
  FLAG INTEGER
) STRICT;

-- Goods issue vouchers: header and lines.
CREATE TABLE OUTMSTORE (
  DH TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(DH) <= 20),
  SRRQ TEXT CHECK (SRRQ IS NULL
                   OR SRRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                   OR SRRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
  SRRY TEXT COLLATE NOCASE CHECK (length(SRRY) <= 10),
  BZ TEXT COLLATE NOCASE CHECK (length(BZ) <= 50),
  STATE INTEGER DEFAULT 0
) STRICT;
CREATE INDEX OUTMSTORE_SRRQ ON OUTMSTORE (SRRQ);

CREATE TABLE OUTDSTORE (
  DH TEXT COLLATE NOCASE CHECK (length(DH) <= 20),
  GOODSID TEXT COLLATE NOCASE CHECK (length(GOODSID) <= 20),
  QTY REAL,
  SPRICE REAL,
  PRICE REAL
) STRICT;
CREATE INDEX OUTDSTORE_DH ON OUTDSTORE (DH);

-- Goods receipt vouchers: header and lines.
CREATE TABLE INMSTORE (
  DH TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(DH) <= 20),
  SUPBM TEXT COLLATE NOCASE CHECK (length(SUPBM) <= 10),
  SRRQ TEXT CHECK (SRRQ IS NULL
                   OR SRRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                   OR SRRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
  SRRY TEXT COLLATE NOCASE CHECK (length(SRRY) <= 10),
  BZ TEXT COLLATE NOCASE CHECK (length(BZ) <= 50),
  STATE INTEGER DEFAULT 0,
  CKRQ TEXT CHECK (CKRQ IS NULL
                   OR CKRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                   OR CKRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
  JZRQ TEXT CHECK (JZRQ IS NULL
                   OR JZRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                   OR JZRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
  CKRY TEXT COLLATE NOCASE CHECK (length(CKRY) <= 10),
  JZRY TEXT COLLATE NOCASE CHECK (length(JZRY) <= 10)
) STRICT;
CREATE INDEX INMSTORE_SRRQ ON INMSTORE (SRRQ);
CREATE INDEX INMSTORE_SUPBM ON INMSTORE (SUPBM);

CREATE TABLE INDSTORE (
  DH TEXT COLLATE NOCASE CHECK (length(DH) <= 20),
  GOODSID TEXT COLLATE NOCASE CHECK (length(GOODSID) <= 20),
  QTY REAL,
  PRICE REAL,
  BZ TEXT COLLATE NOCASE CHECK (length(BZ) <= 50)
) STRICT;
CREATE INDEX INDSTORE_DH ON INDSTORE (DH);

-- Stock count lines; the lines sharing one DH form a count sheet.
CREATE TABLE PDSTORE (
  DH TEXT COLLATE NOCASE CHECK (length(DH) <= 20),
  GOODSID TEXT COLLATE NOCASE CHECK (length(GOODSID) <= 20),
  DNQTY REAL,
  SJQTY REAL,
  PRICE REAL,
  SRRQ TEXT CHECK (SRRQ IS NULL
                   OR SRRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                   OR SRRQ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
  SRRY TEXT COLLATE NOCASE CHECK (length(SRRY) <= 10),
  STATE INTEGER DEFAULT 0,
  BZ TEXT COLLATE NOCASE CHECK (length(BZ) <= 50)
) STRICT;
CREATE INDEX PDSTORE_DH ON PDSTORE (DH);
CREATE INDEX PDSTORE_SRRQ ON PDSTORE (SRRQ);

-- Suppliers of the pharmacy.
CREATE TABLE GOODSSUPP (
  BM TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(BM) <= 10),
  SHORTNAME TEXT COLLATE NOCASE CHECK (length(SHORTNAME) <= 20),
  NAME TEXT COLLATE NOCASE CHECK (length(NAME) <= 50),
  CONTATOR TEXT COLLATE NOCASE CHECK (length(CONTATOR) <= 10),
  PHONE TEXT COLLATE NOCASE CHECK (length(PHONE) <= 50),
  FAX TEXT COLLATE NOCASE CHECK (length(FAX) <= 20),
  ZIP TEXT COLLATE NOCASE CHECK (length(ZIP) <= 10),
  ADDRESS TEXT COLLATE NOCASE CHECK (length(ADDRESS) <= 100),
  EMAIL TEXT COLLATE NOCASE CHECK (length(EMAIL) <= 50),
  URL TEXT COLLATE NOCASE CHECK (length(URL) <= 50),
  BANK TEXT COLLATE NOCASE CHECK (length(BANK) <= 20),
  BANKID TEXT COLLATE NOCASE CHECK (length(BANKID) <= 20),
  TAXID TEXT COLLATE NOCASE CHECK (length(TAXID) <= 20),
  CLOSED INTEGER DEFAULT 0 CHECK (CLOSED IN (0, 1)),
  BALANCE REAL,
  AREAID TEXT COLLATE NOCASE CHECK (length(AREAID) <= 10)
) STRICT;
