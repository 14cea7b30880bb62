-- Schema CNV: output data of the three converter units.
CREATE TABLE CNV_out_data (
  CODE_UNIT NUMBER(9),
  CODE_OPER NUMBER(9),
  ID_MSG    NUMBER(9),
  PL_NUM    NUMBER(9)
);
