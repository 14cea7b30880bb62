-- Schema EPP: the operations catalogue; group 30 holds the converter units' operations.
CREATE TABLE EPP_CAT_OPER (
  CODE_OPER      NUMBER(9),
  NAME           VARCHAR2(100),
  CODE_GROUPUNIT NUMBER(9)
);
