-- The rows every new database starts with: counters, parameters, voucher counters and one row
-- per stored report template. The initial operator is added by the database tool (its
-- password is hashed there); the templates' contents are stored by the tool as well.

-- Counters: ID is the last number issued; TS is the day of the month of the charge sequence.
INSERT INTO ZD_CONFIG (BZ, ID, TS) VALUES ('MZH', 0, 0);
INSERT INTO ZD_CONFIG (BZ, ID, TS) VALUES ('CFID', 0, 0);
INSERT INTO ZD_CONFIG (BZ, ID, TS) VALUES ('SFID', 0, 0);

-- Parameters (a flag is on when its value is greater than 0).
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('FPXG', 1);  -- invoice date editable
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('DJXG', 0);  -- unit price editable while pricing
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('CFXG', 0);  -- prescription modification
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('CFZC', 1);  -- hold and recall of prescriptions
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('SRFF', 0);  -- item search matches anywhere
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('SFCZ', 0);  -- rounding of charge totals: off
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('JDFS', 0);  -- rounding mode: 四舍五入
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('SFJD', 10); -- rounding unit in fen
INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('KINI', 1);  -- system initialisation still allowed

-- Voucher-number counters: prefix, next sequence, day of the month it belongs to.
INSERT INTO ACCOPTION (OPTIONNAME, PREVALUE, OPTIONVALUE, TS) VALUES ('CK', 'CK', 1, 0);
INSERT INTO ACCOPTION (OPTIONNAME, PREVALUE, OPTIONVALUE, TS) VALUES ('RK', 'RK', 1, 0);
INSERT INTO ACCOPTION (OPTIONNAME, PREVALUE, OPTIONVALUE, TS) VALUES ('PD', 'PD', 1, 0);

-- Stored report templates: print mode 1 (preview), the first page's size in tenths of a
-- millimetre and its paper number (A4 is 9; the invoices are a 210 x 101.6 mm slip, 256);
-- XH 1 marks the invoice formats; FLAG is the order of the report centre's list.
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('SFFPGD.rmf', '门诊收费发票', X'', 1, 2100, 1016, 256, 1, 1);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('SFFPZJ.rmf', '门诊收费发票(折扣)', X'', 1, 2100, 1016, 256, 1, 2);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('SFFPZK.rmf', '门诊收费发票(无折扣)', X'', 1, 2100, 1016, 256, 1, 3);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('JSD.rmf', '收费结算单', X'', 1, 2100, 2970, 9, 0, 4);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('MZBB.rmf', '门诊收费统计表', X'', 1, 2100, 2970, 9, 0, 5);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('MZCF.rmf', '处方明细', X'', 1, 2100, 2970, 9, 0, 6);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('CKD.rmf', '药品出库单', X'', 1, 2100, 2970, 9, 0, 7);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('RKD.rmf', '药品入库单', X'', 1, 2100, 2970, 9, 0, 8);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('PDDK.rmf', '盘点录入单', X'', 1, 2100, 2970, 9, 0, 9);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('PDD.rmf', '盘点结果单', X'', 1, 2100, 2970, 9, 0, 10);
INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, BBWIDTH, BBHEIGHT, BBSIZE, XH, FLAG)
  VALUES ('KCB.rmf', '药品库存表', X'', 1, 2100, 2970, 9, 0, 11);
