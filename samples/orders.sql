-- The destination table of the sample session. Quoted upper-case names are the names Oracle
-- gives unquoted ones, and the same on the stand-in server.
create table "ORDERS" (
  "ID"       NUMBER(10) primary key,
  "CUSTOMER" VARCHAR2(100),
  "ORDERED"  DATE,
  "AMOUNT"   NUMBER(12,2),
  "CITY"     VARCHAR2(50)
);
