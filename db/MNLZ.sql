-- Schema MNLZ: messages of the four continuous-casting units.
-- V_DYN_MNLZ stands in for the production view of the same name.
-- DATE columns hold local wall-clock time as a Julian day number.
CREATE TABLE V_DYN_MNLZ (
  CODE_UNIT NUMBER(9),
  ID_MSG    NUMBER(9),
  MSG       VARCHAR2(40),
  PL_NUM    NUMBER(9),
  TM_CRT    DATE CHECK (typeof(TM_CRT) IN ('real', 'integer', 'null'))
);
